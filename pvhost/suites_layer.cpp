// The layer-side suites. An AEGP_LayerH is a Layer*, an AEGP_CompH a Composition*; a text
// outlines handle and the paths inside it are host records kept alive until disposal.
#include "suites_layer.h"

#include <cmath>
#include <mutex>
#include <set>

#include "core.h"
#include "scene.h"
#include "text.h"
#include "transform.h"

namespace pvh {
namespace {

// Paths handed to callers are addresses of elements of `contours`, so the vector must not grow,
// shrink or be reordered once the record is registered.
struct OutlinesRecord {
  std::vector<TextContour> contours;
};

// Live outline handles and their paths, so that a stale or foreign pointer is refused.
struct LiveOutlines {
  // Guards both sets, which are changed together when a record is created or disposed.
  std::mutex mutex;
  std::set<const OutlinesRecord*> records;
  // Addresses of the contours inside the records above; an entry must be gone before its record is
  // deleted.
  std::set<const TextContour*> paths;
};

// A function-local static is constructed on first use, and the language makes that happen once
// even with several threads.
LiveOutlines& live() {
  static LiveOutlines l;
  return l;
}

// A plain cast with no lookup; the functions below test the handle for null before they read
// through it.
const Layer* asLayer(AEGP_LayerH h) { return reinterpret_cast<const Layer*>(h); }

// A zero scale is refused because the scale is the divisor when a time is turned into seconds.
bool validTime(const A_Time* t) { return t && t->scale != 0; }

// ---- "AEGP Layer Suite" 11 and 13

A_Err getLayerObjectType(AEGP_LayerH layerH, AEGP_ObjectType* type) {
  // As in the functions below, enter() runs first and its error ends the call before the arguments
  // are checked or an output is written. Solids and nulls both report AV; only text layers report
  // TEXT.
  if (A_Err err = enter("AEGP_GetLayerObjectType")) return err;
  if (!layerH || !type) return A_Err_PARAMETER;
  *type = asLayer(layerH)->type == Layer::Text ? AEGP_ObjectType_TEXT : AEGP_ObjectType_AV;
  return A_Err_NONE;
}

// The flags add up independently: a solid with an effect and motion blur gets all three, a null
// layer without either gets none.
A_Err getLayerFlags(AEGP_LayerH layerH, AEGP_LayerFlags* flags) {
  if (A_Err err = enter("AEGP_GetLayerFlags")) return err;
  if (!layerH || !flags) return A_Err_PARAMETER;
  const Layer& layer = *asLayer(layerH);
  AEGP_LayerFlags f = AEGP_LayerFlag_NONE;
  if (layer.type != Layer::Null) f |= AEGP_LayerFlag_VIDEO_ACTIVE;
  if (layer.hasEffect()) f |= AEGP_LayerFlag_EFFECTS_ACTIVE;
  if (layer.motionBlur) f |= AEGP_LayerFlag_MOTION_BLUR;
  *flags = f;
  return A_Err_NONE;
}

A_Err getLayerParentComp(AEGP_LayerH layerH, AEGP_CompH* compH) {
  if (A_Err err = enter("AEGP_GetLayerParentComp")) return err;
  if (!layerH || !compH || !asLayer(layerH)->comp) return A_Err_PARAMETER;
  *compH = reinterpret_cast<AEGP_CompH>(asLayer(layerH)->comp);
  return A_Err_NONE;
}

// Adds the layer's in point, expressed in ticks of the caller's own scale, and keeps that scale.
// With an in point of 1.5 s and a scale of 24, layer time 10 becomes 10 + 36 = 46.
A_Err convertLayerToCompTime(AEGP_LayerH layerH, const A_Time* layerTime, A_Time* compTime) {
  if (A_Err err = enter("AEGP_ConvertLayerToCompTime")) return err;
  if (!layerH || !validTime(layerTime) || !compTime) return A_Err_PARAMETER;
  // An in point between two ticks goes to the nearest: 0.1 s at scale 24 is 2.4 ticks and counts
  // as 2. Rounding first leaves nothing for the later cast to cut off.
  const double ticks = std::round(asLayer(layerH)->inPoint * layerTime->scale);
  *compTime = A_Time{static_cast<A_long>(layerTime->value + ticks), layerTime->scale};
  return A_Err_NONE;
}

// The time is composition time here, whereas getNewTextOutlines() takes layer time and adds the in
// point itself.
A_Err getLayerToWorldXform(AEGP_LayerH layerH, const A_Time* compTime, A_Matrix4* xform) {
  if (A_Err err = enter("AEGP_GetLayerToWorldXform")) return err;
  if (!layerH || !validTime(compTime) || !xform) return A_Err_PARAMETER;
  *xform = layerToWorld(*asLayer(layerH), seconds(*compTime));
  return A_Err_NONE;
}

// Both versions are served by the same functions. The entries are matched to the struct's members
// by position, so their order must follow the struct.
AEGP_LayerSuite11 layerSuite11{getLayerObjectType, getLayerFlags, getLayerParentComp, convertLayerToCompTime,
                               getLayerToWorldXform};
AEGP_LayerSuite13 layerSuite13{getLayerObjectType, getLayerFlags, getLayerParentComp, convertLayerToCompTime,
                               getLayerToWorldXform};

// ---- "AEGP Comp Suite" 19

A_Err getCompFlags(AEGP_CompH compH, AEGP_CompFlags* flags) {
  if (A_Err err = enter("AEGP_GetCompFlags")) return err;
  if (!compH || !flags) return A_Err_PARAMETER;
  *flags = reinterpret_cast<const Composition*>(compH)->motionBlur ? AEGP_CompFlag_ENABLE_MOTION_BLUR : 0;
  return A_Err_NONE;
}

AEGP_CompSuite19 compSuite19{getCompFlags};

// ---- "AEGP Math Suite" 1

A_Err matrixDecompose4(A_Matrix4* matrix, A_FloatPoint3* position, A_FloatPoint3* scale, A_FloatPoint3* shear,
                       A_FloatPoint3* rotation) {
  if (A_Err err = enter("AEGP_MatrixDecompose4", CallKind::Infallible)) return err;
  // All four outputs are required, even if the caller wants just one of them.
  if (!matrix || !position || !scale || !shear || !rotation) return A_Err_PARAMETER;
  decompose(*matrix, position, scale, shear, rotation);
  return A_Err_NONE;
}

AEGP_MathSuite1 mathSuite1{matrixDecompose4};

// ---- "AEGP Text Layer Suite" 1

A_Err getNewTextOutlines(AEGP_LayerH layerH, const A_Time* layerTime, AEGP_TextOutlinesH* outlinesH) {
  // Creates a heap record that belongs to the handle. The caller must give it back through
  // disposeTextOutlines(), which also ends the life of each path obtained from it.
  if (A_Err err = enter("AEGP_GetNewTextOutlines", CallKind::Allocating)) return err;
  if (!layerH || !validTime(layerTime) || !outlinesH) return A_Err_PARAMETER;
  const Layer& layer = *asLayer(layerH);
  if (layer.type != Layer::Text) return A_Err_PARAMETER;
  // textOutlines() is given composition seconds: layer time 2 s with an in point of 1 s asks for
  // the outlines at 3 s.
  auto* record = new OutlinesRecord{textOutlines(layer, seconds(*layerTime) + layer.inPoint)};
  {
    // The record is registered in full before the caller receives the handle, so the first lookup
    // already finds it and its paths.
    std::lock_guard<std::mutex> lock(live().mutex);
    live().records.insert(record);
    for (const TextContour& c : record->contours) live().paths.insert(&c);
  }
  // Paired with the give() in disposeTextOutlines(); both build the name from the record's
  // address, so it must be the same pointer.
  core().ledger.take(Held::TextOutlines, addressName(record));
  *outlinesH = reinterpret_cast<AEGP_TextOutlinesH>(record);
  return A_Err_NONE;
}

// An injected failure is reported, but the handle is released all the same: the caller cannot
// do more than report it, and nothing must stay held.
A_Err disposeTextOutlines(AEGP_TextOutlinesH outlinesH) {
  // The error is kept rather than returned at once, so that the release below still happens.
  const A_Err injected = enter("AEGP_DisposeTextOutlines");
  auto* record = reinterpret_cast<OutlinesRecord*>(outlinesH);
  {
    std::lock_guard<std::mutex> lock(live().mutex);
    // The pointer is only compared until erase() has found it. Looking up and removing in one step
    // under the lock means that of two disposals of one handle just one goes on to delete; the
    // other gets the injected error or A_Err_PARAMETER.
    if (!record || !live().records.erase(record)) return injected ? injected : A_Err_PARAMETER;
    // The contour addresses are read from the record, so this must be done before the delete.
    for (const TextContour& c : record->contours) live().paths.erase(&c);
  }
  core().ledger.give(Held::TextOutlines, addressName(record));
  delete record;
  return injected;
}

// Returns null for a null, foreign or disposed handle without reading through it. The lock covers
// only the lookup, so the handle must not be disposed while the returned record is in use.
const OutlinesRecord* liveRecord(AEGP_TextOutlinesH h) {
  auto* record = reinterpret_cast<const OutlinesRecord*>(h);
  std::lock_guard<std::mutex> lock(live().mutex);
  return live().records.count(record) ? record : nullptr;
}

A_Err getNumTextOutlines(AEGP_TextOutlinesH outlinesH, A_long* count) {
  if (A_Err err = enter("AEGP_GetNumTextOutlines")) return err;
  const OutlinesRecord* record = liveRecord(outlinesH);
  if (!record || !count) return A_Err_PARAMETER;
  *count = static_cast<A_long>(record->contours.size());
  return A_Err_NONE;
}

// Valid indices run from 0 to the count less one. The path is not a copy: it points into the
// record, needs no disposal of its own and ends with the outlines handle.
A_Err getIndexedTextOutline(AEGP_TextOutlinesH outlinesH, A_long index, PF_PathOutlinePtr* path) {
  if (A_Err err = enter("AEGP_GetIndexedTextOutline")) return err;
  const OutlinesRecord* record = liveRecord(outlinesH);
  if (!record || !path || index < 0 || index >= static_cast<A_long>(record->contours.size())) return A_Err_PARAMETER;
  *path = reinterpret_cast<PF_PathOutlinePtr>(const_cast<TextContour*>(&record->contours[index]));
  return A_Err_NONE;
}

AEGP_TextLayerSuite1 textLayerSuite1{getNewTextOutlines, disposeTextOutlines, getNumTextOutlines,
                                     getIndexedTextOutline};

// ---- "PF Path Data Suite" 1: closed paths, one segment per vertex

const TextContour* livePath(PF_PathOutlinePtr p) {
  // Accepts only addresses entered by getNewTextOutlines(), so a path stops being accepted as soon
  // as its outlines are disposed.
  auto* path = reinterpret_cast<const TextContour*>(p);
  std::lock_guard<std::mutex> lock(live().mutex);
  return live().paths.count(path) ? path : nullptr;
}

// The answer is the same for any live path, as the contours are treated as closed.
PF_Err pathIsOpen(PF_ProgPtr, PF_PathOutlinePtr pathP, PF_Boolean* open) {
  if (PF_Err err = enter("PF_PathIsOpen")) return err;
  if (!livePath(pathP) || !open) return PF_Err_BAD_CALLBACK_PARAM;
  *open = FALSE;
  return PF_Err_NONE;
}

// The last vertex joins back to the first, so the number of segments equals the number of
// vertices: a triangle has 3 of each.
PF_Err pathNumSegments(PF_ProgPtr, PF_PathOutlinePtr pathP, A_long* segments) {
  if (PF_Err err = enter("PF_PathNumSegments")) return err;
  const TextContour* path = livePath(pathP);
  if (!path || !segments) return PF_Err_BAD_CALLBACK_PARAM;
  *segments = static_cast<A_long>(path->vertices.size());
  return PF_Err_NONE;
}

PF_Err pathVertexInfo(PF_ProgPtr, PF_PathOutlinePtr pathP, A_long which, PF_PathVertex* vertex) {
  if (PF_Err err = enter("PF_PathVertexInfo")) return err;
  const TextContour* path = livePath(pathP);
  // `which` runs from 0 to the vertex count less one; the first vertex is not offered again under
  // the index that equals the count.
  if (!path || !vertex || which < 0 || which >= static_cast<A_long>(path->vertices.size()))
    return PF_Err_BAD_CALLBACK_PARAM;
  *vertex = path->vertices[which];
  return PF_Err_NONE;
}

PF_PathDataSuite1 pathDataSuite1{pathIsOpen, pathNumSegments, pathVertexInfo};

}  // namespace

// The tables have static storage, so the addresses passed here stay good for the whole run.
void registerLayerSuites(SuiteRegistry& registry) {
  registry.add(kAEGPLayerSuite, kAEGPLayerSuiteVersion11, &layerSuite11);
  registry.add(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &layerSuite13);
  registry.add(kAEGPCompSuite, kAEGPCompSuiteVersion19, &compSuite19);
  registry.add(kAEGPMathSuite, kAEGPMathSuiteVersion1, &mathSuite1);
  registry.add(kAEGPTextLayerSuite, kAEGPTextLayerSuiteVersion1, &textLayerSuite1);
  registry.add(kPFPathDataSuite, kPFPathDataSuiteVersion1, &pathDataSuite1);
}

// Also the target of layerStreamValue() in the stream suites. The unnamed flag is ignored, so
// values before and after expressions are the same.
A_Err getLayerStreamValue(AEGP_LayerH layerH, AEGP_LayerStream which, AEGP_LTimeMode mode, const A_Time* timePT,
                          A_Boolean, AEGP_StreamVal2* value, AEGP_StreamType* type) {
  if (A_Err err = enter("AEGP_GetLayerStreamValue")) return err;
  if (!layerH || !validTime(timePT) || !value) return A_Err_PARAMETER;
  if (mode != AEGP_LTimeMode_LayerTime && mode != AEGP_LTimeMode_CompTime) return A_Err_PARAMETER;
  const Layer& layer = *asLayer(layerH);
  // Keys are evaluated in layer time: composition time 5 s with an in point of 2 s reads the keys
  // at 3 s. Layer time is used as it is.
  const double t = seconds(*timePT) - (mode == AEGP_LTimeMode_CompTime ? layer.inPoint : 0.0);
  // The result is collected in locals, so an unknown stream returns an error with the caller's
  // value and type untouched.
  AEGP_StreamVal2 v{};
  AEGP_StreamType kind = AEGP_StreamType_NO_DATA;
  switch (which) {
    case AEGP_LayerStream_ANCHORPOINT: {
      const auto a = layer.anchor.valueAt(t);
      v.three_d = {a[0], a[1], 0};
      kind = AEGP_StreamType_ThreeD_SPATIAL;
      break;
    }
    case AEGP_LayerStream_POSITION: {
      const auto p = layer.position.valueAt(t);
      v.three_d = {p[0], p[1], 0};
      kind = AEGP_StreamType_ThreeD_SPATIAL;
      break;
    }
    case AEGP_LayerStream_SCALE: {
      const auto s = layer.scale.valueAt(t);
      // The scene holds only x and y; the third axis is filled with a neutral 100 percent here and
      // with 0 for anchor and position.
      v.three_d = {s[0], s[1], 100};
      kind = AEGP_StreamType_ThreeD;
      break;
    }
    case AEGP_LayerStream_ROTATION:
      v.one_d = layer.rotation.valueAt(t);
      kind = AEGP_StreamType_OneD;
      break;
    case AEGP_LayerStream_OPACITY:
      // Constant at any time, as the scene file has no opacity field.
      v.one_d = 100;
      kind = AEGP_StreamType_OneD;
      break;
    default:
      return A_Err_PARAMETER;
  }
  *value = v;
  // The type is optional, unlike the value.
  if (type) *type = kind;
  return A_Err_NONE;
}

// Converting the value before the division keeps the fraction: 1 tick at scale 2 is 0.5, where
// integer division would give 0.
double seconds(const A_Time& t) { return t.scale ? static_cast<double>(t.value) / t.scale : 0.0; }

}  // namespace pvh
