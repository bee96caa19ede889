// The simulated host: loads the plug-in module, registers it, answers its suites and sends it
// commands for the effect instances of an open scene.
//
// Time: a layer's time is the composition's time minus the layer's in-point, in ticks of
// time_scale = round(fps x 100) per second, one frame being time_step = 100 ticks.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "effect_instance.h"

namespace pvh {

struct Scene;
struct Composition;
struct Layer;
class Module;

// One clear line for the user: the plug-in cannot be loaded, a command failed at setup, a
// scene's effect values are wrong...
struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct HostOptions {
  std::string pluginPath = PVHOST_DEFAULT_PLUGIN;
  A_long applId = PF_ApplId_AfterEffects;
  A_short apiMajor = 13, apiMinor = 28;  // "13.14": a host of the legacy measurement
};

// What the plug-in handed to the registration callback.
struct Registration {
  bool called = false;
  std::string name, matchName, category, entryPoint;
  A_long kind = 0, apiMajor = 0, apiMinor = 0, reserved = 0;
};

struct TimeContext {
  A_long currentTime = 0;
  A_long timeStep = 100;
  A_u_long timeScale = 3000;
  PF_RationalScale dsx{1, 1}, dsy{1, 1};
};

constexpr A_long kTicksPerFrame = 100;
A_u_long timeScaleFor(double fps);
TimeContext timeAt(const Composition& comp, const Layer& layer, double compSeconds);

class Host {
 public:
  // Loads the module, calls its registration, sends GLOBAL_SETUP and collects the parameter
  // definitions with one PARAMS_SETUP. Throws HostError with one line on failure.
  explicit Host(HostOptions options = HostOptions());
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const HostOptions& options() const { return options_; }
  const Registration& registration() const { return registration_; }
  A_u_long version() const { return version_; }
  PF_OutFlags outFlags() const { return outFlags_; }
  PF_OutFlags2 outFlags2() const { return outFlags2_; }
  // The definitions as the plug-in added them (values at their defaults).
  const ParamStore& definitions() const { return definitions_.params; }

  // Takes the scene, runs PARAMS_SETUP for every text or solid layer with an "effect" object,
  // applies its values, then sends UPDATE_PARAMS_UI. Throws HostError (nothing kept) when an
  // effect value is wrong or a command fails.
  void openScene(Scene scene);
  bool hasScene() const { return scene_ != nullptr; }
  Scene& scene();

  EffectInstance* instance(const std::string& layerName);  // nullptr when none
  std::vector<EffectInstance*> instances();

  PF_InData makeInData(EffectInstance& instance, const TimeContext& time);
  // Sends one command. Commands that take the parameter array get it built at in_data's time.
  // Runs afterCommand when the command has returned.
  PF_Err send(EffectInstance& instance, PF_Cmd cmd, PF_InData& in, PF_OutData& out, PF_LayerDef* output,
              void* extra);

  PF_Err about(std::string* text);
  PF_Err updateParamsUI(EffectInstance& instance);
  // Sends USER_CHANGED_PARAM for a supervised parameter (a button press), then the UI update
  // when any value changed. undoName receives the name of the undo group the command made
  // (empty when none).
  PF_Err userChanged(EffectInstance& instance, PF_ParamIndex index, std::string* undoName);
  // Undoes the instance's newest undo step and sends the UI update; false when there is none.
  bool undo(EffectInstance& instance);
  // The user sets a value in the panel: one undo step named "Change <name>", the user-changed
  // command when the parameter is supervised, then the UI update. Values in control units.
  PF_Err changeValue(EffectInstance& instance, PF_ParamIndex index, const ParamValue& value);

  // The composition time at which the interactive commands (UI update, user-changed) are sent.
  void setCurrentTime(double compSeconds) { currentSeconds_ = compSeconds; }
  double currentTime() const { return currentSeconds_; }
  TimeContext commandTime(const EffectInstance& instance) const;

  // Called after every command with its selector and result, while no other command can
  // start; commandsInFlight() then still counts the returning command.
  std::function<void(PF_Cmd, PF_Err)> afterCommand;
  // Commands being sent right now (from any thread), the one returning included.
  int commandsInFlight() const { return inFlight_.load(); }

  // The message the plug-in left in return_msg by the last command sent through the helpers.
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  void registerModule();
  void globalSetup();
  PF_Err paramsSetup(EffectInstance& instance);
  PF_Err sendSimple(EffectInstance& instance, PF_Cmd cmd, void* extra, PF_OutData* out = nullptr);

  HostOptions options_;
  std::unique_ptr<Module> module_;
  PF_Err (*entry_)(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*) = nullptr;
  Registration registration_;
  A_u_long version_ = 0;
  PF_OutFlags outFlags_ = 0;
  PF_OutFlags2 outFlags2_ = 0;
  EffectInstance definitions_;
  std::unique_ptr<Scene> scene_;
  std::vector<std::unique_ptr<EffectInstance>> instances_;
  std::atomic<int> inFlight_{0};
  // Commands start and the after-command hook runs under this gate, so a hook that sees only
  // its own command in flight sees a ledger no other command is changing.
  std::mutex commandGate_;
  std::string lastMessage_;
  PF_UtilCallbacks utils_{};
  double currentSeconds_ = 0;
};

}  // namespace pvh
