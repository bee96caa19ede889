/*
 * Keeps one simulated host per test and turns what the ledger reports into test failures. SetUp
 * and TearDown both reset the fault plan and ledger in pvh::core(), which outlive a single test.
 * openScene, instance and value go through host(), which calls makeHost on first use. makeHost
 * also installs the hook that runs expectLedgerClean between commands, and misuseSeen_ carries
 * over from one check to the next what has been reported.
 */
#include "host_test.h"

#include <nlohmann/json.hpp>

namespace pvtest {

std::string pluginPath(Variant variant) {
  return variant == Variant::Mac ? PVHOST_DEFAULT_PLUGIN : PVHOST_DEFAULT_PLUGIN_WIN;
}

const char* variantName(Variant variant) { return variant == Variant::Mac ? "Mac" : "Windows"; }

std::string variantParamName(const ::testing::TestParamInfo<Variant>& info) { return variantName(info.param); }

std::string textScene(const std::string& effectJson) {
  return R"({"composition": {"width": 400, "height": 200, "fps": 30, "duration": 2},
             "layers": [{"name": "Text", "type": "text", "text": "Hello", "font": "DejaVuSans.ttf",
                         "size": 60, "color": [255, 255, 255], "position": [100, 120],
                         "effect": )" +
         effectJson + "}]}";
}

pvh::Scene sceneFromJson(const std::string& json) {
  return pvh::parseScene(nlohmann::json::parse(json), PVHOST_FONT_DIR);
}

// With the log a, b, a, asking for occurrence 2 of a stops at index 2 and returns 3.
long callNumber(const std::vector<std::string>& log, const std::string& call, int occurrence) {
  int seen = 0;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i] == call && ++seen == occurrence) return static_cast<long>(i) + 1;
  return 0;
}

void HostTest::SetUp() {
  pvh::core().faults.disarm();
  pvh::core().faults.setLogging(false);
  pvh::core().ledger.clear();
  misuseSeen_ = 0;
}

void HostTest::TearDown() {
  // The ledger is judged while the host still exists; the clear below drops whatever destroying it
  // leaves behind.
  if (checkLedger) expectLedgerClean("at the end of the test");
  host_.reset();
  pvh::core().faults.disarm();
  pvh::core().faults.setLogging(false);
  pvh::core().ledger.clear();
}

void HostTest::expectLedgerClean(const std::string& when) {
  pvh::Ledger& ledger = pvh::core().ledger;
  if (!ledger.empty()) ADD_FAILURE() << "the plug-in still holds, " << when << ":\n" << ledger.describe();
  const std::vector<std::string> misuse = ledger.misuse();
  // Misuse entries pile up in the ledger, so reporting starts after those already seen.
  for (size_t i = misuseSeen_; i < misuse.size(); ++i) ADD_FAILURE() << "ledger misuse " << when << ": " << misuse[i];
  misuseSeen_ = misuse.size();
}

pvh::Host& HostTest::makeHost(Variant variant, pvh::HostOptions options) {
  // The old host goes first; assigning directly would build the new one while the old still lives.
  host_.reset();
  // A path other than the default is kept, whatever the variant.
  if (options.pluginPath == PVHOST_DEFAULT_PLUGIN) options.pluginPath = pluginPath(variant);
  host_ = std::make_unique<pvh::Host>(options);
  if (checkLedger) expectLedgerClean("after global and parameter setup");
  host_->afterCommand = [this](PF_Cmd cmd, PF_Err) {
    // With several commands at once (threaded renders) only the last one out can judge.
    if (checkLedger && host_ && host_->commandsInFlight() == 1)
      expectLedgerClean("after command " + std::to_string(cmd));
  };
  return *host_;
}

pvh::Host& HostTest::host() {
  if (!host_) makeHost();
  return *host_;
}

void HostTest::openScene(const std::string& json) { host().openScene(sceneFromJson(json)); }

pvh::EffectInstance& HostTest::instance(const std::string& layerName) {
  pvh::EffectInstance* found = nullptr;
  if (layerName.empty()) {
    const std::vector<pvh::EffectInstance*> all = host().instances();
    if (!all.empty()) found = all.front();
  } else {
    found = host().instance(layerName);
  }
  if (found == nullptr) throw std::runtime_error("no effect instance on layer \"" + layerName + "\"");
  return *found;
}

// Reads the first instance, whichever layer it is on.
pvh::ParamValue HostTest::value(PF_ParamIndex index, double seconds) { return instance().params.rawAt(index, seconds); }

}  // namespace pvtest
