// Button presses through the host: the user-changed command, stream writes in one undo group,
// and one undo restoring every value of the group.
#include <gtest/gtest.h>

#include <map>

#include "host_test.h"

namespace {

// The size of expected is also compared with the number of writes in the undo step, so a row has
// to list each parameter its button writes, exactly once.
struct ButtonCase {
  const char* label;
  PF_ParamIndex button;
  const char* undoName;
  const char* sceneValues;                   // away from what the button writes
  std::map<PF_ParamIndex, double> expected;  // scalar values after the press
};

// The scene values must differ from the expected ones, or a button that writes nothing could still
// pass the value checks. The Horizontal row can use an empty scene because the default line is
// already the vertical one, from (50, 0) to (50, 100); the Vertical row has to move the line away
// first.
const ButtonCase kCases[] = {
    {"ResetExpansion", 11, "Reset Individual Expansion",
     R"({"Individual Expansion/Width": 5, "Height": 6, "Individual Expansion/Left": 7,
         "Individual Expansion/Right": 8, "Individual Expansion/Top": 9, "Individual Expansion/Bottom": 10})",
     {{5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
    {"ResetRoundness", 27, "Reset Individual Roundness", R"({"@23": 10, "@24": 20, "@25": 30, "@26": 40})",
     {{23, 100}, {24, 100}, {25, 100}, {26, 100}}},
    {"Horizontal", 42, "Gradient Horizontal", "{}", {{36, 0}, {37, 50}, {39, 100}, {40, 50}}},
    {"Vertical", 43, "Gradient Vertical", R"({"@36": 1, "@37": 2, "End Position X": 3, "End Position Y": 4})",
     {{36, 50}, {37, 0}, {39, 50}, {40, 100}}},
    {"ResetPerSide", 73, "Reset Per Side",
     R"({"Individual Sides/Left": false, "Individual Sides/Right": false, "Individual Sides/Top": false,
         "Individual Sides/Bottom": false})",
     {{69, 1}, {70, 1}, {71, 1}, {72, 1}}},
    {"ResetTransforms", 91, "Reset Transform Controls",
     R"({"Transform/Offset X": 1, "Transform/Offset Y": 2, "Rotation": 30, "Uniform Scale": false, "Scale X": 50,
         "Scale Y": 60, "Skew X": 5, "Skew Y": 6, "Skew/Offset X": 7, "Skew/Offset Y": 8, "Anchor X": "Left",
         "Anchor Y": "Bottom"})",
     {{77, 0}, {78, 0}, {79, 0}, {80, 1}, {81, 100}, {82, 100}, {84, 0}, {85, 0}, {86, 0}, {87, 0}, {89, 2}, {90, 2}}},
};

class Buttons : public pvtest::HostTest, public ::testing::WithParamInterface<std::tuple<pvtest::Variant, ButtonCase>> {
};

TEST_P(Buttons, PressWritesItsValuesInOneUndoStepAndOneUndoRestoresThemAll) {
  const auto& [variant, c] = GetParam();
  makeHost(variant);
  openScene(pvtest::textScene(c.sceneValues));
  pvh::EffectInstance& fx = instance();
  std::map<PF_ParamIndex, pvh::ParamValue> before;
  // Read after the scene is open, so the undo is held against the scene's own values and not
  // against the defaults; for ResetExpansion that is 5 to 10, not 0.
  for (const auto& [index, want] : c.expected) before[index] = value(index);

  std::string undoName;
  ASSERT_EQ(host().userChanged(fx, c.button, &undoName), PF_Err_NONE);
  EXPECT_EQ(undoName, c.undoName);
  ASSERT_EQ(fx.params.undoSteps().size(), 1u);
  // Catches a button that writes a further parameter or writes one twice, which the value checks
  // below would not notice.
  EXPECT_EQ(fx.params.undoSteps()[0].writes.size(), c.expected.size());
  for (const auto& [index, want] : c.expected) EXPECT_DOUBLE_EQ(number(index), want) << "@" << index;

  // Undo takes the step off the list as well as restoring the values, which is why the list must
  // be empty at the end.
  ASSERT_TRUE(host().undo(fx));
  for (const auto& [index, was] : before) EXPECT_DOUBLE_EQ(number(index), was.x) << "@" << index;
  EXPECT_TRUE(fx.params.undoSteps().empty());
}

INSTANTIATE_TEST_SUITE_P(Variants, Buttons, ::testing::Combine(pvtest::bothVariants(), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<pvtest::Variant, ButtonCase>>& param) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores, so a label in kCases can't hold spaces and can't be used
                           // twice.
                           return std::string(pvtest::variantName(std::get<0>(param.param))) +
                                  std::get<1>(param.param).label;
                         });

class ButtonSequences : public pvtest::HostVariantTest {
 protected:
  // Presses through the same host call as the table test and hands back the undo name, which stays
  // empty when the button opens no undo step. A press that returns an error is recorded as a
  // failure, but the test goes on.
  std::string press(PF_ParamIndex button) {
    std::string undoName;
    EXPECT_EQ(host().userChanged(instance(), button, &undoName), PF_Err_NONE);
    return undoName;
  }
};

TEST_P(ButtonSequences, ResetPerSideMakesAnUndoStepEvenWhenNothingChanges) {
  openVariantScene(pvtest::textScene());
  EXPECT_EQ(press(73), "Reset Per Side");
  EXPECT_EQ(instance().params.undoSteps().size(), 1u);
  // The sides were at 1 before the press, so the step consists of writes that change nothing, and
  // the host must keep it all the same.
  for (PF_ParamIndex i : {69, 70, 71, 72}) EXPECT_DOUBLE_EQ(number(i), 1);
}

TEST_P(ButtonSequences, SwapColorsTwiceRestoresBothColoursWithFullAlpha) {
  // Only the end colour has an alpha, 128. The swap moves red, green and blue but writes alpha as
  // 255, so after two presses End Color has its colour back with alpha 255, not 128.
  openVariantScene(pvtest::textScene(R"({"Start Color": [10, 20, 30], "End Color": [200, 100, 50, 128]})"));
  EXPECT_EQ(press(41), "Swap Colors");
  EXPECT_DOUBLE_EQ(value(35).r, 200);
  EXPECT_DOUBLE_EQ(value(35).b, 50);
  EXPECT_DOUBLE_EQ(value(35).a, 255);
  EXPECT_DOUBLE_EQ(value(38).g, 20);
  press(41);
  EXPECT_DOUBLE_EQ(value(35).r, 10);
  EXPECT_DOUBLE_EQ(value(35).g, 20);
  EXPECT_DOUBLE_EQ(value(35).b, 30);
  EXPECT_DOUBLE_EQ(value(38).r, 200);
  EXPECT_DOUBLE_EQ(value(38).a, 255);
  EXPECT_EQ(instance().params.undoSteps().size(), 2u);
}

TEST_P(ButtonSequences, HorizontalThenVerticalGivesTheDefaultLineBack) {
  openVariantScene(pvtest::textScene());
  press(42);
  EXPECT_DOUBLE_EQ(number(36), 0);
  EXPECT_DOUBLE_EQ(number(40), 50);
  press(43);
  EXPECT_DOUBLE_EQ(number(36), 50);
  EXPECT_DOUBLE_EQ(number(37), 0);
  EXPECT_DOUBLE_EQ(number(39), 50);
  EXPECT_DOUBLE_EQ(number(40), 100);
  // Each press is a step of its own, so a single undo takes back Vertical alone and leaves
  // Horizontal's line from (0, 50) to (100, 50).
  host().undo(instance());
  EXPECT_DOUBLE_EQ(number(36), 0);  // back to Horizontal's line
  EXPECT_DOUBLE_EQ(number(37), 50);
}

TEST_P(ButtonSequences, PopupsAndCreateLayerWriteNothing) {
  openVariantScene(pvtest::textScene());
  // These presses must succeed, since press() expects no error, and still give neither an undo
  // name nor a step.
  EXPECT_EQ(press(98), "");
  EXPECT_EQ(press(1), "");
  EXPECT_EQ(press(31), "");
  EXPECT_TRUE(instance().params.undoSteps().empty());
}

TEST_P(ButtonSequences, UpdateVerticesWritesTheMeasuredExtentsWithEnableOff) {
  openVariantScene(pvtest::textScene(R"({"Ascenders/Descenders/Enable": false})"));
  EXPECT_EQ(press(101), "Update Descenders");
  ASSERT_EQ(instance().params.undoSteps().size(), 1u);
  const auto& writes = instance().params.undoSteps()[0].writes;
  // Stops here if the count is wrong, because the next lines index the writes directly. Their
  // order is part of the check, too.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].index, 102);
  EXPECT_EQ(writes[1].index, 103);
  EXPECT_EQ(writes[2].index, 104);
  // One of the two may rightly be zero, so the test fails only if both are.
  EXPECT_TRUE(number(102) != 0 || number(103) != 0);
  EXPECT_NE(number(104), 0);
}

TEST_P(ButtonSequences, ARefusedEffectHandleWritesNothing) {
  openVariantScene(pvtest::textScene(R"({"Individual Expansion/Width": 5})"));
  // The number of the call to refuse is learned from a logged press that succeeds. The second
  // press must therefore make the same calls in the same order, which is why the first is undone
  // before the fault is armed.
  pvh::core().faults.setLogging(true);
  press(11);
  const long call = pvtest::callNumber(pvh::core().faults.log(), "AEGP_GetNewEffectForEffect");
  pvh::core().faults.setLogging(false);
  // Without a call number there is nothing to refuse, and the rest of the test would prove
  // nothing.
  ASSERT_GT(call, 0);
  host().undo(instance());
  pvh::FaultPlan plan;
  plan.failAt = call;
  pvh::core().faults.arm(plan);
  std::string undoName;
  EXPECT_EQ(host().userChanged(instance(), 11, &undoName), plan.code);
  pvh::core().faults.disarm();
  EXPECT_EQ(undoName, "");
  EXPECT_DOUBLE_EQ(number(5), 5);
  // The logged press left a step, but the undo above removed it, so an empty list here speaks for
  // the refused press alone.
  EXPECT_TRUE(instance().params.undoSteps().empty());
}

TEST_P(ButtonSequences, AFailedWriteMidwayKeepsTheEarlierWritesInTheStepAndHoldsNothing) {
  openVariantScene(pvtest::textScene(R"({"@23": 10, "@24": 20, "@25": 30, "@26": 40})"));
  pvh::core().faults.setLogging(true);
  press(27);
  // Picks the third stream write. The button writes @23, @24, @25 and @26 in that order, so two
  // values reach 100 and @25 keeps its 30.
  const long call = pvtest::callNumber(pvh::core().faults.log(), "AEGP_SetStreamValue", 3);
  pvh::core().faults.setLogging(false);
  ASSERT_GT(call, 0);
  host().undo(instance());
  pvh::FaultPlan plan;
  plan.failAt = call;
  pvh::core().faults.arm(plan);
  std::string undoName;
  EXPECT_EQ(host().userChanged(instance(), 27, &undoName), plan.code);
  pvh::core().faults.disarm();
  // The error is returned, yet the group was already named and is still closed into a step, so the
  // user can take back the half-done press.
  EXPECT_EQ(undoName, "Reset Individual Roundness");
  EXPECT_DOUBLE_EQ(number(23), 100);
  EXPECT_DOUBLE_EQ(number(24), 100);
  EXPECT_DOUBLE_EQ(number(25), 30);
  host().undo(instance());
  EXPECT_DOUBLE_EQ(number(23), 10);
  EXPECT_DOUBLE_EQ(number(24), 20);
}

INSTANTIATE_TEST_SUITE_P(Variants, ButtonSequences, pvtest::bothVariants(), pvtest::variantParamName);

}  // namespace
