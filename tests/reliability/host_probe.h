// Test-side probes on the simulated host: the suite broker wrapped so that a test sees which
// suite was refused and can hook the plug-in's suite acquisitions, scenes built for the
// reliability tests, and frame comparisons. Header-only: the threaded and the fuzz programs
// use it too.
#pragma once
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core.h"
#include "host.h"
#include "render.h"
#include "scene.h"

namespace pv2test {

enum class Variant { Mac, Win };

inline const char* variantName(Variant v) { return v == Variant::Mac ? "Mac" : "Win"; }
inline void PrintTo(Variant v, std::ostream* os) { *os << variantName(v); }

inline pvh::HostOptions hostOptions(Variant variant, A_short apiMinor) {
  pvh::HostOptions options;
  options.pluginPath = variant == Variant::Mac ? PVHOST_DEFAULT_PLUGIN : PVHOST_DEFAULT_PLUGIN_WIN;
  options.apiMinor = apiMinor;
  return options;
}

// What the wrapped broker saw. Written under the mutex; the observer is set while no command
// runs and only read afterwards.
struct BrokerProbe {
  std::mutex mutex;
  std::string refusedSuite;  // the suite whose acquisition the armed fault refused
  std::function<void(const char* suite)> onAcquire;
  SPErr (*acquire)(const char*, A_long, const void**) = nullptr;
};

inline BrokerProbe& brokerProbe() {
  static BrokerProbe probe;
  return probe;
}

inline SPErr probeAcquire(const char* name, A_long version, const void** suite) {
  BrokerProbe& probe = brokerProbe();
  if (probe.onAcquire) probe.onAcquire(name);
  const bool firedBefore = pvh::core().faults.fired();
  const SPErr err = probe.acquire(name, version, suite);
  if (err != kSPNoError && !firedBefore && pvh::core().faults.fired()) {
    std::lock_guard<std::mutex> lock(probe.mutex);
    probe.refusedSuite = name != nullptr ? name : "(null)";
  }
  return err;
}

// Wraps the broker's AcquireSuite once per process (before any host is made).
inline void installBrokerProbe() {
  static std::once_flag once;
  std::call_once(once, [] {
    SPBasicSuite* basic = pvh::broker();
    brokerProbe().acquire = basic->AcquireSuite;
    basic->AcquireSuite = probeAcquire;
  });
}

inline std::string takeRefusedSuite() {
  BrokerProbe& probe = brokerProbe();
  std::lock_guard<std::mutex> lock(probe.mutex);
  std::string name;
  name.swap(probe.refusedSuite);
  return name;
}

// Runs the given hook after every command and then whatever hook was installed before.
inline void chainAfterCommand(pvh::Host& host, std::function<void(PF_Cmd, PF_Err)> hook) {
  std::function<void(PF_Cmd, PF_Err)> previous = host.afterCommand;
  host.afterCommand = [hook, previous](PF_Cmd cmd, PF_Err err) {
    hook(cmd, err);
    if (previous) previous(cmd, err);
  };
}

// The reliability scenes: one small composition, one text layer "T" moving to the right
// (so that motion blur has something to blur), the effect's values by position ("@N").
struct SceneSpec {
  int width = 160, height = 90;
  std::string text = "Hi";
  double size = 40;
  bool motionBlur = false;
  nlohmann::json effect = nlohmann::json::object();
};

inline nlohmann::json sceneJson(const SceneSpec& spec) {
  nlohmann::json layer = {
      {"name", "T"},
      {"type", "text"},
      {"text", spec.text},
      {"font", "DejaVuSans.ttf"},
      {"size", spec.size},
      {"color", {240, 240, 240}},
      {"motion_blur", spec.motionBlur},
      {"position", {{"keys", {{0, {40, 60}}, {1, {70, 60}}}}}},
      {"effect", spec.effect},
  };
  nlohmann::json comp = {{"width", spec.width},     {"height", spec.height},       {"fps", 30},
                         {"duration", 1.0},         {"motion_blur", spec.motionBlur}, {"shutter_angle", 180},
                         {"shutter_phase", -90},    {"background", {0, 0, 0, 0}}};
  return {{"composition", comp}, {"layers", nlohmann::json::array({layer})}};
}

inline pvh::Scene makeScene(const SceneSpec& spec) { return pvh::parseScene(sceneJson(spec), PV2_SOURCE_DIR); }

inline bool transparent(const pvh::Frame& f) {
  for (size_t i = 0; i < f.pixels8.size(); i += 4)
    if (f.pixels8[i] != 0) return false;
  for (size_t i = 0; i < f.pixels16.size(); i += 4)
    if (f.pixels16[i] != 0) return false;
  for (size_t i = 0; i < f.pixelsF.size(); i += 4)
    if (f.pixelsF[i] != 0.0f) return false;
  return true;
}

inline long opaquePixels(const pvh::Frame& f) {
  long n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (pvh::framePixel(f, x, y).a > 0.5) ++n;
  return n;
}

inline bool sameFrame(const pvh::Frame& a, const pvh::Frame& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format && a.pixels8 == b.pixels8 &&
         a.pixels16 == b.pixels16 && a.pixelsF == b.pixelsF;
}

inline bool finitePixels(const pvh::Frame& f) {
  for (float v : f.pixelsF)
    if (!std::isfinite(v)) return false;
  return true;
}

// The ledger's content and misuse in one text; empty when nothing is held or misused.
inline std::string ledgerTrouble() {
  std::string text = pvh::core().ledger.describe();
  for (const std::string& m : pvh::core().ledger.misuse()) text += m + "\n";
  return text;
}

}  // namespace pv2test
