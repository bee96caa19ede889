// A small fake host for the renderer's pipeline tests: one text layer with scripted transform
// and outlines, worlds in memory, handles, an iterate suite that runs rows in order, and a
// transform_world that records what it was given. Every call goes through pvh::enter() so the
// core's fault injection reaches it, and takes and gives are kept in the core's ledger.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AE_Suites.h"
#include "PV2.h"
#include "core.h"
#include "myParams.h"

namespace {

// What one transform_world call received. It holds copies, because the source world may be
// disposed before the test looks at the record.
struct pipelineTransformCall {
  std::vector<PF_FloatMatrix> matrices;
  PF_CompositeMode mode;
  A_long width;
  A_long height;
  A_long rowbytes;
  PF_PixelFormat format;
  // The source rows with their padding, rowbytes * height bytes in all, so row y starts at y *
  // rowbytes and not at y * width * pixel size.
  std::vector<unsigned char> pixels;
  PF_Rect destRect;
};

// Shared by checkouts and checkins, so that a test can compare the two lists entry by entry.
struct pipelineParamCall {
  PF_ParamIndex index;
  A_long time;
};

// Holds both the script that a test sets up before the call and the records it reads afterwards.
// The defaults describe an untransformed layer without outlines and without failures.
struct pipelineFakeState {
  // The layer at every time (current hosts): position, scale factors, rotation in radians.
  A_FloatPoint3 position = {0, 0, 0};
  A_FloatPoint3 scale = {1, 1, 1};
  A_FloatPoint3 rotation = {0, 0, 0};
  // The same for older hosts: the layer's own streams (scale in percent, rotation in degrees).
  AEGP_TwoDVal streamPosition = {0, 0};
  AEGP_TwoDVal streamScale = {100, 100};
  double streamRotation = 0;
  AEGP_LayerFlags layerFlags = 0;
  AEGP_CompFlags compFlags = 0;
  // Outlines in composition space; when timeShift is set, every vertex moves by time × shift.
  std::vector<std::vector<A_FloatPoint>> outlines;
  // Affects x alone: 0.01 at time value 1000 moves every vertex by 10.
  double shiftPerTick = 0;
  std::vector<A_long> outlineTimes;  // layer times the outlines were asked for
  // Calls that fail by name, with their error code (the first `failAfter` calls succeed).
  std::map<std::string, A_Err> failures;
  // A name without an entry counts as 0, so its first call already fails. With 2, the third call
  // and all later ones fail.
  std::map<std::string, int> failAfter;
  // Counted in pipelineEnter after the core has let the call through. Calls that the core refuses,
  // and fakes that go straight to pvh::enter, do not appear here.
  std::map<std::string, int> calls;
  bool lockReturnsNull = false;
  bool newHandleReturnsNull = false;
  int disposedWorlds = 0;
  int newWorlds = 0;
  // Keyed by pixel address rather than by struct, since the struct may be copied.
  std::vector<void*> liveWorlds;  // pixel memory of worlds not yet disposed
  std::vector<pipelineTransformCall> transforms;
  std::vector<pipelineParamCall> checkouts;
  std::vector<pipelineParamCall> checkins;
  // Counts checkouts over all parameters together, not per parameter.
  int failCheckoutAt = 0;  // the N-th checkout fails (1-based); 0 never
  std::map<PF_ParamIndex, double> paramValues;  // value of a parameter at time t: v + t * paramSlope
  std::map<PF_ParamIndex, double> paramSlope;
};

// The host callbacks are plain function pointers without a context argument, so they reach the
// script and the records through this one object.
inline pipelineFakeState& pipelineFake() {
  static pipelineFakeState state;
  return state;
}

// Counts the call in the core (fault injection) and in the fake (scripted failures).
inline A_Err pipelineEnter(const char* name, pvh::CallKind kind = pvh::CallKind::Plain) {
  // The core comes first: an injected error returns before the name is counted, so it does not use
  // up any of the calls that failAfter lets through.
  if (A_Err e = pvh::enter(name, kind)) return e;
  pipelineFakeState& f = pipelineFake();
  const int n = ++f.calls[name];
  auto it = f.failures.find(name);
  if (it != f.failures.end() && n > f.failAfter[name]) return it->second;
  return A_Err_NONE;
}

// Made-up non-null handles. The fakes hand them out and ignore them when they come back, so they
// must not be dereferenced.
inline AEGP_LayerH pipelineLayer() { return reinterpret_cast<AEGP_LayerH>(0x1a7e4); }
inline AEGP_CompH pipelineComp() { return reinterpret_cast<AEGP_CompH>(0xc0c0); }

inline A_Err fakeGetEffectLayer(PF_ProgPtr, AEGP_LayerH* layer) {
  if (A_Err e = pipelineEnter("AEGP_GetEffectLayer")) return e;
  *layer = pipelineLayer();
  return A_Err_NONE;
}

inline A_Err fakeGetLayerObjectType(AEGP_LayerH, AEGP_ObjectType* t) {
  if (A_Err e = pipelineEnter("AEGP_GetLayerObjectType")) return e;
  *t = AEGP_ObjectType_TEXT;
  return A_Err_NONE;
}
inline A_Err fakeGetLayerFlags(AEGP_LayerH, AEGP_LayerFlags* flags) {
  if (A_Err e = pipelineEnter("AEGP_GetLayerFlags")) return e;
  *flags = pipelineFake().layerFlags;
  return A_Err_NONE;
}
inline A_Err fakeGetLayerParentComp(AEGP_LayerH, AEGP_CompH* comp) {
  if (A_Err e = pipelineEnter("AEGP_GetLayerParentComp")) return e;
  *comp = pipelineComp();
  return A_Err_NONE;
}
// Layer and composition time are the same here, so a time in outlineTimes can be compared directly
// with the time that a test started from.
inline A_Err fakeConvertLayerToCompTime(AEGP_LayerH, const A_Time* layerTime, A_Time* compTime) {
  if (A_Err e = pipelineEnter("AEGP_ConvertLayerToCompTime")) return e;
  *compTime = *layerTime;
  return A_Err_NONE;
}
inline A_Err fakeGetLayerToWorldXform(AEGP_LayerH, const A_Time*, A_Matrix4* xform) {
  // The matrix stays zero because fakeMatrixDecompose4 ignores its input and returns the scripted
  // values. Code that reads the matrix directly would not see the scripted transform.
  if (A_Err e = pipelineEnter("AEGP_GetLayerToWorldXform")) return e;
  *xform = A_Matrix4{};
  return A_Err_NONE;
}
inline A_Err fakeGetCompFlags(AEGP_CompH, AEGP_CompFlags* flags) {
  if (A_Err e = pipelineEnter("AEGP_GetCompFlags")) return e;
  *flags = pipelineFake().compFlags;
  return A_Err_NONE;
}
inline A_Err fakeMatrixDecompose4(A_Matrix4*, A_FloatPoint3* pos, A_FloatPoint3* scale, A_FloatPoint3* shear,
                           A_FloatPoint3* rot) {
  if (A_Err e = pipelineEnter("AEGP_MatrixDecompose4")) return e;
  *pos = pipelineFake().position;
  *scale = pipelineFake().scale;
  *shear = A_FloatPoint3{0, 0, 0};
  *rot = pipelineFake().rotation;
  return A_Err_NONE;
}
// Fills in position, scale and rotation. For another stream the call succeeds but leaves value
// untouched, and the stream type is not written in any case.
inline A_Err fakeGetLayerStreamValue(AEGP_LayerH, AEGP_LayerStream stream, AEGP_LTimeMode, const A_Time*, A_Boolean,
                              AEGP_StreamVal2* value, AEGP_StreamType*) {
  if (A_Err e = pipelineEnter("AEGP_GetLayerStreamValue")) return e;
  const pipelineFakeState& f = pipelineFake();
  if (stream == AEGP_LayerStream_POSITION) value->two_d = f.streamPosition;
  if (stream == AEGP_LayerStream_SCALE) value->two_d = f.streamScale;
  if (stream == AEGP_LayerStream_ROTATION) value->one_d = f.streamRotation;
  return A_Err_NONE;
}

// One outlines handle: the vertices of every outline at the asked time.
struct pipelineOutlines {
  std::vector<std::vector<A_FloatPoint>> outlines;
};

// The output is cleared before anything can fail, so a caller that disposes whatever is non-null
// has nothing to dispose after an error.
inline A_Err fakeGetNewTextOutlines(AEGP_LayerH, const A_Time* time, AEGP_TextOutlinesH* out) {
  *out = nullptr;
  if (A_Err e = pipelineEnter("AEGP_GetNewTextOutlines", pvh::CallKind::Allocating)) return e;
  pipelineFakeState& f = pipelineFake();
  f.outlineTimes.push_back(time->value);
  // A copy for each handle: the shift below must not change the script, or it would add up from
  // call to call.
  auto* held = new pipelineOutlines{f.outlines};
  for (auto& outline : held->outlines)
    for (auto& p : outline) p.x += f.shiftPerTick * time->value;
  pvh::core().ledger.take(pvh::Held::TextOutlines, pvh::addressName(held));
  *out = reinterpret_cast<AEGP_TextOutlinesH>(held);
  return A_Err_NONE;
}
inline A_Err fakeDisposeTextOutlines(AEGP_TextOutlinesH h) {
  // The scripted error is returned at the end, after the outlines are released. A failing dispose
  // therefore still balances the ledger, and the caller must not try again with the same handle.
  const A_Err e = pipelineEnter("AEGP_DisposeTextOutlines");
  auto* held = reinterpret_cast<pipelineOutlines*>(h);
  // The address serves as the ledger key, so the entry is given back before the memory goes.
  pvh::core().ledger.give(pvh::Held::TextOutlines, pvh::addressName(held));
  delete held;
  return e;
}
inline A_Err fakeGetNumTextOutlines(AEGP_TextOutlinesH h, A_long* n) {
  if (A_Err e = pipelineEnter("AEGP_GetNumTextOutlines")) return e;
  *n = static_cast<A_long>(reinterpret_cast<pipelineOutlines*>(h)->outlines.size());
  return A_Err_NONE;
}
// The path points into the handle's own vector, so it is valid until the outlines are disposed. An
// index out of range throws from at().
inline A_Err fakeGetIndexedTextOutline(AEGP_TextOutlinesH h, A_long i, PF_PathOutlinePtr* path) {
  if (A_Err e = pipelineEnter("AEGP_GetIndexedTextOutline")) return e;
  *path = reinterpret_cast<PF_PathOutlinePtr>(&reinterpret_cast<pipelineOutlines*>(h)->outlines.at(i));
  return A_Err_NONE;
}

inline A_Err fakePathIsOpen(PF_ProgPtr, PF_PathOutlinePtr, PF_Boolean* open) {
  *open = FALSE;
  return pipelineEnter("PF_PathIsOpen");
}
// Outlines are closed, so there are as many segments as vertices: a box of four points reports 4.
inline A_Err fakePathNumSegments(PF_ProgPtr, PF_PathOutlinePtr path, A_long* n) {
  if (A_Err e = pipelineEnter("PF_PathNumSegments")) return e;
  *n = static_cast<A_long>(reinterpret_cast<std::vector<A_FloatPoint>*>(path)->size());
  return A_Err_NONE;
}
// Zero tangents make all segments straight. The index runs from 0 to the segment count minus 1;
// asking for the closing vertex at the count itself throws.
inline A_Err fakePathVertexInfo(PF_ProgPtr, PF_PathOutlinePtr path, A_long j, PF_PathVertex* v) {
  if (A_Err e = pipelineEnter("PF_PathVertexInfo")) return e;
  const A_FloatPoint p = reinterpret_cast<std::vector<A_FloatPoint>*>(path)->at(j);
  *v = PF_PathVertex{p.x, p.y, 0, 0, 0, 0};
  return A_Err_NONE;
}

inline A_FpLong fakeSin(A_FpLong x) {
  // Entered for the core's record of calls. The kind is infallible and the result is ignored,
  // because a sine has no way to report an error.
  pvh::enter("sin", pvh::CallKind::Infallible);
  return std::sin(x);
}
inline A_FpLong fakeCos(A_FpLong x) {
  pvh::enter("cos", pvh::CallKind::Infallible);
  return std::cos(x);
}

// The fake's worlds keep their pixel format in reserved_long3.
inline A_long pipelinePixelSize(PF_PixelFormat format) {
  if (format == PF_PixelFormat_ARGB128) return 16;
  if (format == PF_PixelFormat_ARGB64) return 8;
  return 4;
}

// A world in memory, with a row pitch wider than its pixels so that row addressing is tested.
inline PF_EffectWorld pipelineAllocWorld(A_long w, A_long h, PF_PixelFormat format) {
  PF_EffectWorld world{};
  world.width = w;
  world.height = h;
  // A world 10 pixels wide with 4-byte pixels gets 56 bytes per row instead of 40. Code that steps
  // by width instead of rowbytes lands in the padding and produces visibly shifted rows.
  world.rowbytes = w * pipelinePixelSize(format) + 16;
  // Zeroed memory makes a new world fully transparent. Whoever allocates it here must release it
  // with free.
  world.data = std::calloc(static_cast<size_t>(world.rowbytes) * static_cast<size_t>(h > 0 ? h : 1), 1);
  world.extent_hint = {0, 0, w, h};
  world.reserved_long3 = format;
  return world;
}

inline PF_Err fakeNewWorld(PF_ProgPtr, A_long w, A_long h, PF_Boolean, PF_PixelFormat format, PF_EffectWorld* world) {
  if (A_Err e = pipelineEnter("PF_NewWorld", pvh::CallKind::Allocating)) return e;
  // Checked before anything is allocated, so an empty size yields an error, leaves *world as it
  // was and adds nothing to the ledger.
  if (w <= 0 || h <= 0) return PF_Err_BAD_CALLBACK_PARAM;
  *world = pipelineAllocWorld(w, h, format);
  ++pipelineFake().newWorlds;
  pipelineFake().liveWorlds.push_back(world->data);
  pvh::core().ledger.take(pvh::Held::World, pvh::addressName(world->data));
  return PF_Err_NONE;
}
// Disposal cannot fail, neither by script nor through the core. The pixel address is the key in
// both the live list and the ledger, so disposing a copy of the struct works too, but the copied
// struct keeps its old data pointer.
inline PF_Err fakeDisposeWorld(PF_ProgPtr, PF_EffectWorld* world) {
  pvh::enter("PF_DisposeWorld", pvh::CallKind::Infallible);
  ++pipelineFake().disposedWorlds;
  auto& live = pipelineFake().liveWorlds;
  for (size_t i = 0; i < live.size(); ++i)
    if (live[i] == world->data) live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
  pvh::core().ledger.give(pvh::Held::World, pvh::addressName(world->data));
  std::free(world->data);
  // Later access through this struct meets a null pointer instead of released memory.
  world->data = nullptr;
  return PF_Err_NONE;
}
inline PF_Err fakeGetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  if (A_Err e = pipelineEnter("PF_GetPixelFormat")) return e;
  *format = world->reserved_long3;
  return PF_Err_NONE;
}

// A handle is a pointer to a separately allocated block pointer, as in the host. The block is not
// initialised. This fake bypasses pipelineEnter, so an entry in failures has no effect on it;
// newHandleReturnsNull is the scripted way to make it fail.
inline PF_Handle fakeNewHandle(A_HandleSize size) {
  if (pvh::enter("host_new_handle", pvh::CallKind::Allocating) != 0 || pipelineFake().newHandleReturnsNull)
    return nullptr;
  auto* h = new void*(std::malloc(size));
  pvh::core().ledger.take(pvh::Held::Handle, pvh::addressName(h));
  return h;
}
// A null lock does not release the handle: the ledger still holds it, and the caller still has to
// dispose it.
inline void* fakeLockHandle(PF_Handle h) {
  pvh::enter("host_lock_handle", pvh::CallKind::Infallible);
  return pipelineFake().lockReturnsNull ? nullptr : *h;
}
inline void fakeUnlockHandle(PF_Handle) { pvh::enter("host_unlock_handle", pvh::CallKind::Infallible); }
// Frees both levels, the block first, because its address is stored in the handle.
inline void fakeDisposeHandle(PF_Handle h) {
  pvh::enter("host_dispose_handle", pvh::CallKind::Infallible);
  pvh::core().ledger.give(pvh::Held::Handle, pvh::addressName(h));
  std::free(*h);
  delete h;
}
inline A_HandleSize fakeHandleSize(PF_Handle) { return 4; }

// One thread matches fakeIterateGeneric, which passes thread index 0 for all rows.
inline A_Err fakeGetNumThreads(A_long* n) {
  *n = 1;
  return A_Err_NONE;
}
inline A_Err fakeIterateGeneric(A_long iterations, void* refcon, A_Err (*fn)(void*, A_long, A_long, A_long)) {
  if (A_Err e = pipelineEnter("AEGP_IterateGeneric")) return e;
  // Rows run one after another on the calling thread, so records made inside fn need no locking.
  // The return value of fn is not looked at: all rows run and the caller gets success.
  for (A_long i = 0; i < iterations; ++i) fn(refcon, 0, i, iterations);
  return A_Err_NONE;
}

// Records the call and draws nothing, so the destination world stays unchanged and tests judge the
// source pixels, matrices and rectangle. A call that fails on entry leaves no record.
inline PF_Err fakeTransformWorld(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_EffectWorld* src,
                          const PF_CompositeMode* mode, const PF_MaskWorld*, const PF_FloatMatrix* matrices,
                          A_long count, PF_Boolean, const PF_Rect* destRect, PF_EffectWorld*) {
  if (A_Err e = pipelineEnter("transform_world")) return e;
  pipelineTransformCall call;
  call.matrices.assign(matrices, matrices + count);
  call.mode = *mode;
  call.width = src->width;
  call.height = src->height;
  call.rowbytes = src->rowbytes;
  call.format = src->reserved_long3;
  const auto* bytes = static_cast<const unsigned char*>(src->data);
  call.pixels.assign(bytes, bytes + static_cast<size_t>(src->rowbytes) * static_cast<size_t>(src->height));
  call.destRect = *destRect;
  pipelineFake().transforms.push_back(call);
  return PF_Err_NONE;
}

inline PF_Err fakeCheckoutParam(PF_ProgPtr, PF_ParamIndex index, A_long time, A_long, A_u_long, PF_ParamDef* def) {
  if (A_Err e = pipelineEnter("checkout_param")) return e;
  pipelineFakeState& f = pipelineFake();
  // Recorded before the scripted failure, so a failed checkout is listed too. It takes nothing in
  // the ledger and must not be checked in.
  f.checkouts.push_back({index, time});
  // The list has just grown, so its size is the 1-based number of this checkout.
  if (f.failCheckoutAt == static_cast<int>(f.checkouts.size())) {
    std::memset(def, 0x7f, sizeof *def);  // what a failed checkout leaves is not to be read
    return PF_Err_OUT_OF_MEMORY;
  }
  // With value 10 and slope 0.5, time 1000 gives 510. A parameter without entries reads as 0.
  const double v = f.paramValues[index] + time * f.paramSlope[index];
  *def = PF_ParamDef{};
  if (index == PV2_ROTATION) {
    def->param_type = PF_Param_ANGLE;
    // Angles are 16.16 fixed point: 45 degrees becomes 45 * 65536 = 2949120. Values must stay
    // below 32768 in size to fit.
    def->u.ad.value = static_cast<PF_Fixed>(v * 65536.0);
  } else {
    def->param_type = PF_Param_FLOAT_SLIDER;
    def->u.fs_d.value = v;
  }
  def->uu.id = index;
  // The key joins index and time, so the same parameter checked out at two times counts as two
  // holdings, each needing its own checkin.
  pvh::core().ledger.take(pvh::Held::Param, std::to_string(index) + "@" + std::to_string(time));
  // The time travels in the definition, because checkin gets nothing else from which to rebuild
  // the ledger key.
  def->unused = time;
  return PF_Err_NONE;
}
// Relies on uu.id and unused being as the checkout left them. A caller that overwrites or clears
// the definition first gives back a different key, and the original holding stays open.
inline PF_Err fakeCheckinParam(PF_ProgPtr, PF_ParamDef* def) {
  pvh::enter("checkin_param", pvh::CallKind::Infallible);
  pipelineFake().checkins.push_back({def->uu.id, def->unused});
  pvh::core().ledger.give(pvh::Held::Param, std::to_string(def->uu.id) + "@" + std::to_string(def->unused));
  return PF_Err_NONE;
}

// The tables are filled by position, so the entries must follow the member order of the suite
// structs. A null entry marks a function these tests do not provide; calling it would crash.
AEGP_PFInterfaceSuite1 pipelinePFInterface = {fakeGetEffectLayer, nullptr, nullptr};
AEGP_LayerSuite13 pipelineLayerSuite = {fakeGetLayerObjectType, fakeGetLayerFlags, fakeGetLayerParentComp,
                                        fakeConvertLayerToCompTime, fakeGetLayerToWorldXform};
AEGP_CompSuite19 pipelineCompSuite = {fakeGetCompFlags};
AEGP_MathSuite1 pipelineMathSuite = {fakeMatrixDecompose4};
AEGP_StreamSuite9 pipelineStreamSuite = {nullptr, nullptr, nullptr, fakeGetLayerStreamValue};
AEGP_TextLayerSuite1 pipelineTextSuite = {fakeGetNewTextOutlines, fakeDisposeTextOutlines, fakeGetNumTextOutlines,
                                          fakeGetIndexedTextOutline};
PF_PathDataSuite1 pipelinePathSuite = {fakePathIsOpen, fakePathNumSegments, fakePathVertexInfo};
PF_WorldSuite2 pipelineWorldSuite = {fakeNewWorld, fakeDisposeWorld, fakeGetPixelFormat};
PF_HandleSuite2 pipelineHandleSuite = {fakeNewHandle, fakeLockHandle, fakeUnlockHandle, fakeDisposeHandle,
                                       fakeHandleSize};
AEGP_IterateSuite1 pipelineIterateSuite = {fakeGetNumThreads, fakeIterateGeneric};

// Returned by value because the functions are offered twice, as a suite and inside the utility
// callbacks. Both routes end in the same fakes, so sine and cosine calls are recorded whichever
// one the code takes.
inline PF_ANSICallbacks pipelineAnsi() {
  PF_ANSICallbacks a{};
  a.sin = fakeSin;
  a.cos = fakeCos;
  return a;
}
PF_ANSICallbacks pipelineAnsiSuite = pipelineAnsi();
PF_UtilCallbacks pipelineUtils = {nullptr, nullptr, fakeTransformWorld, pipelineAnsi()};

// Describes a fake to install as well as a previous registration to restore.
struct pipelineSuiteEntry {
  const char* name;
  A_long version;
  const void* table;
};

// SetUp saves and replaces exactly the suites listed here, so a new fake suite needs its table and
// one line in this list.
inline std::vector<pipelineSuiteEntry> pipelineSuiteTables() {
  return {{kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &pipelinePFInterface},
          {kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &pipelineLayerSuite},
          {kAEGPCompSuite, kAEGPCompSuiteVersion19, &pipelineCompSuite},
          {kAEGPMathSuite, kAEGPMathSuiteVersion1, &pipelineMathSuite},
          {kAEGPStreamSuite, kAEGPStreamSuiteVersion9, &pipelineStreamSuite},
          {kAEGPTextLayerSuite, kAEGPTextLayerSuiteVersion1, &pipelineTextSuite},
          {kPFPathDataSuite, kPFPathDataSuiteVersion1, &pipelinePathSuite},
          {kPFWorldSuite, kPFWorldSuiteVersion2, &pipelineWorldSuite},
          {kPFHandleSuite, kPFHandleSuiteVersion2, &pipelineHandleSuite},
          {kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &pipelineIterateSuite},
          {kPFANSISuite, kPFANSISuiteVersion1, &pipelineAnsiSuite}};
}

// A record as the parameter conversion gives it for the default parameter values.
inline myParams pipelineDefaultParams() {
  myParams p;
  // Fields not set below stay zero. Clearing by bytes requires myParams to remain a plain struct:
  // a member such as a string or vector would be corrupted.
  std::memset(&p, 0, sizeof p);
  p.dsx = 1.0;
  p.dsy = 1.0;
  p.mode = 1;
  p.sides = 4;
  p.opacity = 255;
  p.fillColor = {1.0f, 1.0f, 1.0f, 1.0f};
  p.gradientType = 1;
  p.smoothness = 0.5;
  p.scaleX = 1.0;
  p.scaleY = 1.0;
  p.uniformScale = true;
  p.anchorX = 2;
  p.anchorY = 2;
  p.capStyle = 1;
  p.borderColor = {1.0f, 0.0f, 0.0f, 0.0f};
  for (bool& s : p.sidesOn) s = true;
  p.trimEnd = 1.0;
  p.referenceScale = 1.0;
  return p;
}

// A rectangle of text as four outline vertices.
inline std::vector<std::vector<A_FloatPoint>> pipelineBoxOutline(double left, double top, double right, double bottom) {
  return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

// Fresh fake host for every test; the ledger must be empty when the test ends.
class pipelineHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the script and the records together, so tests have to set their failures and outlines
    // after SetUp.
    pipelineFake() = pipelineFakeState{};
    pvh::core().faults.disarm();
    pvh::core().faults.resetCount();
    pvh::core().ledger.clear();
    saved.clear();
    for (const pipelineSuiteEntry& e : pipelineSuiteTables()) {
      // The old table has to be looked up before add replaces it, or TearDown would put the fake
      // itself back.
      saved.push_back({e.name, e.version, pvh::core().suites.find(e.name, e.version)});
      pvh::core().suites.add(e.name, e.version, e.table);
    }
    std::memset(&in_data, 0, sizeof in_data);
    std::memset(&out_data, 0, sizeof out_data);
    in_data.inter.checkout_param = fakeCheckoutParam;
    in_data.inter.checkin_param = fakeCheckinParam;
    in_data.utils = &pipelineUtils;
    // A made-up non-null reference that the fakes accept and ignore.
    in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(0xeff);
    in_data.quality = PF_Quality_HI;
    in_data.version.major = 13;
    in_data.version.minor = 28;
    // At 2400 units per second a step of 100 is 1/24 second, and time 1000 is frame 10.
    in_data.current_time = 1000;
    in_data.time_step = 100;
    in_data.time_scale = 2400;
    in_data.field = PF_Field_FRAME;
    in_data.downsample_x = {1, 1};
    in_data.downsample_y = {1, 1};
    in_data.pica_basicP = pvh::broker();
  }
  void TearDown() override {
    // Faults go first, so that one still armed cannot reach the clean-up below or the next test.
    pvh::core().faults.disarm();
    EXPECT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe();
    EXPECT_TRUE(pvh::core().ledger.misuse().empty());
    // Emptied after the check, so that a leak is reported by the test that caused it and not again
    // by the next one.
    pvh::core().ledger.clear();
    for (const pipelineSuiteEntry& e : saved) pvh::core().suites.add(e.name, e.version, e.table);
  }

  PF_InData in_data;
  PF_OutData out_data;

 private:
  std::vector<pipelineSuiteEntry> saved;  // the registrations these fakes replace
};

}  // namespace
