// The fixture for tests that drive a plug-in module through the simulated host.
//
// HostTest builds a Host for the macOS or the Windows module, opens scenes given as JSON
// text, and fails the test when the plug-in still holds anything after a command (suites,
// worlds, handles, streams, effect handles, checked-out parameters, open undo groups...) or
// gave back something it did not hold.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "host.h"
#include "scene.h"

namespace pvtest {

enum class Variant { Mac, Windows };

std::string pluginPath(Variant variant);
const char* variantName(Variant variant);

// A scene with one text layer "Text" ("Hello" in DejaVu Sans, 60 px at 100, 120 in a 400x200
// composition) whose effect object is effectJson.
std::string textScene(const std::string& effectJson = "{}");
pvh::Scene sceneFromJson(const std::string& json);

// The host call number (1-based, as FaultPlan::failAt counts) of the occurrence-th call named
// call in a call log; 0 when it is not there.
long callNumber(const std::vector<std::string>& log, const std::string& call, int occurrence = 1);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds (or rebuilds) the host; checks the ledger after its setup commands.
  pvh::Host& makeHost(Variant variant = Variant::Mac, pvh::HostOptions options = pvh::HostOptions());
  pvh::Host& host();
  // Opens a scene from JSON text (makes a macOS host first when there is none).
  void openScene(const std::string& json);
  // The instance on the named layer, or the first one.
  pvh::EffectInstance& instance(const std::string& layerName = "");

  // The value at position index at layer time seconds, in control units.
  pvh::ParamValue value(PF_ParamIndex index, double seconds = 0);
  double number(PF_ParamIndex index, double seconds = 0) { return value(index, seconds).x; }

  // Fails the test when anything is held or a release was misused.
  void expectLedgerClean(const std::string& when);

  // Set false in a test that leaves the ledger dirty on purpose.
  bool checkLedger = true;

 private:
  std::unique_ptr<pvh::Host> host_;
  size_t misuseSeen_ = 0;
};

// The same tests for both modules: TEST_P(...) with INSTANTIATE_TEST_SUITE_P(Variants, Suite,
// pvtest::bothVariants(), pvtest::variantParamName).
class HostVariantTest : public HostTest, public ::testing::WithParamInterface<Variant> {
 protected:
  pvh::Host& makeVariantHost(pvh::HostOptions options = pvh::HostOptions()) { return makeHost(GetParam(), options); }
  void openVariantScene(const std::string& json) {
    makeVariantHost();
    openScene(json);
  }
};

inline auto bothVariants() { return ::testing::Values(Variant::Mac, Variant::Windows); }
std::string variantParamName(const ::testing::TestParamInfo<Variant>& info);

}  // namespace pvtest
