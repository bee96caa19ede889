// The Effect Controls panel as the plug-in's UI update leaves it, through the host's streams,
// dynamic stream flags and PF_UpdateParamUI.
#include <gtest/gtest.h>

#include "host_test.h"
#include "panel.h"

namespace {

// The helpers read the instance's parameter store directly, so a check sees the state that the
// latest panel update left. Each test runs once for every variant listed at the end of the file.
class UiPanel : public pvtest::HostVariantTest {
 protected:
  bool shown(PF_ParamIndex i) { return pvh::shownInPanel(instance().params, i); }
  std::string name(PF_ParamIndex i) { return instance().params.slot(i).def.name; }
  bool disabled(PF_ParamIndex i) { return (instance().params.slot(i).def.ui_flags & PF_PUI_DISABLED) != 0; }
  void expectShown(std::initializer_list<PF_ParamIndex> positions, bool want) {
    // The position and path go into the message, since the line number alone would not tell which
    // entry of the list failed.
    for (PF_ParamIndex i : positions) EXPECT_EQ(shown(i), want) << "@" << i << " " << instance().params.pathOf(i);
  }
};

TEST_P(UiPanel, DefaultsShowTheAutoBoxWithLinearGradientAndUniformScale) {
  openVariantScene(pvtest::textScene());
  expectShown({4, 5, 11, 99, 100, 101, 16, 23, 27, 56, 68, 73, 54, 36, 37, 39, 40, 42, 43, 81}, true);
  expectShown({2, 82, 34, 32, 33, 17, 18, 19, 20, 98, 106, 107, 108, 109, 102, 103, 104}, false);
  EXPECT_EQ(name(81), "Scale");
  EXPECT_EQ(name(82), "Scale Y");
  EXPECT_TRUE(disabled(82));
  // Hidden and disabled are separate states. @21 is shown but disabled and its name serves as a
  // line of explanation, while @82 is both hidden and disabled.
  EXPECT_TRUE(disabled(21));
  EXPECT_TRUE(shown(21));
  EXPECT_EQ(name(21), "Multiplies Uniform Roundness");
}

TEST_P(UiPanel, PolygonShowsSidesAndHidesTheBoxGroups) {
  openVariantScene(pvtest::textScene(R"({"Mode": "Polygon"})"));
  expectShown({2}, true);
  expectShown({4, 99, 16, 56, 68, 5, 57, 69, 73}, false);
}

TEST_P(UiPanel, SquareHidesExpansionAndExtentsButKeepsRoundingTrimAndSides) {
  openVariantScene(pvtest::textScene(R"({"Mode": 2})"));
  expectShown({2, 4, 99}, false);
  expectShown({16, 56, 68}, true);
}

TEST_P(UiPanel, UniformScaleRenamesAndDisablesTheScaleSliders) {
  openVariantScene(pvtest::textScene());
  // changeValue alone must bring the panel up to date; no updateParamsUI call follows it.
  ASSERT_EQ(host().changeValue(instance(), 80, pvh::ParamValue{0}), PF_Err_NONE);
  EXPECT_EQ(name(81), "Scale X");
  EXPECT_TRUE(shown(82));
  EXPECT_FALSE(disabled(82));
  // Switching back shows that the update also undoes the new name and shows or hides controls both
  // ways, not only from the default state.
  ASSERT_EQ(host().changeValue(instance(), 80, pvh::ParamValue{1}), PF_Err_NONE);
  EXPECT_EQ(name(81), "Scale");
  EXPECT_FALSE(shown(82));
  EXPECT_TRUE(disabled(82));
}

TEST_P(UiPanel, RadialSwapsTheGradientControlsAndInheritHidesTheBorderColor) {
  openVariantScene(pvtest::textScene(R"({"Gradient/Type": "Radial", "Inherit Fill Color": true})"));
  expectShown({32, 33, 34}, true);
  expectShown({36, 37, 39, 40, 42, 43, 54}, false);
  ASSERT_EQ(host().changeValue(instance(), 31, pvh::ParamValue{1}), PF_Err_NONE);  // back to Linear
  expectShown({32, 33, 34}, false);
  // @54 is missing from this list because Inherit Fill Color is still on and keeps the border
  // colour hidden.
  expectShown({36, 37, 39, 40, 42, 43}, true);
}

TEST_P(UiPanel, EveryUpdateHidesTheNeverShownControlsAgain) {
  openVariantScene(pvtest::textScene());
  pvh::ParamStore& params = instance().params;
  // Opening the scene has already hidden these controls, so they are shown by force first.
  // Otherwise the check would pass even if the later update did nothing.
  for (PF_ParamIndex i : {17, 18, 19, 20, 98, 106, 107, 108, 109}) params.setHidden(i, false);
  ASSERT_EQ(host().updateParamsUI(instance()), PF_Err_NONE);
  expectShown({17, 18, 19, 20, 98, 106, 107, 108, 109}, false);
}

TEST_P(UiPanel, ARefusedEffectHandleChangesNothingInThePanel) {
  openVariantScene(pvtest::textScene(R"({"Mode": "Polygon", "Uniform Scale": false})"));
  pvh::ParamStore& params = instance().params;
  // Undo what the open did, so that a working update would show.
  params.setHidden(2, false);
  params.setHidden(82, true);
  // A trial run with logging on finds the number of the call that is to fail, so the test does not
  // depend on a fixed count.
  pvh::core().faults.setLogging(true);
  ASSERT_EQ(host().updateParamsUI(instance()), PF_Err_NONE);
  const long call = pvtest::callNumber(pvh::core().faults.log(), "AEGP_GetNewEffectForEffect");
  // A positive number means the call was found in the log; without it there would be nothing to
  // aim the fault at.
  ASSERT_GT(call, 0);
  pvh::core().faults.setLogging(false);
  // With Polygon and separate scales a working update shows both controls. Hiding them first makes
  // any change by the failing update visible.
  params.setHidden(2, true);
  params.setHidden(82, true);
  const std::string scaleName = name(81);
  pvh::FaultPlan plan;
  // The number points at the same call only if the second update makes its calls in the same order
  // as the trial run.
  plan.failAt = call;
  pvh::core().faults.arm(plan);
  // The injected code must come back to the caller unchanged, not be swallowed by the update.
  EXPECT_EQ(host().updateParamsUI(instance()), plan.code);
  pvh::core().faults.disarm();
  EXPECT_FALSE(shown(2));
  EXPECT_FALSE(shown(82));
  EXPECT_EQ(name(81), scaleName);
}

TEST_P(UiPanel, PanelTextListsShownControlsWithCurrentNamesAndMarksTheRest) {
  openVariantScene(pvtest::textScene(R"({"Uniform Expansion": 12.5})"));
  // The last argument chooses between the shown controls only and all of them; in the full listing
  // the hidden ones carry a mark and their @ position.
  const std::string text = pvh::panelText(instance().params, 0, false);
  EXPECT_NE(text.find("  Uniform Expansion: 12.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Scale: 100.0%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Presets: [Horizontal]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Multiplies Uniform Roundness  (disabled)"), std::string::npos) << text;
  // The absence of these two names means something only because the full listing below does
  // contain them.
  EXPECT_EQ(text.find("Number of Sides"), std::string::npos) << text;
  EXPECT_EQ(text.find("Offset Down"), std::string::npos) << text;
  const std::string all = pvh::panelText(instance().params, 0, true);
  EXPECT_NE(all.find("Number of Sides: 3  (hidden)  @2"), std::string::npos) << all;
  EXPECT_NE(all.find("Offset Down: 0.0  (hidden)  @102"), std::string::npos) << all;
}

// TEST_P bodies need this line to get their parameter values; the name function makes the variant
// readable in the test names.
INSTANTIATE_TEST_SUITE_P(Variants, UiPanel, pvtest::bothVariants(), pvtest::variantParamName);

}  // namespace
