// Every host call of a frame failed in turn: the frame reports an error or renders, the plug-in
// holds nothing afterwards, and the next frame renders exactly as if nothing had happened.
#include <string>
#include <vector>

#include "render_fixture.h"

namespace {

using nlohmann::json;

class FrameFaults : public RenderTest, public ::testing::WithParamInterface<pvh::FaultKind> {};

TEST_P(FrameFaults, AnyFailedCallLeavesNothingHeldAndTheNextFrameRenders) {
  json effect = {{"Uniform Expansion", 10}, {"Color", {255, 0, 0}}, {"Border/Enable", true},
                 {"Border/Place Border over Text", true}, {"Matting/Matte Text to Fill", true}};
  json layer = textLayer(effect);
  layer["motion_blur"] = true;
  layer["position"] = {{"keys", {{0, {40, 130}}, {1, {90, 130}}}}};
  json doc = comp(300, 180, json::array({layer}));
  doc["composition"]["motion_blur"] = true;
  open(doc);
  pvh::core().faults.resetCount();
  pvh::core().faults.setLogging(true);
  const pvh::Frame baseline = render(0.5);
  const std::vector<std::string> names = pvh::core().faults.log();
  pvh::core().faults.setLogging(false);
  const long calls = pvh::core().faults.calls();
  ASSERT_GT(calls, 10);
  for (long n = 1; n <= calls; ++n) {
    // A check-in the host refuses keeps the parameter checked out: nothing the plug-in can fix.
    if (names.at(static_cast<size_t>(n - 1)) == "checkin_param") continue;
    pvh::FaultPlan plan;
    plan.failAt = n;
    plan.kind = GetParam();
    pvh::core().faults.resetCount();
    pvh::core().faults.arm(plan);
    PF_Err err = 0;
    render(0.5, 8, 1, &err);
    pvh::core().faults.disarm();
    ASSERT_TRUE(pvh::core().ledger.empty()) << "after failing call " << n << ":\n" << pvh::core().ledger.describe();
    const pvh::Frame after = render(0.5);
    ASSERT_EQ(after.pixels8, baseline.pixels8) << "the frame after failing call " << n << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FrameFaults,
                         ::testing::Values(pvh::FaultKind::ErrorCode, pvh::FaultKind::RefuseSuite,
                                           pvh::FaultKind::Allocation));

}  // namespace
