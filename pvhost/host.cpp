/*
 * Drives an effect plug-in through its entry point the way a host application does. Construction
 * fills the suite registry, loads the module, has it register itself, then sends GLOBAL_SETUP and
 * PARAMS_SETUP, and a failure at a step ends it with HostError. From then on commands pass through
 * send, which the helpers here reach by way of sendSimple. Opening a scene gives each layer that
 * has an effect its own instance with its own parameter store. Changed values, whether set by the
 * user, by the plug-in's reply or by undo, are followed by UPDATE_PARAMS_UI.
 */
#include "host.h"

#include <cmath>
#include <cstring>

#include "core.h"
#include "effect_values.h"
#include "imaging.h"
#include "module_loader.h"
#include "scene.h"
#include "suites_layer.h"
#include "suites_ui.h"
#include "suites_world.h"

namespace pvh {

namespace {

// Rounds to the nearest 1/65536: 0.5 becomes 32768 and 1.0 becomes 65536. The value must fit 16
// signed integer bits.
PF_Fixed toFixed(double v) { return static_cast<PF_Fixed>(std::lround(v * 65536.0)); }

// Building a std::string from a null pointer is undefined, so null becomes an empty string.
std::string text(const A_u_char* z) { return z != nullptr ? reinterpret_cast<const char*>(z) : ""; }

// The module calls this from inside its registration entry; inPtr is the Registration that
// registerModule passed in. The strings are copied, so the module's buffers need not outlive the
// call. A fault injected at enter returns before anything is recorded.
PF_Err recordRegistration(PF_PluginDataPtr inPtr, const A_u_char* inNameZ, const A_u_char* inMatchNameZ,
                          const A_u_char* inCategoryZ, const A_u_char* inEntryPointNameZ, A_long inType,
                          A_long inAEVersionMajor, A_long inAEVersionMinor, A_long inReservedInfo) {
  if (const A_Err err = enter("PF_PluginDataCB")) return err;
  if (inPtr == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  Registration& r = *static_cast<Registration*>(inPtr);
  if (r.called) return PF_Err_BAD_CALLBACK_PARAM;  // one effect per module
  r.called = true;
  r.name = text(inNameZ);
  r.matchName = text(inMatchNameZ);
  r.category = text(inCategoryZ);
  r.entryPoint = text(inEntryPointNameZ);
  r.kind = inType;
  r.apiMajor = inAEVersionMajor;
  r.apiMinor = inAEVersionMinor;
  r.reserved = inReservedInfo;
  return PF_Err_NONE;
}

void registerAllSuites() {
  SuiteRegistry& suites = core().suites;
  registerUiSuites(suites);
  registerLayerSuites(suites);
  registerWorldSuites(suites);
}

std::string errorText(PF_Err err) { return std::to_string(err); }

// Commands whose handlers get the parameter array.
bool takesParams(PF_Cmd cmd) {
  // Selectors not listed get a null array from send. PARAMS_SETUP is among them, as its parameters
  // are still being added.
  return cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI || cmd == PF_Cmd_RENDER ||
         cmd == PF_Cmd_FRAME_SETUP || cmd == PF_Cmd_FRAME_SETDOWN || cmd == PF_Cmd_SEQUENCE_SETUP ||
         cmd == PF_Cmd_SEQUENCE_RESETUP || cmd == PF_Cmd_EVENT;
}

AEGP_StreamVal2 streamValueOf(const ParamSlot& slot, const ParamValue& v) {
  AEGP_StreamVal2 out;
  std::memset(&out, 0, sizeof out);
  if (slot.def.param_type == PF_Param_COLOR) {
    // Stored colours run from 0 to 255 and stream colours from 0 to 1, so 51 becomes 0.2. Other
    // kinds keep their units in one_d.
    out.color.alpha = v.a / 255.0;
    out.color.red = v.r / 255.0;
    out.color.green = v.g / 255.0;
    out.color.blue = v.b / 255.0;
  } else {
    out.one_d = v.x;
  }
  return out;
}

}  // namespace

A_u_long timeScaleFor(double fps) {
  // 23.976 fps gives 2397.6, rounded to 2398 ticks per second. Rates that round below 1 yield 1,
  // so the scale is never zero.
  const double scale = std::round(fps * kTicksPerFrame);
  return scale >= 1 ? static_cast<A_u_long>(scale) : 1u;
}

TimeContext timeAt(const Composition& comp, const Layer& layer, double compSeconds) {
  TimeContext t;
  t.timeScale = timeScaleFor(comp.fps);
  t.timeStep = kTicksPerFrame;
  // At 30 fps, half a second into the layer is tick 1500, frame 15. Rounding keeps a frame time
  // such as 1/30 s on tick 100, where truncation could drop it to 99.
  t.currentTime = static_cast<A_long>(std::lround(layer.layerSeconds(compSeconds) * t.timeScale));
  return t;
}

Host::Host(HostOptions options) : options_(std::move(options)) {
  // Must come before registerModule, which hands the module a broker it can use at once to ask for
  // suites.
  registerAllSuites();
  fillImagingCallbacks(&utils_);
  utils_.ansi = ansiCallbacks();
  try {
    module_ = std::make_unique<Module>(options_.pluginPath);
  } catch (const std::exception& e) {
    throw HostError(e.what());
  }
  registerModule();
  // This instance has no layer; it holds the default definitions and carries the commands that
  // belong to no layer.
  definitions_.host = this;
  globalSetup();
  const PF_Err err = paramsSetup(definitions_);
  if (err != PF_Err_NONE) throw HostError("the plug-in failed PARAMS_SETUP with error " + errorText(err));
}

Host::~Host() {
  // Instances hold raw pointers to layers the scene owns, so they go before it.
  instances_.clear();
  scene_.reset();
  // The module is told before it goes; nobody's hooks run any more.
  afterCommand = nullptr;
  // The module, the callbacks and definitions_ are members, so they are still alive here and are
  // destroyed only after this body ends.
  if (entry_ != nullptr) sendSimple(definitions_, PF_Cmd_GLOBAL_SETDOWN, nullptr);
}

void Host::registerModule() {
  const PF_Err err = module_->pluginDataEntry()(&registration_, recordRegistration, broker(), "pvhost", "1.0");
  if (err != PF_Err_NONE) throw HostError("the plug-in's registration failed with error " + errorText(err));
  // A module can return success without ever calling recordRegistration, which leaves the entry
  // point name empty.
  if (!registration_.called) throw HostError("the plug-in did not register an effect");
  entry_ = module_->effectEntry(registration_.entryPoint);
  if (entry_ == nullptr)
    throw HostError("plug-in " + options_.pluginPath + " exports no entry point \"" + registration_.entryPoint + "\"");
}

void Host::globalSetup() {
  PF_OutData out{};
  const PF_Err err = sendSimple(definitions_, PF_Cmd_GLOBAL_SETUP, nullptr, &out);
  if (err != PF_Err_NONE) throw HostError("the plug-in failed GLOBAL_SETUP with error " + errorText(err));
  version_ = out.my_version;
  outFlags_ = out.out_flags;
  outFlags2_ = out.out_flags2;
}

PF_Err Host::paramsSetup(EffectInstance& instance) {
  instance.params.clear();
  // Position 0 is the input layer, which the host adds itself; the plug-in's own parameters start
  // at 1.
  PF_ParamDef layer;
  std::memset(&layer, 0, sizeof layer);
  layer.param_type = PF_Param_LAYER;
  instance.params.add(layer);
  instance.acceptingParams = true;
  PF_OutData out{};
  const PF_Err err = sendSimple(instance, PF_Cmd_PARAMS_SETUP, nullptr, &out);
  // Closed before the result is checked, so a failed setup does not leave the instance open to
  // further parameters.
  instance.acceptingParams = false;
  if (err != PF_Err_NONE) return err;
  // The reported count includes the input layer: a plug-in that adds three parameters must report
  // 4. The message subtracts 1 to speak of the plug-in's own.
  if (out.num_params != instance.params.count())
    throw HostError("the plug-in reported num_params " + std::to_string(out.num_params) + " but added " +
                    std::to_string(instance.params.count() - 1) + " parameters after the input layer");
  return PF_Err_NONE;
}

Scene& Host::scene() {
  if (!scene_) throw HostError("no scene is open");
  return *scene_;
}

// Works on locals and replaces the members only at the end, so a throw leaves the scene that was
// open before, with its instances, in place.
void Host::openScene(Scene scene) {
  // The scene moves to the heap first because instances keep pointers into it; handing over the
  // unique_ptr later does not change its address.
  auto opened = std::make_unique<Scene>(std::move(scene));
  std::vector<std::unique_ptr<EffectInstance>> made;
  for (const std::unique_ptr<Layer>& layer : opened->composition.layers) {
    if (!layer->hasEffect()) continue;
    const std::string where = "layer \"" + layer->name + "\": ";
    if (layer->type == Layer::Null) throw HostError(where + "a null layer cannot carry the effect");
    auto instance = std::make_unique<EffectInstance>();
    instance->layer = layer.get();
    instance->host = this;
    const PF_Err err = paramsSetup(*instance);
    if (err != PF_Err_NONE) throw HostError(where + "the plug-in failed PARAMS_SETUP with error " + errorText(err));
    try {
      pvh::applyEffectValues(instance->params, layer->effect);
    } catch (const EffectValueError& e) {
      throw HostError(where + e.what());
    }
    made.push_back(std::move(instance));
  }
  // A separate pass, so a wrong value on the last layer is reported before the plug-in is asked to
  // update the panel of the first.
  for (const std::unique_ptr<EffectInstance>& instance : made) {
    const PF_Err err = updateParamsUI(*instance);
    if (err != PF_Err_NONE)
      throw HostError("layer \"" + instance->layer->name + "\": the plug-in failed UPDATE_PARAMS_UI with error " +
                      errorText(err));
  }
  // Old instances are released before the old scene, whose layers they point to.
  instances_ = std::move(made);
  scene_ = std::move(opened);
}

// Returns the first match in layer order when several layers share the name.
EffectInstance* Host::instance(const std::string& layerName) {
  for (const std::unique_ptr<EffectInstance>& instance : instances_)
    if (instance->layer != nullptr && instance->layer->name == layerName) return instance.get();
  return nullptr;
}

// The pointers are borrowed and last until the next successful openScene or the end of the host.
std::vector<EffectInstance*> Host::instances() {
  std::vector<EffectInstance*> all;
  for (const std::unique_ptr<EffectInstance>& instance : instances_) all.push_back(instance.get());
  return all;
}

PF_InData Host::makeInData(EffectInstance& instance, const TimeContext& time) {
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  in.inter = interactCallbacks();
  in.utils = &utils_;
  in.effect_ref = instance.ref();
  in.quality = PF_Quality_HI;
  in.version.major = options_.apiMajor;
  in.version.minor = options_.apiMinor;
  in.appl_id = options_.applId;
  in.num_params = instance.params.count();
  in.current_time = time.currentTime;
  in.time_step = time.timeStep;
  in.local_time_step = time.timeStep;
  in.time_scale = time.timeScale;
  in.field = PF_Field_FRAME;
  in.downsample_x = time.dsx;
  in.downsample_y = time.dsy;
  in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  in.pica_basicP = broker();
  // An instance without a layer falls back on the open scene's composition. With neither, the
  // duration, shutter and size fields stay zero.
  const Composition* comp = instance.layer != nullptr ? instance.layer->comp : nullptr;
  if (comp == nullptr && scene_) comp = &scene_->composition;
  if (comp != nullptr) {
    in.total_time = static_cast<A_long>(std::lround(comp->duration * time.timeScale));
    // The shutter is passed as a fraction of a turn: 180 degrees gives 0.5, or 32768 in fixed
    // point.
    in.shutter_angle = toFixed(comp->shutterAngle / 360.0);
    in.shutter_phase = toFixed(comp->shutterPhase / 360.0);
    const double sx = time.dsx.den != 0 ? static_cast<double>(time.dsx.num) / time.dsx.den : 1.0;
    const double sy = time.dsy.den != 0 ? static_cast<double>(time.dsy.num) / time.dsy.den : 1.0;
    // Rounds up so a partial pixel still counts: a width of 1921 at half resolution gives 961.
    in.width = static_cast<A_long>(std::ceil(comp->width * sx));
    in.height = static_cast<A_long>(std::ceil(comp->height * sy));
    in.extent_hint = PF_Rect{0, 0, in.width, in.height};
  }
  return in;
}

PF_Err Host::send(EffectInstance& instance, PF_Cmd cmd, PF_InData& in, PF_OutData& out, PF_LayerDef* output,
                  void* extra) {
  {
    // Held only to enter, not while the plug-in runs, so commands can overlap on several threads
    // but none starts during an afterCommand hook.
    std::lock_guard<std::mutex> gate(commandGate_);
    ++inFlight_;
  }
  std::vector<PF_ParamDef> defs;
  std::vector<PF_ParamDef*> list;
  if (takesParams(cmd)) {
    defs.reserve(static_cast<size_t>(instance.params.count()));
    for (PF_ParamIndex i = 0; i < instance.params.count(); ++i)
      defs.push_back(instance.params.valueAt(i, in.current_time, in.time_scale));
    // Pointers are taken only once defs is complete, because growth of the vector would invalidate
    // them. They point to copies that end with this command.
    for (PF_ParamDef& def : defs) list.push_back(&def);
    list.push_back(nullptr);
  }
  // Saved and restored so that a command sent from within another gives the outer one its instance
  // back.
  EffectInstance* previous = currentInstance();
  setCurrentInstance(&instance);
  const PF_Err err = entry_(cmd, &in, &out, list.empty() ? nullptr : list.data(), output, extra);
  setCurrentInstance(previous);
  // An undo group left open ends with the command; the ledger keeps the record of it.
  if (previous != &instance) instance.params.closeGroups();
  // The hook runs with the gate held and the count not yet lowered. It must not send a command
  // itself: send would lock the same non-recursive mutex again.
  std::lock_guard<std::mutex> gate(commandGate_);
  if (afterCommand) afterCommand(cmd, err);
  --inFlight_;
  return err;
}

// Without a layer and composition the defaults apply: time 0 at 3000 ticks per second.
TimeContext Host::commandTime(const EffectInstance& instance) const {
  if (instance.layer != nullptr && instance.layer->comp != nullptr)
    return timeAt(*instance.layer->comp, *instance.layer, currentSeconds_);
  return TimeContext();
}

PF_Err Host::sendSimple(EffectInstance& instance, PF_Cmd cmd, void* extra, PF_OutData* outP) {
  PF_InData in = makeInData(instance, commandTime(instance));
  PF_OutData local{};
  PF_OutData& out = outP != nullptr ? *outP : local;
  // Cleared for a caller's structure as well, so no earlier message or flag can pass for this
  // command's answer.
  std::memset(&out, 0, sizeof out);
  const PF_Err err = send(instance, cmd, in, out, nullptr, extra);
  // Ends the text even if the plug-in filled the whole buffer, before it is read as a C string.
  out.return_msg[PF_MAX_EFFECT_MSG_LEN] = '\0';
  lastMessage_ = out.return_msg;
  return err;
}

PF_Err Host::about(std::string* textOut) {
  PF_OutData out{};
  const PF_Err err = sendSimple(definitions_, PF_Cmd_ABOUT, nullptr, &out);
  if (textOut != nullptr) *textOut = out.return_msg;
  return err;
}

PF_Err Host::updateParamsUI(EffectInstance& instance) { return sendSimple(instance, PF_Cmd_UPDATE_PARAMS_UI, nullptr); }

PF_Err Host::userChanged(EffectInstance& instance, PF_ParamIndex index, std::string* undoName) {
  if (undoName != nullptr) undoName->clear();
  // Index 0, the input layer, is refused along with positions outside the store.
  if (index < 1 || !instance.params.valid(index)) return PF_Err_INVALID_INDEX;
  if ((instance.params.slot(index).def.flags & PF_ParamFlag_SUPERVISE) == 0) return PF_Err_NONE;
  // Both counters are read before the command, so growth afterwards shows whether it added an undo
  // step or changed a value.
  const size_t stepsBefore = instance.params.undoSteps().size();
  const long changesBefore = instance.params.changeCount();
  PF_UserChangedParamExtra extra{index};
  PF_Err err = sendSimple(instance, PF_Cmd_USER_CHANGED_PARAM, &extra);
  if (undoName != nullptr && instance.params.undoSteps().size() > stepsBefore)
    *undoName = instance.params.undoSteps().back().name;
  if (instance.params.changeCount() != changesBefore) {
    // The UI update also passes through sendSimple and overwrites lastMessage_, so the button's
    // own message is kept and put back. The first error likewise wins over a later one.
    const std::string message = lastMessage_;
    const PF_Err uiErr = updateParamsUI(instance);
    if (err == PF_Err_NONE) err = uiErr;
    if (!message.empty()) lastMessage_ = message;
  }
  return err;
}

bool Host::undo(EffectInstance& instance) {
  if (!instance.params.undo()) return false;
  // Its result is dropped: the return value tells only whether a step was undone.
  updateParamsUI(instance);
  return true;
}

PF_Err Host::changeValue(EffectInstance& instance, PF_ParamIndex index, const ParamValue& value) {
  if (!instance.params.hasValue(index)) return PF_Err_INVALID_INDEX;
  const ParamSlot& slot = instance.params.slot(index);
  // The group makes the change one undo step. It closes before the plug-in is told, so what the
  // plug-in changes in reply is not part of the user's step.
  instance.params.beginGroup("Change " + (slot.addedName.empty() ? instance.params.pathOf(index) : slot.addedName));
  instance.params.setValue(index, streamValueOf(slot, value));
  instance.params.endGroup();
  PF_Err err = PF_Err_NONE;
  if ((slot.def.flags & PF_ParamFlag_SUPERVISE) != 0) {
    PF_UserChangedParamExtra extra{index};
    err = sendSimple(instance, PF_Cmd_USER_CHANGED_PARAM, &extra);
  }
  // Sent even when the plug-in's handler failed, because the value has been set by then; the
  // handler's error is the one returned.
  const PF_Err uiErr = updateParamsUI(instance);
  return err != PF_Err_NONE ? err : uiErr;
}

}  // namespace pvh
