// The buttons: the values each action writes, its undo group, the two write patterns, and what
// is given back when the host fails or a suite is missing.
#include "Commands.h"
#include "effect_commands_fake_host.h"

namespace {

using Log = std::vector<std::string>;

// One expected parameter write. The value is compared with one_d, so for colour writes it is just
// a filler.
struct Write {
  int position;
  double value;
};

// Each opens, sets and disposes one stream before it opens the next. FixedSet opens the whole
// group of streams first and then sets and disposes them one by one, so a refused stream means
// that nothing has been written yet.
enum class Pattern { Each, FixedSet };

// The stream and undo calls that an action makes when nothing fails.
Log expectedWrites(const std::string& undoName, Pattern pattern, const std::vector<Write>& writes) {
  // For positions 5 and 6, Each gives stream 5, set 5, dispose 5, stream 6, set 6, dispose 6,
  // while FixedSet gives stream 5, stream 6, set 5, dispose 5, set 6, dispose 6. Both stand
  // between the start and the end of the undo group.
  Log log{"Utility7.StartUndoGroup " + undoName};
  auto stream = [](const Write& w) { return "Stream9.GetNewEffectStreamByIndex " + std::to_string(w.position); };
  auto set = [](const Write& w) { return "Stream9.SetStreamValue " + std::to_string(w.position); };
  auto dispose = [](const Write& w) { return "Stream9.DisposeStream " + std::to_string(w.position); };
  if (pattern == Pattern::Each) {
    for (const Write& w : writes) log.insert(log.end(), {stream(w), set(w), dispose(w)});
  } else {
    for (const Write& w : writes) log.push_back(stream(w));
    for (const Write& w : writes) log.insert(log.end(), {set(w), dispose(w)});
  }
  log.push_back("Utility7.EndUndoGroup");
  return log;
}

class ButtonsTest : public FakeHostTest {
 protected:
  // Calls the command directly with the fixture's data. An error code comes back as the result,
  // while a raised int passes through to the test.
  PF_Err press(PF_ParamIndex position) {
    PF_UserChangedParamExtra extra{position};
    return UserChangedParam(&in_data, &out_data, params, &extra);
  }
  // The first prefix is cut short but still matches the GetNewEffectStreamByIndex entries.
  // Everything from stream suite 7 is let in, so a write through that version would break the
  // comparison. Stream9.GetLayerStreamValue is left out because it reads the layer and writes
  // nothing.
  Log streamAndUndoCalls() const {
    return logOf({"Stream9.GetNewEffectStream", "Stream9.SetStreamValue", "Stream9.DisposeStream", "Stream7.",
                  "Utility7."});
  }
};

struct ActionCase {
  const char* name;
  PF_ParamIndex button;
  const char* undoName;
  Pattern pattern;
  std::vector<Write> writes;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class ButtonActions : public ButtonsTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ButtonActions, WriteTheirValuesAsOneUndoStep) {
  const ActionCase& c = GetParam();
  ASSERT_EQ(press(c.button), PF_Err_NONE);
  // The log holds positions but no values, so this checks the order of calls and the loop below
  // checks what was written.
  EXPECT_EQ(streamAndUndoCalls(), expectedWrites(c.undoName, c.pattern, c.writes));
  ASSERT_EQ(state.written.size(), c.writes.size());
  for (size_t i = 0; i < c.writes.size(); ++i) {
    EXPECT_EQ(state.written[i].first, c.writes[i].position);
    EXPECT_EQ(state.written[i].second.one_d, c.writes[i].value) << "position " << c.writes[i].position;
  }
  EXPECT_EQ(state.undoGroups, std::vector<std::string>{c.undoName});
  // The effect handle must enclose the whole action: taken before the undo group starts and given
  // back after it ends.
  EXPECT_EQ(state.log.front(), "PFInterface1.GetNewEffectForEffect");
  EXPECT_EQ(state.log.back(), "Effect3.DisposeEffect");
}

// Gaps in the positions are part of the expectation. The gradient presets step over 38, the end
// colour, and ResetTransforms steps over 83 and 88, which fillDefaultParams makes a group start
// and a group end.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonActions,
    ::testing::Values(
        ActionCase{"ResetExpansion", PV2_RESET_EXPANSION, "Reset Individual Expansion", Pattern::Each,
                   {{5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
        ActionCase{"ResetRoundness", PV2_RESET_ROUNDNESS, "Reset Individual Roundness", Pattern::Each,
                   {{23, 100}, {24, 100}, {25, 100}, {26, 100}}},
        ActionCase{"Horizontal", PV2_PRESET_HORIZONTAL, "Gradient Horizontal", Pattern::FixedSet,
                   {{36, 0}, {37, 50}, {39, 100}, {40, 50}}},
        ActionCase{"Vertical", PV2_PRESET_VERTICAL, "Gradient Vertical", Pattern::FixedSet,
                   {{36, 50}, {37, 0}, {39, 50}, {40, 100}}},
        // All four are on already: the undo step is still made.
        ActionCase{"ResetPerSide", PV2_RESET_SIDES, "Reset Per Side", Pattern::Each,
                   {{69, 1}, {70, 1}, {71, 1}, {72, 1}}},
        ActionCase{"ResetTransforms", PV2_RESET_TRANSFORMS, "Reset Transform Controls", Pattern::Each,
                   {{77, 0}, {78, 0}, {79, 0}, {80, 1}, {81, 100}, {82, 100}, {84, 0}, {85, 0}, {86, 0}, {87, 0},
                    {89, 2}, {90, 2}}}),
    caseName<ActionCase>);

TEST_F(ButtonsTest, SwapColorsWritesEachColourIntoTheOtherWithAlphaOne) {
  // PF_Pixel lists alpha first, so this is alpha 128, red 255, green 10, blue 128. The two alphas
  // differ, yet both must be written as 1.
  params[PV2_START_COLOR]->u.cd.value = PF_Pixel{128, 255, 10, 128};
  params[PV2_END_COLOR]->u.cd.value = PF_Pixel{7, 0, 51, 255};
  ASSERT_EQ(press(PV2_SWAP_COLORS), PF_Err_NONE);
  // The end colour is written before the start colour. The zeros are not compared, since
  // expectedWrites uses the positions alone.
  EXPECT_EQ(streamAndUndoCalls(), expectedWrites("Swap Colors", Pattern::FixedSet, {{38, 0}, {35, 0}}));
  ASSERT_EQ(state.written.size(), 2u);
  const AEGP_ColorVal toEnd = state.written[0].second.color;
  const AEGP_ColorVal toStart = state.written[1].second.color;
  EXPECT_EQ(state.written[0].first, PV2_END_COLOR);
  EXPECT_DOUBLE_EQ(toEnd.alpha, 1.0);
  EXPECT_DOUBLE_EQ(toEnd.red, 1.0);
  // The factor is 1/255, so a channel of 10 becomes about 0.0392; the 51 of the other colour
  // becomes 0.2 below.
  EXPECT_DOUBLE_EQ(toEnd.green, 10 * 0.00392156862745098);
  EXPECT_DOUBLE_EQ(toEnd.blue, 128 * 0.00392156862745098);
  EXPECT_EQ(state.written[1].first, PV2_START_COLOR);
  EXPECT_DOUBLE_EQ(toStart.alpha, 1.0);
  EXPECT_DOUBLE_EQ(toStart.red, 0.0);
  EXPECT_DOUBLE_EQ(toStart.green, 0.2);
  EXPECT_DOUBLE_EQ(toStart.blue, 1.0);
}

TEST_F(ButtonsTest, ParametersWithoutActionOnlyTakeAndGiveBackTheEffect) {
  for (PF_ParamIndex position : {PV2_MODE, PV2_GRADIENT_TYPE, PV2_CREATE_LAYER}) {
    state.log.clear();
    EXPECT_EQ(press(position), PF_Err_NONE);
    EXPECT_EQ(state.log, (Log{"PFInterface1.GetNewEffectForEffect", "Effect3.DisposeEffect"})) << position;
  }
  EXPECT_TRUE(state.undoGroups.empty());
  // With no action to run, the failed dispose is the sole error and must become the result. The
  // fake counts the handle as returned even then, so TearDown still passes.
  failAt("Effect3.DisposeEffect", 41);
  EXPECT_EQ(press(PV2_MODE), 41);
}

TEST_F(ButtonsTest, RefusedEffectHandleWritesNothing) {
  failAt("PFInterface1.GetNewEffectForEffect", 66);
  EXPECT_EQ(press(PV2_RESET_SIDES), 66);
  // A refused handle was never held, so a dispose call here would be wrong.
  EXPECT_EQ(state.log, Log{"PFInterface1.GetNewEffectForEffect"});
  EXPECT_TRUE(state.written.empty());
}

// One failing host call and what must still happen: written lists the positions whose values were
// accepted before the action stopped.
struct WriteFault {
  const char* name;
  PF_ParamIndex button;
  const char* failing;
  std::vector<int> written;
  Log after;  // every host call that still follows the failing one
};
void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.name; }

class ButtonWriteFaults : public ButtonsTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(ButtonWriteFaults, StopWritingButGiveEverythingBack) {
  const WriteFault& c = GetParam();
  // The text must equal a log entry in full, including its position or undo name.
  failAt(c.failing, 93);
  EXPECT_EQ(press(c.button), 93);
  std::vector<int> written;
  for (const auto& w : state.written) written.push_back(w.first);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(logAfter(c.failing), c.after);
}

// What was obtained decides what is returned. When setting 37 fails in the fixed set, 36 is
// already disposed, so 37, 39 and 40 remain. When stream 39 is refused, 36 and 37 are held and
// nothing is written. A group that failed to start is not ended, and a failing dispose of 70 comes
// after its value went in.
INSTANTIATE_TEST_SUITE_P(
    Faults, ButtonWriteFaults,
    ::testing::Values(
        WriteFault{"EachSetValue", PV2_RESET_TRANSFORMS, "Stream9.SetStreamValue 79", {77, 78},
                   {"Stream9.DisposeStream 79", "Utility7.EndUndoGroup", "Effect3.DisposeEffect"}},
        WriteFault{"EachStream", PV2_RESET_EXPANSION, "Stream9.GetNewEffectStreamByIndex 7", {5, 6},
                   {"Utility7.EndUndoGroup", "Effect3.DisposeEffect"}},
        WriteFault{"EachDispose", PV2_RESET_SIDES, "Stream9.DisposeStream 70", {69, 70},
                   {"Utility7.EndUndoGroup", "Effect3.DisposeEffect"}},
        WriteFault{"StartUndoGroup", PV2_RESET_ROUNDNESS, "Utility7.StartUndoGroup Reset Individual Roundness", {},
                   {"Effect3.DisposeEffect"}},
        WriteFault{"EndUndoGroup", PV2_RESET_ROUNDNESS, "Utility7.EndUndoGroup", {23, 24, 25, 26},
                   {"Effect3.DisposeEffect"}},
        WriteFault{"FixedSetValue", PV2_PRESET_HORIZONTAL, "Stream9.SetStreamValue 37", {36},
                   {"Stream9.DisposeStream 37", "Stream9.DisposeStream 39", "Stream9.DisposeStream 40",
                    "Utility7.EndUndoGroup", "Effect3.DisposeEffect"}},
        WriteFault{"FixedSetStream", PV2_PRESET_VERTICAL, "Stream9.GetNewEffectStreamByIndex 39", {},
                   {"Stream9.DisposeStream 36", "Stream9.DisposeStream 37", "Utility7.EndUndoGroup",
                    "Effect3.DisposeEffect"}}),
    caseName<WriteFault>);

TEST_F(ButtonsTest, RaisedSuiteErrorStillEndsTheGroupAndDisposesTheEffect) {
  // Version 7 stays registered, so the log below also shows that the action does not fall back to
  // it.
  refuseSuite(kAEGPStreamSuite, 9);
  int raised = 0;
  // The missing suite surfaces as a thrown int instead of a return value, so the cleanup has to
  // work during unwinding too.
  try {
    press(PV2_RESET_SIDES);
  } catch (int code) {
    raised = code;
  }
  EXPECT_EQ(raised, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(state.log, (Log{"PFInterface1.GetNewEffectForEffect", "Utility7.StartUndoGroup Reset Per Side",
                            "Utility7.EndUndoGroup", "Effect3.DisposeEffect"}));
}

struct VerticesCase {
  const char* name;
  A_short apiMinor;
  double refScale;  // a factor from the current measurement, a percentage from the legacy one
};
void PrintTo(const VerticesCase& c, std::ostream* os) { *os << c.name; }

class UpdateVertices : public ButtonsTest, public ::testing::WithParamInterface<VerticesCase> {
 protected:
  // The base SetUp runs first because it prepares the state that is changed here.
  void SetUp() override {
    ButtonsTest::SetUp();
    // One outline from y 150 to 230 under a layer positioned at y 200, scaled 150 % by 200 %.
    state.outlineCounts = {1};
    state.outlineVertices = {PF_PathVertex{10, 150, 0, 0, 0, 0}, PF_PathVertex{60, 150, 0, 0, 0, 0},
                             PF_PathVertex{60, 230, 0, 0, 0, 0}, PF_PathVertex{10, 230, 0, 0, 0, 0}};
    state.layerPosition = A_FloatPoint3{30, 200, 0};
    // The same scale in two forms, factors here and percentages on the next line, one for each way
    // of measuring. X and y differ, so a mix-up of the axes would show in the result.
    state.layerScale = A_FloatPoint3{1.5, 2.0, 1};
    state.legacyScalePercent = A_FloatPoint3{150, 200, 100};
  }
};

TEST_P(UpdateVertices, StoresTheMeasuredExtentsAndScale) {
  // The minor version selects the measurement: 28 yields the factor 2.0 and 14 the percentage 200.
  in_data.version.minor = GetParam().apiMinor;
  ASSERT_EQ(params[PV2_ASCDESC_ON]->u.bd.value, 0);  // stored even while the option is off
  ASSERT_EQ(press(PV2_UPDATE_VERTICES), PF_Err_NONE);
  EXPECT_EQ(streamAndUndoCalls(),
            expectedWrites("Update Descenders", Pattern::FixedSet, {{102, 0}, {103, 0}, {104, 0}}));
  ASSERT_EQ(state.written.size(), 3u);
  // The outline's lower edge relative to the layer is 230 - 200 = 30, and its upper edge is 150 -
  // 200 = -50. Neither is divided by the scale.
  EXPECT_DOUBLE_EQ(state.written[0].second.one_d, 30.0);
  EXPECT_DOUBLE_EQ(state.written[1].second.one_d, -50.0);
  EXPECT_DOUBLE_EQ(state.written[2].second.one_d, GetParam().refScale);
}

INSTANTIATE_TEST_SUITE_P(Variants, UpdateVertices,
                         ::testing::Values(VerticesCase{"Current", 28, 2.0}, VerticesCase{"Legacy", 14, 200.0}),
                         caseName<VerticesCase>);

TEST_F(ButtonsTest, UpdateVerticesWithAFailedMeasurementWritesNothing) {
  failAt("PFInterface1.GetEffectLayer", 21);
  EXPECT_EQ(press(PV2_UPDATE_VERTICES), 21);
  // Measuring comes before the undo group, so a failure there leaves no empty undo step behind.
  EXPECT_TRUE(streamAndUndoCalls().empty());
  EXPECT_TRUE(state.written.empty());
  EXPECT_EQ(state.log.back(), "Effect3.DisposeEffect");
}

}  // namespace
