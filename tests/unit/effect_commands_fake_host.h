// A recording fake of the host suites and callbacks that the effect's commands use. Every call
// appends one line "<Suite><version>.<call> <arguments>" to the log, so tests can check the
// order of host calls, the suite versions and what is given back. One entry of the log can be
// made to fail with an error code; a suite can be refused by registering it as missing.
// Everything lives in an anonymous namespace: each test file that includes it has its own copy.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AE_Suites.h"
#include "PV2.h"
#include "core.h"

namespace {

// A world together with the buffer that its data pointer refers to. Resizing pixels after setup
// would leave that pointer dangling.
struct FakeWorld {
  PF_EffectWorld world;
  std::vector<unsigned char> pixels;
};

// What one test's fakes share, owned by the fixture and reached through fakeState. The mutex
// guards appends to the log and the fault latch in record; the counters and containers are changed
// without it.
struct FakeHostState {
  std::mutex mutex;
  std::vector<std::string> log;
  std::string failEntry;  // the first log entry equal to this fails with failErr
  A_Err failErr = 0x4B1D;
  // Set once the fault has fired, so later entries with the same text succeed. failAt does not
  // reset it, which makes this one fault per test.
  bool failed = false;

  // Effect handles, streams, undo groups and parameters held by the plug-in.
  int effectHandles = 0;
  // A multiset, because the same position may be held more than once and each dispose must remove
  // just one of them.
  std::multiset<int> streams;
  int openUndoGroups = 0;
  std::vector<std::string> undoGroups;
  std::set<int> checkedOutParams;
  int nonzeroPluginIds = 0;

  // Panel state and written values.
  std::map<int, bool> hidden;
  // The last accepted definition for each position; an earlier one is overwritten.
  std::map<int, PF_ParamDef> uiUpdates;
  // Accepted values in call order; a refused SetStreamValue leaves no entry.
  std::vector<std::pair<int, AEGP_StreamVal2>> written;

  // The layer and its measurement.
  AEGP_ObjectType objectType = AEGP_ObjectType_TEXT;
  std::vector<A_long> outlineCounts{1};  // consumed one per query; the last value repeats
  int outlineQueries = 0;
  std::vector<PF_PathVertex> outlineVertices;
  A_FloatPoint3 layerPosition{0, 0, 0};
  A_FloatPoint3 layerScale{1, 1, 1};
  A_FloatPoint3 legacyScalePercent{100, 100, 100};

  // Parameter values handed out by checkout_param, and the worlds of a render.
  PF_ParamDef values[PV2_NUM_PARAMS];
  int failCheckoutAt = 0;  // position whose checkout fails with failErr; 0 for none
  FakeWorld input;
  FakeWorld output;
  bool nullInput = false;
  bool nullOutput = false;
  // Keyed by pixel address, so a copied PF_EffectWorld still resolves to the name of its original.
  std::map<const void*, std::string> worldNames;  // by pixel address
  std::map<const void*, std::vector<unsigned char>> newWorlds;
  int worldsCreated = 0;
  int worldsHeld = 0;
  std::function<void()> onCheckoutOutput;
};

// The suite tables hold plain function pointers with no room for an object, so the fakes find the
// current test through this. It is set in SetUp and null again after TearDown, and no fake that
// uses it may run outside that span.
FakeHostState* fakeState = nullptr;

// Names the cases of a parameterised test by their `name` field.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& c) {
  // GoogleTest builds the test name from this, so names must be unique within a table and free of
  // spaces and punctuation.
  return c.param.name;
}

// Logs the call first and then decides whether it fails, so a failing call is in the log too and
// logAfter can find it. The comparison covers the whole entry: "Stream9.SetStreamValue 79" does
// not match position 78. Callers must pass the result on, or the armed fault has no effect.
A_Err record(const std::string& entry) {
  std::lock_guard<std::mutex> lock(fakeState->mutex);
  fakeState->log.push_back(entry);
  if (!fakeState->failed && !fakeState->failEntry.empty() && entry == fakeState->failEntry) {
    fakeState->failed = true;
    return fakeState->failErr;
  }
  return A_Err_NONE;
}

// Counts instead of failing on the spot; TearDown reports the total.
void checkPluginId(AEGP_PluginID id) {
  if (id != 0) ++fakeState->nonzeroPluginIds;
}

// The addresses of these tags serve as opaque handles. Nothing is stored in them.
char effectTag;
char layerTag;
char compTag;
char outlinesTag;
char pathTag;
// One byte per parameter, so a stream handle carries its position: the handle for 36 is
// &streamTags[36], and subtracting the start of the array gives 36 back.
char streamTags[PV2_NUM_PARAMS];

// Valid for handles made from streamTags alone, since the subtraction needs both pointers in the
// same array.
int streamPosition(AEGP_StreamRefH stream) {
  return static_cast<int>(reinterpret_cast<char*>(stream) - streamTags);
}

std::string worldName(const PF_EffectWorld* world) {
  if (world == nullptr) return "null";
  auto it = fakeState->worldNames.find(world->data);
  return it == fakeState->worldNames.end() ? "unknown" : it->second;
}

// "AEGP PF Interface Suite" 1
A_Err fakeGetEffectLayer(PF_ProgPtr, AEGP_LayerH* layer) {
  const A_Err err = record("PFInterface1.GetEffectLayer");
  if (err == A_Err_NONE) *layer = reinterpret_cast<AEGP_LayerH>(&layerTag);
  return err;
}
A_Err fakeGetNewEffectForEffect(AEGP_PluginID id, PF_ProgPtr, AEGP_EffectRefH* effect) {
  checkPluginId(id);
  const A_Err err = record("PFInterface1.GetNewEffectForEffect");
  // A refused handle is neither handed out nor counted, so a caller that disposes it anyway drives
  // the count below zero and fails TearDown.
  if (err != A_Err_NONE) return err;
  *effect = reinterpret_cast<AEGP_EffectRefH>(&effectTag);
  ++fakeState->effectHandles;
  return err;
}
A_Err fakeConvertEffectToCompTime(PF_ProgPtr, A_long what, A_u_long scale, A_Time* compTime) {
  *compTime = A_Time{what, scale};
  // Layer time is passed on unchanged as composition time, and is filled in even when this call is
  // made to fail.
  return record("PFInterface1.ConvertEffectToCompTime");
}
AEGP_PFInterfaceSuite1 fakePFInterface1 = {fakeGetEffectLayer, fakeGetNewEffectForEffect, fakeConvertEffectToCompTime};

// "PF Param Utils Suite" 3
PF_Err fakeUpdateParamUI(PF_ProgPtr, PF_ParamIndex index, const PF_ParamDef* def) {
  const A_Err err = record("ParamUtils3.UpdateParamUI " + std::to_string(index));
  // Stored as a copy, because the caller's definition may change or go away after the call.
  if (err == A_Err_NONE) fakeState->uiUpdates[index] = *def;
  return err;
}
PF_ParamUtilsSuite3 fakeParamUtils3 = {fakeUpdateParamUI};

// "AEGP Stream Suite" 7 and 9
template <int V>
A_Err fakeGetNewEffectStream(AEGP_PluginID id, AEGP_EffectRefH effect, PF_ParamIndex index, AEGP_StreamRefH* stream) {
  checkPluginId(id);
  EXPECT_EQ(effect, reinterpret_cast<AEGP_EffectRefH>(&effectTag));
  // The version comes from the template argument, so the same call through suites 7 and 9 leaves
  // different entries in the log.
  const A_Err err = record("Stream" + std::to_string(V) + ".GetNewEffectStreamByIndex " + std::to_string(index));
  if (err != A_Err_NONE) return err;
  *stream = reinterpret_cast<AEGP_StreamRefH>(&streamTags[index]);
  fakeState->streams.insert(index);
  return err;
}
template <int V>
A_Err fakeDisposeStream(AEGP_StreamRefH stream) {
  const int position = streamPosition(stream);
  auto it = fakeState->streams.find(position);
  EXPECT_NE(it, fakeState->streams.end()) << "disposed a stream not held: " << position;
  // The stream counts as given back before the log entry is made, so a dispose that is told to
  // fail does not also show up as a leak. The search guards the erase when the handle is not held.
  if (it != fakeState->streams.end()) fakeState->streams.erase(it);
  return record("Stream" + std::to_string(V) + ".DisposeStream " + std::to_string(position));
}
template <int V>
A_Err fakeSetStreamValue(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
  checkPluginId(id);
  const int position = streamPosition(stream);
  const A_Err err = record("Stream" + std::to_string(V) + ".SetStreamValue " + std::to_string(position));
  if (err == A_Err_NONE) fakeState->written.emplace_back(position, value->val);
  return err;
}
template <int V>
A_Err fakeGetLayerStreamValue(AEGP_LayerH, AEGP_LayerStream which, AEGP_LTimeMode, const A_Time*, A_Boolean,
                              AEGP_StreamVal2* value, AEGP_StreamType*) {
  // Other layer streams read as zero. The values are filled in whether or not the call then fails.
  std::memset(value, 0, sizeof *value);
  if (which == AEGP_LayerStream_POSITION) value->three_d = {fakeState->layerPosition.x, fakeState->layerPosition.y, 0};
  // This suite reports scale in percent, so 200 here means the same as a factor of 2.0 from
  // fakeMatrixDecompose4.
  if (which == AEGP_LayerStream_SCALE)
    value->three_d = {fakeState->legacyScalePercent.x, fakeState->legacyScalePercent.y, 100};
  return record("Stream" + std::to_string(V) + ".GetLayerStreamValue " + std::to_string(which));
}
AEGP_StreamSuite7 fakeStream7 = {fakeGetNewEffectStream<7>, fakeDisposeStream<7>, fakeSetStreamValue<7>,
                                 fakeGetLayerStreamValue<7>};
AEGP_StreamSuite9 fakeStream9 = {fakeGetNewEffectStream<9>, fakeDisposeStream<9>, fakeSetStreamValue<9>,
                                 fakeGetLayerStreamValue<9>};

// "AEGP Dynamic Stream Suite" 2
A_Err fakeSetDynamicStreamFlag(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag, A_Boolean undoable, A_Boolean set) {
  // Expects the hidden flag and no undo step. Hiding position 5 logs
  // "DynStream2.SetDynamicStreamFlag 5 1", and showing it again ends in 0.
  const int position = streamPosition(stream);
  EXPECT_EQ(flag, AEGP_DynStreamFlag_HIDDEN);
  EXPECT_EQ(undoable, FALSE);
  const A_Err err = record("DynStream2.SetDynamicStreamFlag " + std::to_string(position) + " " + std::to_string(set));
  // A refused change leaves the remembered visibility as it was.
  if (err == A_Err_NONE) fakeState->hidden[position] = set != 0;
  return err;
}
AEGP_DynamicStreamSuite2 fakeDynStream2 = {fakeSetDynamicStreamFlag};

// "AEGP Effect Suite" 2 and 3
template <int V>
A_Err fakeDisposeEffect(AEGP_EffectRefH effect) {
  EXPECT_EQ(effect, reinterpret_cast<AEGP_EffectRefH>(&effectTag));
  // Lowered before the result is known, so a failing dispose still counts as having returned the
  // handle.
  --fakeState->effectHandles;
  return record("Effect" + std::to_string(V) + ".DisposeEffect");
}
AEGP_EffectSuite2 fakeEffect2 = {fakeDisposeEffect<2>};
AEGP_EffectSuite3 fakeEffect3 = {fakeDisposeEffect<3>};

// "AEGP Utility Suite" 7
A_Err fakeStartUndoGroup(const A_char* name) {
  const A_Err err = record(std::string("Utility7.StartUndoGroup ") + name);
  // A group that failed to start is not open, so the caller must not end it: the count would drop
  // to -1 and TearDown would fail.
  if (err == A_Err_NONE) {
    ++fakeState->openUndoGroups;
    fakeState->undoGroups.emplace_back(name);
  }
  return err;
}
A_Err fakeEndUndoGroup() {
  // Ending counts even when the call reports an error, which lets a test make it fail without a
  // second complaint from TearDown.
  --fakeState->openUndoGroups;
  return record("Utility7.EndUndoGroup");
}
AEGP_UtilitySuite7 fakeUtility7 = {fakeStartUndoGroup, fakeEndUndoGroup};

// "AEGP Layer Suite" 11 and 13, "AEGP Comp Suite" 19, "AEGP Math Suite" 1
A_Err fakeGetLayerObjectType(AEGP_LayerH, AEGP_ObjectType* type) {
  const A_Err err = record("Layer.GetLayerObjectType");
  if (err == A_Err_NONE) *type = fakeState->objectType;
  return err;
}
A_Err fakeGetLayerFlags(AEGP_LayerH, AEGP_LayerFlags* flags) {
  *flags = AEGP_LayerFlag_VIDEO_ACTIVE;
  return record("Layer.GetLayerFlags");
}
A_Err fakeGetLayerParentComp(AEGP_LayerH, AEGP_CompH* comp) {
  *comp = reinterpret_cast<AEGP_CompH>(&compTag);
  return record("Layer.GetLayerParentComp");
}
A_Err fakeConvertLayerToCompTime(AEGP_LayerH, const A_Time* layerTime, A_Time* compTime) {
  *compTime = *layerTime;
  return record("Layer.ConvertLayerToCompTime");
}
A_Err fakeGetLayerToWorldXform(AEGP_LayerH, const A_Time*, A_Matrix4* xform) {
  std::memset(xform, 0, sizeof *xform);
  // An identity matrix is enough, because fakeMatrixDecompose4 ignores its input and answers from
  // layerPosition and layerScale.
  for (int i = 0; i < 4; ++i) xform->mat[i][i] = 1;
  return record("Layer.GetLayerToWorldXform");
}
// Both layer suite versions share these functions, whose entries begin with plain "Layer.", so the
// log does not tell which version was used.
AEGP_LayerSuite11 fakeLayer11 = {fakeGetLayerObjectType, fakeGetLayerFlags, fakeGetLayerParentComp,
                                 fakeConvertLayerToCompTime, fakeGetLayerToWorldXform};
AEGP_LayerSuite13 fakeLayer13 = {fakeGetLayerObjectType, fakeGetLayerFlags, fakeGetLayerParentComp,
                                 fakeConvertLayerToCompTime, fakeGetLayerToWorldXform};
A_Err fakeGetCompFlags(AEGP_CompH, AEGP_CompFlags* flags) {
  *flags = 0;
  return record("Comp19.GetCompFlags");
}
AEGP_CompSuite19 fakeComp19 = {fakeGetCompFlags};
// Set layerPosition and layerScale to steer the result; shear and rotation stay zero.
A_Err fakeMatrixDecompose4(A_Matrix4*, A_FloatPoint3* position, A_FloatPoint3* scale, A_FloatPoint3* shear,
                           A_FloatPoint3* rotation) {
  *position = fakeState->layerPosition;
  *scale = fakeState->layerScale;
  *shear = A_FloatPoint3{0, 0, 0};
  *rotation = A_FloatPoint3{0, 0, 0};
  return record("Math1.MatrixDecompose4");
}
AEGP_MathSuite1 fakeMath1 = {fakeMatrixDecompose4};

// "AEGP Text Layer Suite" 1 and "PF Path Data Suite" 1: one outline made of outlineVertices.
A_Err fakeGetNewTextOutlines(AEGP_LayerH, const A_Time*, AEGP_TextOutlinesH* outlines) {
  const A_Err err = record("TextLayer1.GetNewTextOutlines");
  if (err == A_Err_NONE) *outlines = reinterpret_cast<AEGP_TextOutlinesH>(&outlinesTag);
  return err;
}
A_Err fakeDisposeTextOutlines(AEGP_TextOutlinesH) { return record("TextLayer1.DisposeTextOutlines"); }
A_Err fakeGetNumTextOutlines(AEGP_TextOutlinesH, A_long* count) {
  const auto& counts = fakeState->outlineCounts;
  // Each query moves one step along the list and then stays on the last value: with {3, 1} the
  // answers are 3, 1, 1. The list must not be empty, since size() - 1 would wrap around.
  const size_t i = std::min(static_cast<size_t>(fakeState->outlineQueries++), counts.size() - 1);
  *count = counts[i];
  return record("TextLayer1.GetNumTextOutlines");
}
// The index is ignored, so every outline is the same path made of outlineVertices.
A_Err fakeGetIndexedTextOutline(AEGP_TextOutlinesH, A_long, PF_PathOutlinePtr* path) {
  *path = reinterpret_cast<PF_PathOutlinePtr>(&pathTag);
  return record("TextLayer1.GetIndexedTextOutline");
}
AEGP_TextLayerSuite1 fakeTextLayer1 = {fakeGetNewTextOutlines, fakeDisposeTextOutlines, fakeGetNumTextOutlines,
                                       fakeGetIndexedTextOutline};
PF_Err fakePathIsOpen(PF_ProgPtr, PF_PathOutlinePtr, PF_Boolean* open) {
  *open = FALSE;
  return record("PathData1.PathIsOpen");
}
PF_Err fakePathNumSegments(PF_ProgPtr, PF_PathOutlinePtr, A_long* segments) {
  *segments = static_cast<A_long>(fakeState->outlineVertices.size());
  return record("PathData1.PathNumSegments");
}
PF_Err fakePathVertexInfo(PF_ProgPtr, PF_PathOutlinePtr, A_long which, PF_PathVertex* vertex) {
  *vertex = fakeState->outlineVertices.at(static_cast<size_t>(which));
  return record("PathData1.PathVertexInfo");
}
PF_PathDataSuite1 fakePathData1 = {fakePathIsOpen, fakePathNumSegments, fakePathVertexInfo};

// "PF ColorParamSuite" 1
PF_Err fakeFloatColor(PF_ProgPtr, const PF_ParamDef* def, PF_PixelFloat* color) {
  const PF_Pixel& p = def->u.cd.value;
  *color = PF_PixelFloat{p.alpha / 255.0f, p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f};
  return A_Err_NONE;
}
PF_ColorParamSuite1 fakeColorParam1 = {fakeFloatColor};

// "PF World Suite" 2 and "PF World Transform Suite" 1
PF_Err fakeNewWorld(PF_ProgPtr, A_long width, A_long height, PF_Boolean, PF_PixelFormat format, PF_EffectWorld* world) {
  const A_Err err = record("World2.NewWorld " + std::to_string(width) + "x" + std::to_string(height));
  if (err != A_Err_NONE) return err;
  // Four channels of four bytes for the float format, and four single bytes otherwise. A float
  // world 40 pixels wide has rows of 640 bytes.
  const int bytes = format == PF_PixelFormat_ARGB128 ? 16 : 4;
  std::memset(world, 0, sizeof *world);
  world->width = width;
  world->height = height;
  world->rowbytes = width * bytes;
  // The extra byte gives even a world of zero size a buffer with an address of its own, which the
  // name lookup needs.
  std::vector<unsigned char> pixels(static_cast<size_t>(width * height * bytes) + 1, 0);
  world->data = pixels.data();
  // Names follow the order of creation, world1, world2 and so on, which makes log entries
  // predictable. A refused world uses up no number.
  const std::string name = "world" + std::to_string(++fakeState->worldsCreated);
  fakeState->worldNames[world->data] = name;
  // Moving a vector hands over its buffer, so the data pointer taken above stays valid. The map
  // owns the pixels until fakeDisposeWorld erases them.
  fakeState->newWorlds[world->data] = std::move(pixels);
  ++fakeState->worldsHeld;
  return err;
}
PF_Err fakeDisposeWorld(PF_ProgPtr, PF_EffectWorld* world) {
  const std::string name = worldName(world);
  // Frees the pixels but keeps the name, so later use of the old address is still logged under it
  // until a new world takes that address.
  fakeState->newWorlds.erase(world->data);
  --fakeState->worldsHeld;
  return record("World2.DisposeWorld " + name);
}
PF_Err fakeGetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  const A_Err err = record("World2.GetPixelFormat " + worldName(world));
  // The format passed to NewWorld is not remembered; a successful query answers with 8-bit ARGB.
  if (err == A_Err_NONE) *format = PF_PixelFormat_ARGB32;
  return err;
}
PF_WorldSuite2 fakeWorld2 = {fakeNewWorld, fakeDisposeWorld, fakeGetPixelFormat};

// Compares addresses, not contents: a copy of the input's extent_hint is "other" even when its
// numbers are the same.
std::string rectName(const PF_Rect* r) {
  if (r == &fakeState->input.world.extent_hint) return "input";
  if (r == &fakeState->output.world.extent_hint) return "output";
  return "other";
}
PF_Err fakeTransferRect(PF_ProgPtr, PF_Quality, PF_ModeFlags flags, PF_Field, const PF_Rect* rect,
                        const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask, A_long dx,
                        A_long dy, PF_EffectWorld* dst) {
  // Straight alpha and full opacity are checked here because the log entry below leaves them out.
  EXPECT_EQ(flags, PF_MF_Alpha_STRAIGHT);
  EXPECT_EQ(mode->opacity, 255);
  const std::string maskName = mask == nullptr ? "none" : worldName(&mask->mask);
  // One entry holds the source, target, rectangle, transfer mode, mask and offset, such as
  // "world1->output rect=output" followed by the rest. A failAt text for this call must spell out
  // the whole line.
  return record("WorldTransform1.transfer_rect " + worldName(src) + "->" + worldName(dst) + " rect=" + rectName(rect) +
                " xfer=" + std::to_string(mode->xfer) + " mask=" + maskName + " at " + std::to_string(dx) + "," +
                std::to_string(dy));
}
PF_WorldTransformSuite1 fakeWorldTransform1 = {fakeTransferRect};

// "PF Handle Suite" 2, "AEGP Iterate Suite" 1 and "PF ANSI Suite" 1, for drawing passes.
PF_Handle fakeNewHandle(A_HandleSize size) {
  // The result is dropped, so an armed fault for this entry does not make the allocation fail.
  record("Handle2.new_handle");
  // A handle is a pointer to a cell that holds the buffer's address, which is why locking just
  // reads the cell. A size of 0 still gets one byte.
  void** h = new void*;
  *h = new char[size == 0 ? 1 : size];
  return h;
}
void* fakeLockHandle(PF_Handle h) { return *h; }
void fakeUnlockHandle(PF_Handle) {}
void fakeDisposeHandle(PF_Handle h) {
  // The buffer goes first, since its address is read from the cell that the next line frees.
  delete[] static_cast<char*>(*h);
  delete h;
}
A_HandleSize fakeHandleSize(PF_Handle) { return 4; }
PF_HandleSuite2 fakeHandle2 = {fakeNewHandle, fakeLockHandle, fakeUnlockHandle, fakeDisposeHandle, fakeHandleSize};
A_Err fakeNumThreads(A_long* n) {
  *n = 1;
  return A_Err_NONE;
}
// Runs the passes in order on the calling thread with thread index 0, in keeping with the single
// thread that fakeNumThreads reports.
A_Err fakeIterate(A_long iterations, void* refcon, A_Err (*fn)(void*, A_long, A_long, A_long)) {
  for (A_long i = 0; i < iterations; ++i) fn(refcon, 0, i, iterations);
  return A_Err_NONE;
}
AEGP_IterateSuite1 fakeIterate1 = {fakeNumThreads, fakeIterate};

// in_data->inter and in_data->utils
PF_Err fakeCheckoutParam(PF_ProgPtr, PF_ParamIndex index, A_long, A_long, A_u_long, PF_ParamDef* param) {
  // Faults here go by position and not by log entry, because this call does not pass through
  // record. They repeat for that position as long as failCheckoutAt is set.
  const A_Err err = index == fakeState->failCheckoutAt ? fakeState->failErr : A_Err_NONE;
  {
    // The attempt is logged even when it is refused; the braces release the lock before the values
    // are copied.
    std::lock_guard<std::mutex> lock(fakeState->mutex);
    fakeState->log.push_back("inter.checkout_param " + std::to_string(index));
  }
  if (err != A_Err_NONE) return err;
  *param = fakeState->values[index];
  // Counted after the refusal check, so a failed checkout must not be checked in.
  fakeState->checkedOutParams.insert(index);
  return err;
}
PF_Err fakeCheckinParam(PF_ProgPtr, PF_ParamDef* param) {
  int index = -1;
  for (int i = 0; i < PV2_NUM_PARAMS; ++i)
    if (param->uu.id == fakeState->values[i].uu.id && fakeState->checkedOutParams.count(i) != 0) index = i;
  EXPECT_GE(index, 1) << "checked in a parameter that was not checked out";
  fakeState->checkedOutParams.erase(index);
  return record("inter.checkin_param " + std::to_string(index));
}
PF_Err fakeAddParam(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) { return A_Err_NONE; }
PF_Err fakeCopy(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect, PF_Rect* dstRect) {
  // Null rectangles are required on both sides, so a copy limited to part of a world fails the
  // test.
  EXPECT_EQ(srcRect, nullptr);
  EXPECT_EQ(dstRect, nullptr);
  return record("utils.copy " + worldName(src) + "->" + worldName(dst));
}
PF_Err fakeFill(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world) {
  // A null colour and a null rectangle are required, so a fill with a chosen colour or area fails
  // the test.
  EXPECT_EQ(color, nullptr);
  EXPECT_EQ(rect, nullptr);
  return record("utils.fill " + worldName(world));
}
PF_Err fakeTransformWorld(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_EffectWorld* src,
                          const PF_CompositeMode*, const PF_MaskWorld*, const PF_FloatMatrix*, A_long, PF_Boolean,
                          const PF_Rect*, PF_EffectWorld* dst) {
  // Names just the two worlds; the matrix, mode and mask do not reach the log.
  return record("utils.transform_world " + worldName(src) + "->" + worldName(dst));
}
A_char* fakeStrcpy(A_char* dst, const A_char* src) { return std::strcpy(dst, src); }

PF_ParamDef paramOf(PF_ParamType type, A_long id) {
  PF_ParamDef def;
  // Clears the union as a whole, so members that are not set later read as zero.
  std::memset(&def, 0, sizeof def);
  def.param_type = type;
  def.uu.id = id;
  return def;
}

// The parameter values of a fresh effect, as far as the commands read them.
void fillDefaultParams(PF_ParamDef* values) {
  values[0] = paramOf(PF_Param_LAYER, 0);
  // Each position starts as a slider at 0 with its own id, 1000 plus the position, and
  // fakeCheckinParam relies on those ids being distinct. The helpers below change the type and
  // value but not the id.
  for (int i = 1; i < PV2_NUM_PARAMS; ++i) values[i] = paramOf(PF_Param_FLOAT_SLIDER, 1000 + i);
  auto popup = [&](int pos, A_long v) {
    values[pos].param_type = PF_Param_POPUP;
    values[pos].u.pd.value = v;
  };
  auto checkbox = [&](int pos, A_long v) {
    values[pos].param_type = PF_Param_CHECKBOX;
    values[pos].u.bd.value = v;
  };
  // Sets no type, because the loop above has already made the position a slider.
  auto slider = [&](int pos, double v) { values[pos].u.fs_d.value = v; };
  auto color = [&](int pos, A_u_char r, A_u_char g, A_u_char b) {
    values[pos].param_type = PF_Param_COLOR;
    values[pos].u.cd.value = PF_Pixel{255, r, g, b};
  };
  // Popup choices count from 1, so the zero left by paramOf would not be a valid choice.
  popup(PV2_MODE, 1);
  popup(PV2_GRADIENT_TYPE, 1);
  popup(PV2_CAP_STYLE, 1);
  popup(PV2_ANCHOR_X, 2);
  popup(PV2_ANCHOR_Y, 2);
  for (int pos : {17, 18, 19, 20, 69, 70, 71, 72, 80}) checkbox(pos, 1);
  // The value is already 0; the call is needed for the checkbox type.
  for (int pos : {30, 48, 49, 50, 53, 57, 63, 94, 95, 96, 100}) checkbox(pos, 0);
  color(PV2_FILL_COLOR, 128, 128, 128);
  color(PV2_START_COLOR, 255, 255, 255);
  color(PV2_END_COLOR, 0, 0, 0);
  color(PV2_BORDER_COLOR, 255, 255, 255);
  values[PV2_ROTATION].param_type = PF_Param_ANGLE;
  slider(PV2_NUM_SIDES, 3);
  slider(PV2_UNIFORM_EXPANSION, 10);
  slider(PV2_OPACITY, 100);
  for (int pos : {23, 24, 25, 26, 44, 45, 59, 81, 82}) slider(pos, 100);
  for (int pos : {32, 33, 34, 36, 39}) slider(pos, 50);
  slider(PV2_END_Y, 100);
  slider(PV2_STROKE_WIDTH, 2);
  slider(PV2_DASH_LENGTH, 20);
  slider(PV2_DASH_GAP, 20);
  // Types alone matter for groups. Starts and ends pair up as nested brackets: 83 to 88 lies
  // inside 76 to 92. A position added to one list needs a partner in the other.
  for (int pos : {4, 16, 21, 29, 47, 56, 62, 68, 76, 83, 93, 99}) values[pos].param_type = PF_Param_GROUP_START;
  for (int pos : {12, 22, 28, 46, 61, 67, 74, 75, 88, 92, 97, 105}) values[pos].param_type = PF_Param_GROUP_END;
  for (int pos : {11, 27, 41, 42, 43, 73, 91, 98, 101}) values[pos].param_type = PF_Param_BUTTON;
  std::strcpy(values[PV2_SCALE_X].name, "Scale X");
  std::strcpy(values[PV2_SCALE_Y].name, "Scale Y");
  std::strcpy(values[PV2_MULTIPLIES_GROUP].name, "Multiplies Uniform Roundness");
  values[PV2_MULTIPLIES_GROUP].flags = PF_ParamFlag_START_COLLAPSED;
}

// Registers the fake suites, resets the log and builds an in_data for the commands.
class FakeHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, since the fakes registered below depend on it.
    fakeState = &state;
    pvh::core().faults.disarm();
    pvh::core().ledger.clear();
    // Must run before registerSuites, or the fakes themselves would be saved and put back as the
    // originals.
    saveRegistry();
    registerSuites();
    fillDefaultParams(state.values);
    // The pointers lead into state.values, so a change made through params is also what
    // fakeCheckoutParam hands out.
    for (int i = 0; i < PV2_NUM_PARAMS; ++i) params[i] = &state.values[i];
    // The two worlds differ in size and origin, so a mix-up of input and output changes the
    // numbers.
    setUpWorld(state.input, "input", 40, 20, 5, 7);
    setUpWorld(state.output, "output", 80, 60, -10, -20);

    // Fields that are not set below stay zero.
    std::memset(&in_data, 0, sizeof in_data);
    std::memset(&out_data, 0, sizeof out_data);
    std::memset(&utils, 0, sizeof utils);
    utils.copy = fakeCopy;
    utils.fill = fakeFill;
    utils.transform_world = fakeTransformWorld;
    utils.ansi.strcpy = fakeStrcpy;
    in_data.inter = PF_InteractCallbacks{fakeCheckoutParam, fakeCheckinParam, fakeAddParam};
    in_data.utils = &utils;
    in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(&effectTag);
    in_data.version.major = 13;
    // The default for tests; UpdateVertices lowers it to 14 to reach the legacy measurement.
    in_data.version.minor = 28;
    // At 24 units per second, 48 is a layer time of 2 seconds.
    in_data.current_time = 48;
    in_data.time_step = 1;
    in_data.time_scale = 24;
    in_data.downsample_x = PF_RationalScale{1, 1};
    in_data.downsample_y = PF_RationalScale{1, 1};
    in_data.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in_data.quality = PF_Quality_HI;
    // Suites are requested through this broker, so the commands receive the tables that
    // registerSuites added.
    in_data.pica_basicP = pvh::broker();
  }

  void TearDown() override {
    // These checks hold for failing calls too: whatever a test made the host refuse, the command
    // must have returned everything it did obtain.
    EXPECT_EQ(state.effectHandles, 0) << "effect handle not disposed";
    EXPECT_TRUE(state.streams.empty()) << "stream not disposed";
    EXPECT_EQ(state.openUndoGroups, 0) << "undo group not ended";
    EXPECT_TRUE(state.checkedOutParams.empty()) << "parameter not checked in";
    EXPECT_EQ(state.worldsHeld, 0) << "world not disposed";
    EXPECT_EQ(state.nonzeroPluginIds, 0) << "an AEGP call was given a plug-in id other than 0";
    EXPECT_EQ(pvh::core().ledger.count(pvh::Held::Suite), 0) << pvh::core().ledger.describe();
    // The saved tables go back before fakeState is cleared, so the registry no longer offers fakes
    // that would follow a null pointer.
    restoreRegistry();
    fakeState = nullptr;
  }

  // The suite tables of this file, by name and version.
  static std::vector<std::pair<std::pair<const char*, A_long>, const void*>> fakeSuites() {
    // Saving, registering and restoring all walk this list, so a suite added here is covered by
    // the three of them.
    return {
        {{kAEGPPFInterfaceSuite, 1}, &fakePFInterface1},
        {{kPFParamUtilsSuite, 3}, &fakeParamUtils3},
        {{kAEGPStreamSuite, 7}, &fakeStream7},
        {{kAEGPStreamSuite, 9}, &fakeStream9},
        {{kAEGPDynamicStreamSuite, 2}, &fakeDynStream2},
        {{kAEGPEffectSuite, 2}, &fakeEffect2},
        {{kAEGPEffectSuite, 3}, &fakeEffect3},
        {{kAEGPUtilitySuite, 7}, &fakeUtility7},
        {{kAEGPLayerSuite, 11}, &fakeLayer11},
        {{kAEGPLayerSuite, 13}, &fakeLayer13},
        {{kAEGPCompSuite, 19}, &fakeComp19},
        {{kAEGPMathSuite, 1}, &fakeMath1},
        {{kAEGPTextLayerSuite, 1}, &fakeTextLayer1},
        {{kPFPathDataSuite, 1}, &fakePathData1},
        {{kPFColorParamSuite, 1}, &fakeColorParam1},
        {{kPFWorldSuite, 2}, &fakeWorld2},
        {{kPFWorldTransformSuite, 1}, &fakeWorldTransform1},
        {{kPFHandleSuite, 2}, &fakeHandle2},
        {{kAEGPIterateSuite, 1}, &fakeIterate1},
        {{kPFANSISuite, 1}, &utilsAnsi()},
    };
  }

  static void registerSuites() {
    for (const auto& [key, table] : fakeSuites()) pvh::core().suites.add(key.first, key.second, table);
  }

  // Other tests share the registry: what was registered before is put back afterwards.
  void saveRegistry() {
    // Looks up each name and version the fakes are about to take over, and keeps the table found
    // there.
    for (const auto& entry : fakeSuites())
      savedSuites.emplace_back(entry.first, pvh::core().suites.find(entry.first.first, entry.first.second));
  }
  void restoreRegistry() {
    for (const auto& [key, table] : savedSuites) pvh::core().suites.add(key.first, key.second, table);
  }

  static const PF_ANSICallbacks& utilsAnsi() {
    // The registry keeps a pointer to this table, so it is static and filled once instead of being
    // a member that ends with the test.
    static PF_ANSICallbacks ansi = [] {
      PF_ANSICallbacks a;
      std::memset(&a, 0, sizeof a);
      a.strcpy = fakeStrcpy;
      return a;
    }();
    return ansi;
  }

  // Call it after SetUp, whose registration would otherwise replace the null table. Other versions
  // of the suite stay available, and restoreRegistry undoes the refusal for suites listed in
  // fakeSuites.
  static void refuseSuite(const char* name, A_long version) { pvh::core().suites.add(name, version, nullptr); }

  void setUpWorld(FakeWorld& w, const char* name, int width, int height, int originX, int originY) {
    // Sized before the data pointer is taken below. Four bytes per pixel make the 40 by 20 input
    // 3200 bytes, with rows of 160.
    w.pixels.assign(static_cast<size_t>(width * height * 4), 0);
    std::memset(&w.world, 0, sizeof w.world);
    w.world.data = w.pixels.data();
    w.world.width = width;
    w.world.height = height;
    w.world.rowbytes = width * 4;
    w.world.extent_hint = PF_Rect{0, 0, width, height};
    w.world.origin_x = originX;
    w.world.origin_y = originY;
    state.worldNames[w.world.data] = name;
  }

  void failAt(const std::string& entry, A_Err err = 0x4B1D) {
    // There is room for one armed entry; a second call replaces the first.
    state.failEntry = entry;
    state.failErr = err;
  }

  // The log entries that start with one of the prefixes, in order.
  std::vector<std::string> logOf(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& e : state.log)
      for (const char* p : prefixes)
        if (e.rfind(p, 0) == 0) {
          out.push_back(e);
          // An entry that matches several prefixes is still listed once.
          break;
        }
    return out;
  }

  // The log entries after the first entry equal to `entry`.
  std::vector<std::string> logAfter(const std::string& entry) const {
    auto it = std::find(state.log.begin(), state.log.end(), entry);
    // A readable marker instead of an empty list, which would pass unnoticed where a test expects
    // nothing after the entry.
    if (it == state.log.end()) return {"<" + entry + " not in log>"};
    return std::vector<std::string>(it + 1, state.log.end());
  }

  FakeHostState state;
  std::vector<std::pair<std::pair<const char*, A_long>, const void*>> savedSuites;
  PF_ParamDef* params[PV2_NUM_PARAMS];
  PF_InData in_data;
  PF_OutData out_data;
  PF_UtilCallbacks utils;
};

}  // namespace
