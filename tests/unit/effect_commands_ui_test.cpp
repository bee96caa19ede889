// The parameter-UI update: which parameters it hides, shows, renames and disables, in which
// order, and what it gives back when the host fails.
#include "Commands.h"
#include "effect_commands_fake_host.h"
#include "hideStream.h"

namespace {

using Log = std::vector<std::string>;

// One visibility change is expected as three host calls: fetch the stream, set its flag, dispose
// of it. A hide of 1 hides and 0 shows, so position 82 with hide 1 adds the entries ending in
// "ByIndex 82", "Flag 82 1" and "DisposeStream 82".
void appendVisibility(Log& log, int position, int hide) {
  const std::string p = std::to_string(position);
  log.push_back("Stream7.GetNewEffectStreamByIndex " + p);
  log.push_back("DynStream2.SetDynamicStreamFlag " + p + " " + std::to_string(hide));
  log.push_back("Stream7.DisposeStream " + p);
}

class ParamsUITest : public FakeHostTest {
 protected:
  PF_Err update() { return UpdateParamsUI(&in_data, &out_data, params); }
  // at() throws for a position whose flag was never set, so a parameter the update skipped fails
  // the test instead of passing as shown.
  bool hidden(int position) const { return state.hidden.at(position); }
  // Tells a flag that was never set from one that was set to 0, which hidden() cannot do.
  bool touched(int position) const { return state.hidden.count(position) != 0; }
};

TEST_F(ParamsUITest, DefaultPanelMakesItsCallsInOrder) {
  ASSERT_EQ(update(), PF_Err_NONE);

  Log expected{"PFInterface1.GetNewEffectForEffect", "ParamUtils3.UpdateParamUI 82", "ParamUtils3.UpdateParamUI 81"};
  appendVisibility(expected, PV2_SCALE_Y, 1);
  for (int p : {PV2_EXPANSION_GROUP, PV2_ASCDESC_GROUP}) appendVisibility(expected, p, 0);
  appendVisibility(expected, PV2_NUM_SIDES, 1);
  for (int p : {PV2_ROUNDING_GROUP, PV2_TRIM_GROUP, PV2_SIDES_GROUP, PV2_BORDER_COLOR}) appendVisibility(expected, p, 0);
  // These three hidden and the next six shown is the split for gradient type 1; type 2 swaps the
  // two sets. 34 stands before 32 and 33 because the log is compared in call order.
  for (int p : {34, 32, 33}) appendVisibility(expected, p, 1);
  for (int p : {36, 37, 39, 40, 42, 43}) appendVisibility(expected, p, 0);
  for (int p : {106, 107, 108, 109, 98, 17, 18, 19, 20}) appendVisibility(expected, p, 1);
  expected.push_back("ParamUtils3.UpdateParamUI 21");
  expected.push_back("Effect2.DisposeEffect");
  // Comparing the whole log makes an extra, missing or swapped host call fail, not just a wrong
  // flag.
  EXPECT_EQ(state.log, expected);
}

TEST_F(ParamsUITest, UniformScaleOnNamesScaleAndDisablesScaleY) {
  // Cleared first, so the twirly flag found on the X update below must have been set by the update
  // itself.
  params[PV2_SCALE_X]->flags = 0;
  ASSERT_EQ(update(), PF_Err_NONE);
  const PF_ParamDef& x = state.uiUpdates.at(PV2_SCALE_X);
  const PF_ParamDef& y = state.uiUpdates.at(PV2_SCALE_Y);
  EXPECT_STREQ(x.name, "Scale");
  EXPECT_STREQ(y.name, "Scale Y");
  EXPECT_EQ(x.param_type, PF_Param_FLOAT_SLIDER);
  EXPECT_EQ(y.param_type, PF_Param_FLOAT_SLIDER);
  EXPECT_NE(y.ui_flags & PF_PUI_DISABLED, 0);
  EXPECT_EQ(x.ui_flags & PF_PUI_DISABLED, 0);
  EXPECT_NE(x.flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
  EXPECT_NE(y.flags & PF_ParamFlag_COLLAPSE_TWIRLY, 0);
  EXPECT_TRUE(hidden(PV2_SCALE_Y));
  // The host's own definitions are never handed over or changed.
  EXPECT_STREQ(params[PV2_SCALE_X]->name, "Scale X");
  EXPECT_EQ(params[PV2_SCALE_Y]->ui_flags, 0);
}

TEST_F(ParamsUITest, UniformScaleOffShowsScaleYEnabledAndNamesScaleX) {
  params[PV2_UNIFORM_SCALE]->u.bd.value = 0;
  // Starting from a disabled slider proves that the update clears the bit; a version that merely
  // left it alone would fail here.
  params[PV2_SCALE_Y]->ui_flags = PF_PUI_DISABLED;  // as the previous update left it
  ASSERT_EQ(update(), PF_Err_NONE);
  EXPECT_STREQ(state.uiUpdates.at(PV2_SCALE_X).name, "Scale X");
  EXPECT_EQ(state.uiUpdates.at(PV2_SCALE_Y).ui_flags & PF_PUI_DISABLED, 0);
  EXPECT_FALSE(hidden(PV2_SCALE_Y));
}

TEST_F(ParamsUITest, MultipliesGroupIsADisabledCollapsedCaption) {
  ASSERT_EQ(update(), PF_Err_NONE);
  const PF_ParamDef& group = state.uiUpdates.at(PV2_MULTIPLIES_GROUP);
  EXPECT_STREQ(group.name, "Multiplies Uniform Roundness");
  EXPECT_EQ(group.param_type, PF_Param_GROUP_START);
  EXPECT_NE(group.ui_flags & PF_PUI_DISABLED, 0);
  EXPECT_NE(group.flags & PF_ParamFlag_START_COLLAPSED, 0);
  EXPECT_EQ(state.uiUpdates.size(), 3u);  // 81, 82 and 21 only
}

// A position in shown must have had its flag set to 0, one in hidden to 1, and one in untouched
// must have had no flag call. Positions in none of the lists are not checked for that case.
struct VisibilityCase {
  const char* name;
  A_long mode;
  A_long gradientType;
  A_long inheritFillColor;
  std::vector<int> shown;
  std::vector<int> hidden;
  std::vector<int> untouched;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

class ParamsUIVisibility : public ParamsUITest, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(ParamsUIVisibility, FollowsModeTypeAndInheritFillColor) {
  const VisibilityCase& c = GetParam();
  params[PV2_MODE]->u.pd.value = c.mode;
  params[PV2_GRADIENT_TYPE]->u.pd.value = c.gradientType;
  params[PV2_INHERIT_FILL_COLOR]->u.bd.value = c.inheritFillColor;
  ASSERT_EQ(update(), PF_Err_NONE);
  for (int p : c.shown) EXPECT_FALSE(hidden(p)) << "position " << p << " should be shown";
  for (int p : c.hidden) EXPECT_TRUE(hidden(p)) << "position " << p << " should be hidden";
  for (int p : c.untouched) EXPECT_FALSE(touched(p)) << "position " << p << " should be left alone";
  for (int p : {17, 18, 19, 20, 98, 106, 107, 108, 109}) EXPECT_TRUE(hidden(p)) << "always hidden: " << p;
}

// Mode 1 shows 4 and 99 and hides 2, mode 2 hides all three, and mode 3 shows only 2 of them; 16,
// 56 and 68 are hidden in mode 3 alone. Position 54 follows the inherit value: 0 shows it, 1 hides
// it, and 2 matches neither, so no call is made.
INSTANTIATE_TEST_SUITE_P(
    Rules, ParamsUIVisibility,
    ::testing::Values(
        VisibilityCase{"Auto", 1, 1, 0, {4, 99, 16, 56, 68, 54, 36, 37, 39, 40, 42, 43}, {2, 34, 32, 33}, {}},
        VisibilityCase{"Square", 2, 1, 0, {16, 56, 68}, {2, 4, 99}, {}},
        VisibilityCase{"Polygon", 3, 1, 0, {2}, {4, 99, 16, 56, 68}, {}},
        VisibilityCase{"Radial", 1, 2, 0, {34, 32, 33}, {36, 37, 39, 40, 42, 43}, {}},
        VisibilityCase{"InheritFillColor", 1, 1, 1, {}, {54}, {}},
        VisibilityCase{"InheritFillColorOddValue", 1, 1, 2, {}, {}, {54}}),
    caseName<VisibilityCase>);

// Without a handle there is nothing to dispose of, so the failing call is also the last one, and
// its code 77 comes back unchanged.
TEST_F(ParamsUITest, RefusedEffectHandleChangesNothing) {
  failAt("PFInterface1.GetNewEffectForEffect", 77);
  EXPECT_EQ(update(), 77);
  EXPECT_EQ(state.log, Log{"PFInterface1.GetNewEffectForEffect"});
  EXPECT_TRUE(state.uiUpdates.empty());
  EXPECT_TRUE(state.hidden.empty());
}

// failing is a complete log entry, arguments included, so a fault can be aimed at one position of
// a call that is made many times.
struct ChainFault {
  const char* name;
  const char* failing;
  Log after;  // every host call that still follows the failing one
};
void PrintTo(const ChainFault& c, std::ostream* os) { *os << c.name; }

class ParamsUIChainFault : public ParamsUITest, public ::testing::WithParamInterface<ChainFault> {};

TEST_P(ParamsUIChainFault, SkipsLaterCallsButDisposesStreamAndEffect) {
  failAt(GetParam().failing, 99);
  EXPECT_EQ(update(), 99);
  EXPECT_EQ(logAfter(GetParam().failing), GetParam().after);
}

// Only cleanup may follow a fault. A failed flag call still disposes of its own stream, while a
// failed fetch has no stream to give back and a failed dispose is not tried again. When
// DisposeEffect itself fails, nothing follows but its code is still returned.
INSTANTIATE_TEST_SUITE_P(
    Faults, ParamsUIChainFault,
    ::testing::Values(
        ChainFault{"UpdateScaleY", "ParamUtils3.UpdateParamUI 82", {"Effect2.DisposeEffect"}},
        ChainFault{"HideScaleY", "DynStream2.SetDynamicStreamFlag 82 1", {"Stream7.DisposeStream 82", "Effect2.DisposeEffect"}},
        ChainFault{"ModeStream", "Stream7.GetNewEffectStreamByIndex 56", {"Effect2.DisposeEffect"}},
        ChainFault{"ModeFlag", "DynStream2.SetDynamicStreamFlag 99 0", {"Stream7.DisposeStream 99", "Effect2.DisposeEffect"}},
        ChainFault{"GradientDispose", "Stream7.DisposeStream 34", {"Effect2.DisposeEffect"}},
        ChainFault{"AlwaysHidden", "DynStream2.SetDynamicStreamFlag 17 1", {"Stream7.DisposeStream 17", "Effect2.DisposeEffect"}},
        ChainFault{"Caption", "ParamUtils3.UpdateParamUI 21", {"Effect2.DisposeEffect"}},
        ChainFault{"DisposeEffect", "Effect2.DisposeEffect", {}}),
    caseName<ChainFault>);

TEST_F(ParamsUITest, RaisedSuiteErrorStillDisposesStreamAndEffect) {
  // The stream is fetched before this suite is needed, so the error is raised while both a stream
  // and the effect handle are held.
  refuseSuite(kAEGPDynamicStreamSuite, 2);
  // Stays 0 if update() returns normally, which then fails the comparison with the expected code.
  int raised = 0;
  try {
    update();
  } catch (int code) {
    raised = code;
  }
  EXPECT_EQ(raised, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(logAfter("ParamUtils3.UpdateParamUI 81"),
            (Log{"Stream7.GetNewEffectStreamByIndex 82", "Stream7.DisposeStream 82", "Effect2.DisposeEffect"}));
}

TEST_F(ParamsUITest, HideStreamWithoutEffectHandleDoesNothing) {
  AEGP_SuiteHandler suites(in_data.pica_basicP);
  // hideStream takes the address of the handle; here the address is valid and the handle in it is
  // null.
  AEGP_EffectRefH none = nullptr;
  EXPECT_EQ(hideStream(&suites, PV2_SCALE_Y, &none, 1), A_Err_NONE);
  EXPECT_TRUE(state.log.empty());
}

}  // namespace
