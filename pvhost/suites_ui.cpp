// The parameter and UI suites: effect handles, effect streams, dynamic stream flags, undo
// groups, PF_UpdateParamUI, the colour and ANSI suites.
#include "suites_ui.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "effect_instance.h"
#if __has_include("suites_layer.h")
#include "suites_layer.h"
// Lets layerStreamValue() below choose between the real lookup and a stub that reports an error.
#define PVHOST_HAVE_LAYER_SUITES 1
#endif
#include "scene.h"

namespace pvh {

namespace {

// One pointer per thread, because the undo calls receive no effect reference and must find their
// instance this way. Null means that no instance is current on this thread.
thread_local EffectInstance* tCurrent = nullptr;

// What an effect handle points to. The instance is borrowed: disposing the handle deletes this
// record and leaves the instance alone.
struct EffectRecord {
  EffectInstance* instance;
};
// Holds the instance itself, not the effect handle it came from, so a stream remains usable after
// that handle is disposed. The index is checked on creation, and later calls rely on that.
struct StreamRecord {
  EffectInstance* instance;
  PF_ParamIndex index;
};

// Handles the host gave out and has not taken back; a handle not in here is refused.
class LiveHandles {
 public:
  void add(const void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(p);
  }
  // Tests and removes under one lock, so of two attempts to dispose the same handle just one gets
  // true and may delete the record.
  bool remove(const void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.erase(p) == 1;
  }
  // Compares addresses only, so it can be asked about a pointer that must not be read.
  bool has(const void* p) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(p) == 1;
  }

 private:
  // Mutable so that the const has() can lock it.
  mutable std::mutex mutex_;
  std::set<const void*> live_;
};

// Effects and streams have separate lists, so a live stream passed where an effect is expected is
// refused before it is cast and read.
LiveHandles& liveEffects() {
  static LiveHandles handles;
  return handles;
}
LiveHandles& liveStreams() {
  static LiveHandles handles;
  return handles;
}

// ANSI suite: the C library's functions, counted as host calls.
A_FpLong ansiAtan(A_FpLong x) { enter("atan", CallKind::Infallible); return std::atan(x); }
// The result of enter() is dropped throughout these wrappers, since a plain number leaves no room
// for an error code.
A_FpLong ansiAtan2(A_FpLong y, A_FpLong x) { enter("atan2", CallKind::Infallible); return std::atan2(y, x); }
A_FpLong ansiCeil(A_FpLong x) { enter("ceil", CallKind::Infallible); return std::ceil(x); }
A_FpLong ansiCos(A_FpLong x) { enter("cos", CallKind::Infallible); return std::cos(x); }
A_FpLong ansiExp(A_FpLong x) { enter("exp", CallKind::Infallible); return std::exp(x); }
A_FpLong ansiFabs(A_FpLong x) { enter("fabs", CallKind::Infallible); return std::fabs(x); }
A_FpLong ansiFloor(A_FpLong x) { enter("floor", CallKind::Infallible); return std::floor(x); }
A_FpLong ansiFmod(A_FpLong x, A_FpLong y) { enter("fmod", CallKind::Infallible); return std::fmod(x, y); }
A_FpLong ansiHypot(A_FpLong x, A_FpLong y) { enter("hypot", CallKind::Infallible); return std::hypot(x, y); }
A_FpLong ansiLog(A_FpLong x) { enter("log", CallKind::Infallible); return std::log(x); }
A_FpLong ansiLog10(A_FpLong x) { enter("log10", CallKind::Infallible); return std::log10(x); }
A_FpLong ansiPow(A_FpLong x, A_FpLong y) { enter("pow", CallKind::Infallible); return std::pow(x, y); }
A_FpLong ansiSin(A_FpLong x) { enter("sin", CallKind::Infallible); return std::sin(x); }
A_FpLong ansiSqrt(A_FpLong x) { enter("sqrt", CallKind::Infallible); return std::sqrt(x); }
A_FpLong ansiTan(A_FpLong x) { enter("tan", CallKind::Infallible); return std::tan(x); }
A_FpLong ansiAsin(A_FpLong x) { enter("asin", CallKind::Infallible); return std::asin(x); }
A_FpLong ansiAcos(A_FpLong x) { enter("acos", CallKind::Infallible); return std::acos(x); }

// The variable arguments can only be passed on as a va_list, hence vsprintf(). The count it
// returns is handed back after va_end(), which must follow each va_start().
int ansiSprintf(A_char* out, const A_char* format, ...) {
  enter("sprintf", CallKind::Infallible);
  va_list args;
  va_start(args, format);
  const int n = std::vsprintf(out, format, args);
  va_end(args);
  return n;
}

A_char* ansiStrcpy(A_char* dst, const A_char* src) {
  enter("strcpy", CallKind::Infallible);
  return std::strcpy(dst, src);
}

// Entries are matched by position, and the order differs from that of the definitions: asin and
// acos come last, after sprintf and strcpy. Many entries share one signature, so two swapped names
// would still compile.
const PF_ANSICallbacks kAnsi = {ansiAtan, ansiAtan2, ansiCeil,  ansiCos,     ansiExp,     ansiFabs, ansiFloor,
                                ansiFmod, ansiHypot, ansiLog,   ansiLog10,   ansiPow,     ansiSin,  ansiSqrt,
                                ansiTan,  ansiSprintf, ansiStrcpy, ansiAsin, ansiAcos};

// "AEGP PF Interface Suite" 1
A_Err getEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH) {
  if (const A_Err err = enter("AEGP_GetEffectLayer")) return err;
  if (effect_ref == nullptr || layerPH == nullptr) return A_Err_PARAMETER;
  *layerPH = reinterpret_cast<AEGP_LayerH>(EffectInstance::from(effect_ref)->layer);
  // For an instance without a layer the output has already been set to null when the error is
  // returned.
  return *layerPH != nullptr ? A_Err_NONE : A_Err_GENERIC;
}

A_Err getNewEffectForEffect(AEGP_PluginID, PF_ProgPtr effect_ref, AEGP_EffectRefH* effectPH) {
  // Cleared before anything can fail, so after an error the caller holds null and not an old
  // handle.
  if (effectPH != nullptr) *effectPH = nullptr;
  if (const A_Err err = enter("AEGP_GetNewEffectForEffect", CallKind::Allocating)) return err;
  if (effect_ref == nullptr || effectPH == nullptr) return A_Err_PARAMETER;
  // Each call makes a new record, even for the same effect, so each handle needs its own disposal.
  auto* record = new EffectRecord{EffectInstance::from(effect_ref)};
  liveEffects().add(record);
  // disposeEffect() makes the matching give() with the name of the same address.
  core().ledger.take(Held::EffectHandle, addressName(record));
  *effectPH = reinterpret_cast<AEGP_EffectRefH>(record);
  return A_Err_NONE;
}

// Shifts the effect's time by the layer's in point, in the caller's own scale: time 10 at scale 30
// with an in point of 0.5 s becomes 10 + 15 = 25.
A_Err convertEffectToCompTime(PF_ProgPtr effect_ref, A_long what_timeL, A_u_long time_scaleLu, A_Time* comp_timePT) {
  if (const A_Err err = enter("AEGP_ConvertEffectToCompTime")) return err;
  if (effect_ref == nullptr || comp_timePT == nullptr) return A_Err_PARAMETER;
  const Layer* layer = EffectInstance::from(effect_ref)->layer;
  // An instance without a layer counts as starting at 0, so its time comes back unchanged.
  const double inPoint = layer != nullptr ? layer->inPoint : 0.0;
  comp_timePT->value = what_timeL + static_cast<A_long>(std::lround(inPoint * time_scaleLu));
  comp_timePT->scale = time_scaleLu;
  return A_Err_NONE;
}

// "AEGP Effect Suite" 2 and 3
A_Err disposeEffect(AEGP_EffectRefH effectH) {
  // An injected failure is reported, but the handle is released all the same.
  const A_Err injected = enter("AEGP_DisposeEffect");
  // remove() must succeed before the handle is treated as an EffectRecord; null, foreign and
  // already disposed handles end here.
  if (effectH == nullptr || !liveEffects().remove(effectH)) {
    // The ledger is told of the attempt even though the handle is refused, unlike in
    // disposeTextOutlines(), which returns without a give().
    core().ledger.give(Held::EffectHandle, addressName(effectH));
    return injected ? injected : A_Err_PARAMETER;
  }
  core().ledger.give(Held::EffectHandle, addressName(effectH));
  // Reached only by the call whose remove() succeeded, which keeps the record from being deleted
  // twice.
  delete reinterpret_cast<EffectRecord*>(effectH);
  return injected;
}

// "AEGP Stream Suite" 7 and 9
A_Err getNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effect_refH, PF_ParamIndex param_index,
                                AEGP_StreamRefH* streamPH) {
  // As in getNewEffectForEffect(), the output is null after any failure.
  if (streamPH != nullptr) *streamPH = nullptr;
  if (const A_Err err = enter("AEGP_GetNewEffectStreamByIndex", CallKind::Allocating)) return err;
  // The liveness test must come before the next line, which reads the record through the handle.
  if (effect_refH == nullptr || streamPH == nullptr || !liveEffects().has(effect_refH)) return A_Err_PARAMETER;
  EffectInstance* instance = reinterpret_cast<EffectRecord*>(effect_refH)->instance;
  // Index 0 is refused separately from valid(); in After Effects that slot is the effect's input
  // layer, not an adjustable parameter.
  if (param_index < 1 || !instance->params.valid(param_index)) return A_Err_PARAMETER;
  // A fresh record for each call: two streams on the same parameter are two handles, disposed one
  // by one.
  auto* record = new StreamRecord{instance, param_index};
  liveStreams().add(record);
  core().ledger.take(Held::Stream, addressName(record));
  *streamPH = reinterpret_cast<AEGP_StreamRefH>(record);
  return A_Err_NONE;
}

A_Err disposeStream(AEGP_StreamRefH streamH) {
  // An injected failure is reported, but the stream is released all the same.
  const A_Err injected = enter("AEGP_DisposeStream");
  // Works like disposeEffect(), but against the list of streams, so an effect handle is not
  // accepted here.
  if (streamH == nullptr || !liveStreams().remove(streamH)) {
    core().ledger.give(Held::Stream, addressName(streamH));
    return injected ? injected : A_Err_PARAMETER;
  }
  core().ledger.give(Held::Stream, addressName(streamH));
  delete reinterpret_cast<StreamRecord*>(streamH);
  return injected;
}

// The value goes to the parameter fixed when the stream was made. A false result from setValue()
// is passed on as A_Err_PARAMETER.
A_Err setStreamValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_StreamValue2* valueP) {
  if (const A_Err err = enter("AEGP_SetStreamValue")) return err;
  if (streamH == nullptr || valueP == nullptr || !liveStreams().has(streamH)) return A_Err_PARAMETER;
  const StreamRecord* stream = reinterpret_cast<StreamRecord*>(streamH);
  return stream->instance->params.setValue(stream->index, valueP->val) ? A_Err_NONE : A_Err_PARAMETER;
}

A_Err layerStreamValue(AEGP_LayerH layerH, AEGP_LayerStream which_stream, AEGP_LTimeMode time_mode,
                       const A_Time* timePT, A_Boolean pre_expressionB, AEGP_StreamVal2* stream_valP,
                       AEGP_StreamType* strm_typeP0) {
#ifdef PVHOST_HAVE_LAYER_SUITES
  // No enter() on this path, because getLayerStreamValue() makes that call itself; another one
  // here would enter the same call twice.
  return getLayerStreamValue(layerH, which_stream, time_mode, timePT, pre_expressionB, stream_valP, strm_typeP0);
#else
  (void)layerH, (void)which_stream, (void)time_mode, (void)timePT, (void)pre_expressionB, (void)stream_valP,
      (void)strm_typeP0;
  // Without the layer suites the call is still entered under the same name, then fails whatever
  // the arguments are.
  if (const A_Err err = enter("AEGP_GetLayerStreamValue")) return err;
  return A_Err_GENERIC;
#endif
}

// "AEGP Dynamic Stream Suite" 2
A_Err setDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag, A_Boolean undoableB,
                           A_Boolean setB) {
  (void)undoableB;
  if (const A_Err err = enter("AEGP_SetDynamicStreamFlag")) return err;
  if (streamH == nullptr || !liveStreams().has(streamH)) return A_Err_PARAMETER;
  const StreamRecord* stream = reinterpret_cast<StreamRecord*>(streamH);
  // The whole value is compared, so just one flag can be set per call; HIDDEN and DISABLED
  // combined match no case and give A_Err_PARAMETER.
  switch (one_flag) {
    case AEGP_DynStreamFlag_HIDDEN: stream->instance->params.setHidden(stream->index, setB != 0); return A_Err_NONE;
    case AEGP_DynStreamFlag_DISABLED:
      stream->instance->params.setDisabledStream(stream->index, setB != 0);
      return A_Err_NONE;
    // Accepted without any change to the parameter.
    case AEGP_DynStreamFlag_ACTIVE_EYEBALL: return A_Err_NONE;
    default: return A_Err_PARAMETER;
  }
}

// "AEGP Utility Suite" 7
A_Err startUndoGroup(const A_char* undo_nameZ) {
  if (const A_Err err = enter("AEGP_StartUndoGroup")) return err;
  // Needs a current instance on the calling thread, set through setCurrentInstance(); without one
  // no group is opened.
  if (undo_nameZ == nullptr || tCurrent == nullptr) return A_Err_PARAMETER;
  tCurrent->params.beginGroup(undo_nameZ);
  // Groups have no handle, so all of them share one fixed name in the ledger, and endUndoGroup()
  // must use the same text.
  core().ledger.take(Held::UndoGroup, "undo group");
  return A_Err_NONE;
}

A_Err endUndoGroup() {
  // An injected failure is reported, but the group is closed all the same.
  const A_Err injected = enter("AEGP_EndUndoGroup");
  // Fails when this thread has no current instance or when endGroup() returns false. The ledger
  // gets its give() in either case, and an injected error takes precedence over A_Err_GENERIC.
  if (tCurrent == nullptr || !tCurrent->params.endGroup()) {
    core().ledger.give(Held::UndoGroup, "undo group");
    return injected ? injected : A_Err_GENERIC;
  }
  core().ledger.give(Held::UndoGroup, "undo group");
  return injected;
}

// "PF Param Utils Suite" 3
PF_Err updateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP) {
  if (const A_Err err = enter("PF_UpdateParamUI")) return err;
  if (effect_ref == nullptr || defP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  EffectInstance* instance = EffectInstance::from(effect_ref);
  // Index 0 is refused here too, but with PF_Err_INVALID_INDEX, so a bad index can be told from a
  // bad definition.
  if (param_index < 1 || !instance->params.valid(param_index)) return PF_Err_INVALID_INDEX;
  // The definition must have the type the parameter already has: this call can change how a
  // parameter looks, not what kind it is.
  if (defP->param_type != instance->params.slot(param_index).def.param_type) return PF_Err_BAD_CALLBACK_PARAM;
  // The name must end within its fixed array; without a terminator, reading it as a C string would
  // run on into the fields behind it.
  if (memchr(defP->name, '\0', sizeof defP->name) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  instance->params.updateUI(param_index, *defP);
  return PF_Err_NONE;
}

// "PF ColorParamSuite" 1
PF_Err floatColorFromColorDef(PF_ProgPtr effect_ref, const PF_ParamDef* color_param_def,
                              PF_PixelFloat* floating_point_colorP) {
  if (const A_Err err = enter("PF_GetFloatingPointColorFromColorDef")) return err;
  if (effect_ref == nullptr || color_param_def == nullptr || floating_point_colorP == nullptr)
    return PF_Err_BAD_CALLBACK_PARAM;
  // The type decides which member of the union `u` is in use, so it must be checked before `u.cd`
  // is read.
  if (color_param_def->param_type != PF_Param_COLOR) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_Pixel& p = color_param_def->u.cd.value;
  // Maps 0 to 255 onto 0 to 1: 255 gives 1.0 and 128 about 0.502. The float divisor matters, as
  // integer division would turn every value below 255 into 0.
  floating_point_colorP->alpha = p.alpha / 255.0f;
  floating_point_colorP->red = p.red / 255.0f;
  floating_point_colorP->green = p.green / 255.0f;
  floating_point_colorP->blue = p.blue / 255.0f;
  return PF_Err_NONE;
}

// Like kAnsi, these tables are filled by position and must follow the member order of their
// structs.
const AEGP_PFInterfaceSuite1 kPFInterface = {getEffectLayer, getNewEffectForEffect, convertEffectToCompTime};
const AEGP_EffectSuite2 kEffect2 = {disposeEffect};
const AEGP_EffectSuite3 kEffect3 = {disposeEffect};
// Versions 7 and 9 share the same functions, so a handle obtained through one can be used and
// disposed through the other.
const AEGP_StreamSuite7 kStream7 = {getNewEffectStreamByIndex, disposeStream, setStreamValue, layerStreamValue};
const AEGP_StreamSuite9 kStream9 = {getNewEffectStreamByIndex, disposeStream, setStreamValue, layerStreamValue};
const AEGP_DynamicStreamSuite2 kDynamicStream = {setDynamicStreamFlag};
const AEGP_UtilitySuite7 kUtility = {startUndoGroup, endUndoGroup};
const PF_ParamUtilsSuite3 kParamUtils = {updateParamUI};
const PF_ColorParamSuite1 kColorParam = {floatColorFromColorDef};

}  // namespace

// The tables are constants with static storage, so their addresses hold for the whole run.
void registerUiSuites(SuiteRegistry& registry) {
  registry.add(kPFANSISuite, kPFANSISuiteVersion1, &kAnsi);
  registry.add(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &kPFInterface);
  registry.add(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &kEffect2);
  registry.add(kAEGPEffectSuite, kAEGPEffectSuiteVersion3, &kEffect3);
  registry.add(kAEGPStreamSuite, kAEGPStreamSuiteVersion7, &kStream7);
  registry.add(kAEGPStreamSuite, kAEGPStreamSuiteVersion9, &kStream9);
  registry.add(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, &kDynamicStream);
  registry.add(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &kUtility);
  registry.add(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &kParamUtils);
  registry.add(kPFColorParamSuite, kPFColorParamSuiteVersion1, &kColorParam);
}

// Gives out the same table that is registered as the ANSI suite, so calls by either route reach
// the same wrappers.
const PF_ANSICallbacks& ansiCallbacks() { return kAnsi; }

EffectInstance* currentInstance() { return tCurrent; }
// Affects the calling thread only, so it must be called on the thread that will open and close the
// undo groups. The pointer is not owned; pass null before the instance goes away.
void setCurrentInstance(EffectInstance* instance) { tCurrent = instance; }

}  // namespace pvh
