// The button actions: each writes parameter values through the stream suite inside one undo
// group named after the action, so that one Undo takes the whole action back.
#include <cstring>

#include "AEGP_SuiteHandler.h"
#include "Commands.h"
#include "InitiateParams.h"
#include "PV2.h"
#include "coords.h"
#include "measure.h"
#include "myParams.h"

namespace {

constexpr double kByteToUnit = 1.0 / 255.0;
// Number of stream slots in a session. kResetTransforms fills all twelve, so a longer table needs
// a larger value here; writeOneD checks this at compile time, but direct callers of writeFixedSet
// must keep to it themselves.
constexpr int kMaxWrites = 12;

// Plain-number form of a write, which lets the tables below be constexpr; writeOneD turns each
// entry into a StreamWrite.
struct OneDWrite {
  PF_ParamIndex position;
  double value;
};

// One value for one parameter.
struct StreamWrite {
  PF_ParamIndex position;
  AEGP_StreamVal2 value;
};

// The streams and the undo group that one action holds; given back on every way out.
struct WriteSession {
  AEGP_SuiteHandler* suites;
  AEGP_EffectRefH effect;
  // The first failure of the action. Once it is set, obtainStream and setValue do nothing, while
  // disposal and the end of the undo group still run.
  PF_Err err;
  // True only after a successful start and until the end call, so a group that was refused is not
  // ended.
  bool groupOpen;
  AEGP_StreamRefH streams[kMaxWrites];
};

// A refused undo group is reported through s.err rather than by a separate result, which turns the
// later obtain and write steps into no-ops. The slots are nulled before the host call so that
// closeSession can walk all of them whatever happened.
WriteSession openSession(AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, const char* undoName) {
  WriteSession s;
  s.suites = &suites;
  s.effect = effect;
  s.groupOpen = false;
  for (AEGP_StreamRefH& stream : s.streams) stream = nullptr;
  s.err = suites.UtilitySuite7()->AEGP_StartUndoGroup(undoName);
  s.groupOpen = s.err == PF_Err_NONE;
  return s;
}

// On success the session holds the new handle in the slot until disposeStream gives it back. The
// slot must be empty and below kMaxWrites, as an old handle there would be overwritten.
void obtainStream(WriteSession& s, int slot, PF_ParamIndex position) {
  if (s.err == PF_Err_NONE)
    s.err = s.suites->StreamSuite9()->AEGP_GetNewEffectStreamByIndex(0, s.effect, position, &s.streams[slot]);
}

void setValue(WriteSession& s, int slot, const AEGP_StreamVal2& value) {
  if (s.err != PF_Err_NONE || s.streams[slot] == nullptr) return;
  AEGP_StreamValue2 record;
  // The record is cleared first so that no field reaches the host indeterminate.
  std::memset(&record, 0, sizeof record);
  record.streamH = s.streams[slot];
  record.val = value;
  s.err = s.suites->StreamSuite9()->AEGP_SetStreamValue(0, s.streams[slot], &record);
}

// Runs even after an earlier error, because a held handle must still go back. Its own error is
// kept only if nothing failed before.
void disposeStream(WriteSession& s, int slot) {
  if (s.streams[slot] == nullptr) return;
  const A_Err err = s.suites->StreamSuite9()->AEGP_DisposeStream(s.streams[slot]);
  // An empty slot marks the handle as returned, so the sweep in closeSession skips streams that
  // the write loops already disposed.
  s.streams[slot] = nullptr;
  if (s.err == PF_Err_NONE) s.err = err;
}

// Returns whatever streams are still held, then ends the undo group. After a normal run the slots
// are already empty and only the group is left to end.
void closeSession(WriteSession& s) {
  for (int slot = 0; slot < kMaxWrites; ++slot) disposeStream(s, slot);
  if (!s.groupOpen) return;
  // Cleared before the end call, so that a second close, after that call has thrown, does not end
  // the group twice.
  s.groupOpen = false;
  const A_Err err = s.suites->UtilitySuite7()->AEGP_EndUndoGroup();
  if (s.err == PF_Err_NONE) s.err = err;
}

// On a raised error: the suites the session uses are held already, so this cannot raise
// unless the host itself throws; the raised error stays the command's result.
void closeSessionQuietly(WriteSession& s) {
  try {
    closeSession(s);
  } catch (...) {
  }
}

// Each stream is obtained, written and disposed before the next one.
PF_Err writeEach(AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, const char* undoName, const StreamWrite* writes,
                 int count) {
  WriteSession s = openSession(suites, effect, undoName);
  try {
    // Slot 0 is reused for every write, so count is not bound by kMaxWrites here. The loop stops
    // at the first error; values written before it stay written, inside the same undo group.
    for (int i = 0; i < count && s.err == PF_Err_NONE; ++i) {
      obtainStream(s, 0, writes[i].position);
      setValue(s, 0, writes[i].value);
      disposeStream(s, 0);
    }
    closeSession(s);
  } catch (...) {
    closeSessionQuietly(s);
    throw;
  }
  return s.err;
}

// All streams are obtained first, then each is written and disposed in the same order.
PF_Err writeFixedSet(AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, const char* undoName,
                     const StreamWrite* writes, int count) {
  WriteSession s = openSession(suites, effect, undoName);
  try {
    // Each write has its own slot, so count must not exceed kMaxWrites. If one stream cannot be
    // obtained, s.err makes every setValue below a no-op and no value changes; an error during the
    // writes leaves the earlier ones in place.
    for (int i = 0; i < count; ++i) obtainStream(s, i, writes[i].position);
    for (int i = 0; i < count; ++i) {
      setValue(s, i, writes[i].value);
      disposeStream(s, i);
    }
    closeSession(s);
  } catch (...) {
    closeSessionQuietly(s);
    throw;
  }
  return s.err;
}

// The number covers only part of the value type, so the rest is zeroed first.
AEGP_StreamVal2 oneD(double value) {
  AEGP_StreamVal2 v;
  std::memset(&v, 0, sizeof v);
  v.one_d = value;
  return v;
}

// The pixel's own alpha is ignored and the color is written opaque. Channels go from bytes to the
// 0 to 1 range, so 51 becomes 0.2.
AEGP_StreamVal2 colorFromPixel(const PF_Pixel& pixel) {
  AEGP_StreamVal2 v;
  std::memset(&v, 0, sizeof v);
  v.color.alpha = 1.0;
  v.color.red = pixel.red * kByteToUnit;
  v.color.green = pixel.green * kByteToUnit;
  v.color.blue = pixel.blue * kByteToUnit;
  return v;
}

// N is deduced from the table, so adding an entry needs no separate count. fixedSet chooses
// between obtaining all streams before the first write and handling them one by one.
template <int N>
PF_Err writeOneD(AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, const char* undoName,
                 const OneDWrite (&values)[N], bool fixedSet) {
  static_assert(N <= kMaxWrites, "too many writes for one action");
  StreamWrite writes[N];
  for (int i = 0; i < N; ++i) writes[i] = StreamWrite{values[i].position, oneD(values[i].value)};
  return fixedSet ? writeFixedSet(suites, effect, undoName, writes, N) : writeEach(suites, effect, undoName, writes, N);
}

constexpr OneDWrite kResetExpansion[] = {{PV2_EXPAND_WIDTH, 0}, {PV2_EXPAND_HEIGHT, 0}, {PV2_EXPAND_LEFT, 0},
                                         {PV2_EXPAND_RIGHT, 0}, {PV2_EXPAND_TOP, 0},    {PV2_EXPAND_BOTTOM, 0}};
// InitiateParams multiplies these percentages by the overall roundness, so 100 gives each corner
// exactly that roundness.
constexpr OneDWrite kResetRoundness[] = {
    {PV2_CORNER_TL, 100}, {PV2_CORNER_TR, 100}, {PV2_CORNER_BL, 100}, {PV2_CORNER_BR, 100}};
constexpr OneDWrite kResetSides[] = {{PV2_SIDE_LEFT, 1}, {PV2_SIDE_RIGHT, 1}, {PV2_SIDE_TOP, 1}, {PV2_SIDE_BOTTOM, 1}};
// Scales are percentages, so 100 is the neutral value, while the 1 for PV2_UNIFORM_SCALE ticks a
// checkbox.
constexpr OneDWrite kResetTransforms[] = {
    {PV2_OFFSET_X, 0},      {PV2_OFFSET_Y, 0},      {PV2_ROTATION, 0},    {PV2_UNIFORM_SCALE, 1},
    {PV2_SCALE_X, 100},     {PV2_SCALE_Y, 100},     {PV2_SKEW_X, 0},      {PV2_SKEW_Y, 0},
    {PV2_SKEW_OFFSET_X, 0}, {PV2_SKEW_OFFSET_Y, 0}, {PV2_ANCHOR_X, 2},    {PV2_ANCHOR_Y, 2}};
// Positions are percentages: the line runs from (0, 50) to (100, 50). Both presets write the
// linear start only; a radial gradient reads other start parameters, so it takes just the end
// point from them.
constexpr OneDWrite kGradientHorizontal[] = {
    {PV2_LINEAR_START_X, 0}, {PV2_LINEAR_START_Y, 50}, {PV2_END_X, 100}, {PV2_END_Y, 50}};
constexpr OneDWrite kGradientVertical[] = {
    {PV2_LINEAR_START_X, 50}, {PV2_LINEAR_START_Y, 0}, {PV2_END_X, 50}, {PV2_END_Y, 100}};

// Both colors are converted from params before the first write, so the second write cannot pick up
// the result of the first.
PF_Err swapColors(AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, PF_ParamDef* params[]) {
  const StreamWrite writes[] = {{PV2_END_COLOR, colorFromPixel(params[PV2_START_COLOR]->u.cd.value)},
                                {PV2_START_COLOR, colorFromPixel(params[PV2_END_COLOR]->u.cd.value)}};
  return writeFixedSet(suites, effect, "Swap Colors", writes, 2);
}

// Measures the text now and stores its descender and ascender extents and the layer's scale.
PF_Err updateVertices(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, PF_ParamDef* params[]) {
  myParams record;
  coords measured;
  std::memset(&record, 0, sizeof record);
  std::memset(&measured, 0, sizeof measured);
  // Must come before the measurement, which receives the filled record.
  InitiateParams(in_data, params, &record);
  const A_Time now{in_data->current_time, in_data->time_scale};
  const PF_Err err = useCurrentMeasurement(in_data) ? calculateDims(in_data, &measured, 0, &record, now)
                                                    : calculateDimsLegacy(in_data, &measured, 0, &record, now);
  // Returning here, before a session is opened, means a failed measurement changes no parameter
  // and opens no undo group.
  if (err != PF_Err_NONE) return err;
  const StreamWrite writes[] = {{PV2_OFFSET_DOWN, oneD(measured.desc)},
                                {PV2_OFFSET_UP, oneD(measured.asc)},
                                {PV2_REFERENCE_SCALE, oneD(measured.refScale)}};
  return writeFixedSet(suites, effect, "Update Descenders", writes, 3);
}

// The resets pass false and write stream by stream; the presets pass true and need all their
// streams before anything changes.
PF_Err runAction(PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, PF_ParamDef* params[],
                 PF_ParamIndex position) {
  switch (position) {
    case PV2_RESET_EXPANSION: return writeOneD(suites, effect, "Reset Individual Expansion", kResetExpansion, false);
    case PV2_RESET_ROUNDNESS: return writeOneD(suites, effect, "Reset Individual Roundness", kResetRoundness, false);
    case PV2_SWAP_COLORS: return swapColors(suites, effect, params);
    case PV2_PRESET_HORIZONTAL: return writeOneD(suites, effect, "Gradient Horizontal", kGradientHorizontal, true);
    case PV2_PRESET_VERTICAL: return writeOneD(suites, effect, "Gradient Vertical", kGradientVertical, true);
    case PV2_RESET_SIDES: return writeOneD(suites, effect, "Reset Per Side", kResetSides, false);
    case PV2_RESET_TRANSFORMS: return writeOneD(suites, effect, "Reset Transform Controls", kResetTransforms, false);
    case PV2_UPDATE_VERTICES: return updateVertices(in_data, suites, effect, params);
    default: return PF_Err_NONE;  // Mode, gradient Type and Create Layer have no action
  }
}

// Takes the handle by reference and nulls it, so a repeated call does nothing. A disposal error is
// reported only when the action itself succeeded.
void disposeEffect(AEGP_SuiteHandler& suites, AEGP_EffectRefH& effect, PF_Err& err) {
  if (effect == nullptr) return;
  const A_Err disposeErr = suites.EffectSuite3()->AEGP_DisposeEffect(effect);
  effect = nullptr;
  if (err == PF_Err_NONE) err = disposeErr;
}

}  // namespace

// Borrows an effect handle from the host, runs the action for the changed parameter and gives the
// handle back on both the normal and the exception path. Exceptions go on to the caller.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  AEGP_EffectRefH effect = nullptr;
  PF_Err err = PF_Err_NONE;
  try {
    // The suite that disposes the effect handle is taken before the handle exists: a refusal
    // then ends the command with nothing held.
    suites.EffectSuite3();
    err = suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, &effect);
    if (err == PF_Err_NONE) err = runAction(in_data, suites, effect, params, extra->param_index);
  } catch (...) {
    // An exception from the disposal is swallowed here so that the rethrow below passes on the
    // original one.
    try {
      disposeEffect(suites, effect, err);
    } catch (...) {
    }
    throw;
  }
  disposeEffect(suites, effect, err);
  return err;
}
