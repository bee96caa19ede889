// Smart pre-render and smart render: the claimed rectangles, the order of the passes and the
// text composite by the switches, and what every way out gives back, the render lock included.
// The drawing passes are the real ones; the fake text has outlines for the render's own check
// and none for the passes' measurements, so each pass shows in the log as the pixel-format
// query of its destination and draws nothing.
#include <thread>

#include "AEFX_RectUtils.h"
#include "Commands.h"
#include "PV2Lock.h"
#include "effect_commands_fake_host.h"

namespace {

using Log = std::vector<std::string>;

#ifdef PV2_TEST_WINDOWS
// Expected answer for the lock test further down: false means another thread can take globalMutex
// while a render is running, true means it cannot.
constexpr bool kRenderLocks = false;
#else
constexpr bool kRenderLocks = true;
#endif

// The pointer is written only when record reports success, so an injected failure leaves the
// render's own variable untouched. With nullInput set, the checkout succeeds and still hands back
// null, which is a separate way out from an error.
PF_Err fakeCheckoutLayerPixels(PF_ProgPtr, A_long id, PF_EffectWorld** pixels) {
  EXPECT_EQ(id, 0);
  const A_Err err = record("cb.checkout_layer_pixels");
  if (err == A_Err_NONE) *pixels = fakeState->nullInput ? nullptr : &fakeState->input.world;
  return err;
}
PF_Err fakeCheckinLayerPixels(PF_ProgPtr, A_long) { return record("cb.checkin_layer_pixels"); }
// Same contract as the layer checkout, plus a hook that runs while the render is still inside its
// call. The hook runs on failure too, because it does not look at err.
PF_Err fakeCheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
  const A_Err err = record("cb.checkout_output");
  if (err == A_Err_NONE) *output = fakeState->nullOutput ? nullptr : &fakeState->output.world;
  if (fakeState->onCheckoutOutput) fakeState->onCheckoutOutput();
  return err;
}

// The probe needs its own thread: a try_lock by a thread that already owns the mutex is undefined
// for a plain mutex and succeeds for a recursive one. A lock it does get is given back at once,
// and the join makes the result ready to read.
bool lockFreeForAnotherThread() {
  bool free = false;
  std::thread([&free] {
    free = globalMutex.try_lock();
    if (free) globalMutex.unlock();
  }).join();
  return free;
}

// Fixture for SmartRender: it wires the three fake callbacks into one extra, and each test then
// changes the fake host's state before calling render(). The log that the fakes write is what most
// checks read.
class SmartRenderTest : public FakeHostTest {
 protected:
  void SetUp() override {
    FakeHostTest::SetUp();
    state.outlineCounts = {1, 0};  // the render sees text, the passes' measurements none
    callbacks = PF_SmartRenderCallbacks{fakeCheckoutLayerPixels, fakeCheckinLayerPixels, fakeCheckoutOutput};
    std::memset(&input, 0, sizeof input);
    // The extra holds the addresses of the two members, so both must stay in place for as long as
    // render() may be called.
    extra = PF_SmartRenderExtra{&input, &callbacks};
  }

  // An int raised inside the command passes straight through this helper, so tests that expect one
  // need their own catch.
  PF_Err render() { return SmartRender(&in_data, &out_data, &extra); }

  // The position is the parameter's index, the same numbering that the check-ins are logged with.
  void setSwitch(int position, bool on) { state.values[position].u.bd.value = on ? 1 : 0; }

  // What the passes and the composite did to which world, in order.
  Log composite() const {
    return logOf({"World2.GetPixelFormat", "World2.NewWorld", "World2.DisposeWorld", "utils.copy", "utils.fill",
                  "WorldTransform1.transfer_rect"});
  }

  std::vector<int> checkedIn() const {
    std::vector<int> positions;
    // The searched text is 20 characters with its trailing space, so substr(20) leaves just the
    // number: "inter.checkin_param 55" gives 55.
    for (const std::string& e : logOf({"inter.checkin_param "})) positions.push_back(std::stoi(e.substr(20)));
    return positions;
  }

  // Both ends are included. A last below first gives an empty list, which is what the checkout
  // fault at position 1 relies on: positions(1, 0).
  static std::vector<int> positions(int first, int last) {
    std::vector<int> out;
    for (int p = first; p <= last; ++p) out.push_back(p);
    return out;
  }

  PF_SmartRenderInput input;
  PF_SmartRenderCallbacks callbacks;
  PF_SmartRenderExtra extra;
};

// One row of switches and the log it must produce. The rows are filled by position, so the order
// of the five flags here must match the order of the values in the list below.
struct PassCase {
  const char* name;
  bool borderOn, solo, matte, subtract, overText;
  Log expected;
};
// GoogleTest finds this overload through the type's namespace and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class SmartRenderPasses : public SmartRenderTest, public ::testing::WithParamInterface<PassCase> {};

// The input lies at origin (5, 7), the output at (-10, -20): the text lands at (15, 27).
const char* kText = "WorldTransform1.transfer_rect input->output rect=output xfer=2 mask=none at 15,27";

// Compares the whole filtered log, so an extra, missing or reordered pass fails the case, not just
// a wrong final composite.
TEST_P(SmartRenderPasses, RunInTheirWorldsInOrder) {
  const PassCase& c = GetParam();
  setSwitch(PV2_BORDER_ON, c.borderOn);
  setSwitch(PV2_BORDER_SOLO, c.solo);
  setSwitch(PV2_MATTE_TEXT_TO_FILL, c.matte);
  setSwitch(PV2_SUBTRACT_TEXT, c.subtract);
  setSwitch(PV2_BORDER_OVER_TEXT, c.overText);
  ASSERT_EQ(render(), PF_Err_NONE);
  EXPECT_EQ(composite(), c.expected);
  // Every parameter is returned once and in ascending order whatever the switches say, including
  // those belonging to a pass that was skipped.
  EXPECT_EQ(checkedIn(), positions(1, 109));
}

// The first format query of the output belongs to the setup, as it also appears when no pass runs.
// Later queries are passes: BorderUnderText has two on world1 before the copy, while
// BorderOverText has one on world1 and one on the output after the text. With solo and matte
// together, the mask must come from a different world than the one copied to the output, hence
// world2, and the worlds are disposed in reverse order of creation.
INSTANTIATE_TEST_SUITE_P(
    Switches, SmartRenderPasses,
    ::testing::Values(
        PassCase{"FillOnly", false, false, false, false, false,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.GetPixelFormat world1", "utils.copy world1->output", kText, "World2.DisposeWorld world1"}},
        PassCase{"BorderUnderText", true, false, false, false, false,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.GetPixelFormat world1", "World2.GetPixelFormat world1", "utils.copy world1->output", kText,
                  "World2.DisposeWorld world1"}},
        PassCase{"BorderOverText", true, false, false, false, true,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.GetPixelFormat world1", "utils.copy world1->output", kText, "World2.GetPixelFormat output",
                  "World2.DisposeWorld world1"}},
        PassCase{"OverTextWithoutBorder", false, false, false, false, true,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.GetPixelFormat world1", "utils.copy world1->output", kText, "World2.DisposeWorld world1"}},
        PassCase{"SoloWithoutBorder", false, true, false, false, false,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "utils.copy world1->output", kText, "World2.DisposeWorld world1"}},
        PassCase{"SoloBorder", true, true, false, false, false,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.GetPixelFormat world1", "utils.copy world1->output", kText, "World2.DisposeWorld world1"}},
        PassCase{"MatteToShape", true, false, true, false, false,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.GetPixelFormat world1", "World2.GetPixelFormat world1", "utils.copy world1->output",
                  "WorldTransform1.transfer_rect input->output rect=input xfer=2 mask=world1 at 15,27",
                  "World2.DisposeWorld world1"}},
        PassCase{"SoloMatteUsesASecondWorld", true, true, true, false, false,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.NewWorld 80x60", "World2.GetPixelFormat world2", "World2.GetPixelFormat world1",
                  "utils.copy world1->output",
                  "WorldTransform1.transfer_rect input->output rect=input xfer=2 mask=world2 at 15,27",
                  "World2.DisposeWorld world2", "World2.DisposeWorld world1"}},
        PassCase{"SubtractText", false, false, false, true, false,
                 {"utils.fill output", "World2.GetPixelFormat output", "World2.NewWorld 80x60",
                  "World2.GetPixelFormat world1", "utils.copy world1->output",
                  "WorldTransform1.transfer_rect input->output rect=output xfer=19 mask=none at 15,27",
                  "World2.DisposeWorld world1"}}),
    caseName<PassCase>);

TEST_F(SmartRenderTest, NonTextLayerGivesATransparentFrame) {
  state.objectType = AEGP_ObjectType_AV;
  EXPECT_EQ(render(), PF_Err_NONE);
  // The fill gives the transparent frame. The format query follows it, but no shape world is made.
  EXPECT_EQ(composite(), (Log{"utils.fill output", "World2.GetPixelFormat output"}));
  EXPECT_TRUE(logOf({"TextLayer1."}).empty());
  EXPECT_EQ(checkedIn(), positions(1, 109));
}

TEST_F(SmartRenderTest, TextWithoutOutlinesGivesATransparentFrame) {
  // A single answer of zero replaces the fixture's pair, so the render's own check finds no text.
  state.outlineCounts = {0};
  EXPECT_EQ(render(), PF_Err_NONE);
  EXPECT_EQ(composite(), (Log{"utils.fill output", "World2.GetPixelFormat output"}));
  // The outlines must be disposed even when their count is zero, since they were already obtained
  // by then.
  EXPECT_EQ(logOf({"TextLayer1."}), (Log{"TextLayer1.GetNewTextOutlines", "TextLayer1.GetNumTextOutlines",
                                         "TextLayer1.DisposeTextOutlines"}));
}

// A null input still leaves an output to clear, and the parameters are taken and returned as
// usual. A null output leaves nothing to clear, so no world or copy call may appear at all.
TEST_F(SmartRenderTest, NullInputOrOutputEndsWithoutError) {
  state.nullInput = true;
  EXPECT_EQ(render(), PF_Err_NONE);
  EXPECT_EQ(composite(), Log{"utils.fill output"});
  EXPECT_EQ(checkedIn(), positions(1, 109));

  // The log keeps growing across renders, so it is emptied to let the second half see only its own
  // calls.
  state.log.clear();
  state.nullInput = false;
  state.nullOutput = true;
  EXPECT_EQ(render(), PF_Err_NONE);
  EXPECT_TRUE(composite().empty());
}

TEST_F(SmartRenderTest, FailedLayerCheckoutReturnsItsErrorAndChecksInWhatItTook) {
  // The number is arbitrary; it only has to come back unchanged. The parameters are checked out
  // after the output, so none may be requested here.
  failAt("cb.checkout_output", 31);
  EXPECT_EQ(render(), 31);
  EXPECT_TRUE(logOf({"inter.checkout_param"}).empty());
  EXPECT_TRUE(composite().empty());  // there is no output to clear
}

class SmartRenderCheckoutFault : public SmartRenderTest, public ::testing::WithParamInterface<int> {};

// The failing request is logged but takes nothing, so it must not be checked in: for k = 55 there
// are 55 requests and 54 check-ins, positions 1 to 54.
TEST_P(SmartRenderCheckoutFault, ChecksInOnlyTheEarlierPositions) {
  const int k = GetParam();
  state.failCheckoutAt = k;
  state.failErr = 58;
  EXPECT_EQ(render(), 58);
  EXPECT_EQ(logOf({"inter.checkout_param"}).size(), static_cast<size_t>(k));  // nothing after k is requested
  EXPECT_EQ(checkedIn(), positions(1, k - 1));
  // The output is cleared even though the parameters could not be read, and the render stops
  // before it asks for the pixel format.
  EXPECT_EQ(composite(), Log{"utils.fill output"});
}

// Covers the first position, where nothing is left to return, the second, one in the middle, and
// the last, where 108 are returned.
INSTANTIATE_TEST_SUITE_P(Positions, SmartRenderCheckoutFault, ::testing::Values(1, 2, 55, 109));

TEST_F(SmartRenderTest, HostErrorsAfterTheCheckoutsKeepTheFrameTransparent) {
  for (const char* failing : {"World2.GetPixelFormat output", "PFInterface1.GetEffectLayer", "Layer.GetLayerObjectType"}) {
    state.log.clear();
    // The fixture is set up once for all three rounds, so the log and the failure flag are reset
    // before each new fault.
    state.failed = false;
    failAt(failing, 64);
    EXPECT_EQ(render(), 64) << failing;
    EXPECT_TRUE(logOf({"World2.NewWorld", "utils.copy", "WorldTransform1."}).empty()) << failing;
    EXPECT_EQ(checkedIn(), positions(1, 109)) << failing;
  }
}

TEST_F(SmartRenderTest, FailedShapeWorldEndsWithTheHostsError) {
  failAt("World2.NewWorld 80x60", 4);
  EXPECT_EQ(render(), 4);
  // Without the shape world there is nothing to copy, and the text must not be drawn alone either.
  EXPECT_TRUE(logOf({"utils.copy", "WorldTransform1."}).empty());
  EXPECT_EQ(checkedIn(), positions(1, 109));
}

TEST_F(SmartRenderTest, FailedTextCompositeSkipsTheBorderOverText) {
  setSwitch(PV2_BORDER_ON, true);
  setSwitch(PV2_BORDER_OVER_TEXT, true);
  failAt(kText, 17);
  EXPECT_EQ(render(), 17);
  // The left side holds everything logged after the failed transfer, the right side only disposals
  // and check-ins. They are equal only if cleanup is all that follows; a border pass would add a
  // format query to the left side.
  EXPECT_EQ(logAfter(kText), logOf({"World2.DisposeWorld", "inter.checkin_param"}));
}

// Here the error leaves SmartRender as a thrown int rather than a return value, so the check-ins
// and the unlock have to happen during unwinding.
TEST_F(SmartRenderTest, RaisedErrorReleasesTheLockAndEverythingTaken) {
  refuseSuite(kPFWorldSuite, 2);
  // Zero stands for nothing raised, so a render that returns normally fails the check below.
  int raised = 0;
  try {
    render();
  } catch (int code) {
    raised = code;
  }
  EXPECT_EQ(raised, A_Err_MISSING_SUITE);
  EXPECT_EQ(checkedIn(), positions(1, 109));
  EXPECT_TRUE(lockFreeForAnotherThread());

  // A second render on another thread proceeds normally.
  registerSuites();
  // Starts the outline answers from the first one again, so the second render also sees text.
  state.outlineQueries = 0;
  PF_Err second = -1;
  // Where the render locks, a lock left behind would block this thread and the join with it. The
  // starting value of -1 shows that the result was really written.
  std::thread([&] { second = render(); }).join();
  EXPECT_EQ(second, PF_Err_NONE);
}

// The error comes later than in the test above, when the shape world already exists, so unwinding
// has one more thing to release. The code raised also differs from the one for the refused world
// suite.
TEST_F(SmartRenderTest, RaisedErrorInsideAPassStillDestroysTheShapeWorld) {
  refuseSuite(kAEGPMathSuite, 1);  // the pass's measurement cannot get its suite
  int raised = 0;
  try {
    render();
  } catch (int code) {
    raised = code;
  }
  EXPECT_EQ(raised, PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(logOf({"World2.NewWorld", "World2.DisposeWorld"}),
            (Log{"World2.NewWorld 80x60", "World2.DisposeWorld world1"}));
  EXPECT_EQ(checkedIn(), positions(1, 109));
  EXPECT_TRUE(lockFreeForAnotherThread());
}

TEST_F(SmartRenderTest, HoldsTheRenderLockForTheWholeCommandOnlyInTheMacDeliverable) {
  bool freeDuringRender = false;
  // The hook samples the lock in the middle of the render, at the output checkout. It captures a
  // local by reference, so it may only run within this test.
  state.onCheckoutOutput = [&] { freeDuringRender = lockFreeForAnotherThread(); };
  EXPECT_EQ(render(), PF_Err_NONE);
  EXPECT_EQ(freeDuringRender, !kRenderLocks);
  EXPECT_TRUE(lockFreeForAnotherThread());
}

class SmartPreRenderTest : public FakeHostTest {};

// The before rectangle is put into both output rectangles, and after is what both must hold when
// the command returns.
struct PreRenderCase {
  const char* name;
  PF_LRect before;
  PF_LRect after;
};
void PrintTo(const PreRenderCase& c, std::ostream* os) { *os << c.name; }

class SmartPreRenderRects : public SmartPreRenderTest, public ::testing::WithParamInterface<PreRenderCase> {};

// A copy of the request the effect passed, kept so that the test can inspect it after the call has
// returned.
PF_RenderRequest seenRequest;
// The checkout id must be 0, the same id the pixel checkout expects during the render; the two
// steps find the same layer through it.
PF_Err fakeCheckoutLayer(PF_ProgPtr, PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time,
                         A_long step, A_u_long scale, PF_CheckoutResult* result) {
  EXPECT_EQ(index, 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(time, 48);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(scale, 24u);
  seenRequest = *req;
  result->result_rect = PF_LRect{0, 0, 1, 1};  // never read by the effect
  return record("cb.checkout_layer");
}

// Each rectangle must become the union of what it held and the request. For Larger, the left is
// min(-40, -20) = -40, the top min(5, -10) = -10, the right max(100, 300) = 300 and the bottom
// max(400, 200) = 400.
TEST_P(SmartPreRenderRects, ClaimTheWholeRequest) {
  const PreRenderCase& c = GetParam();
  PF_PreRenderInput input;
  std::memset(&input, 0, sizeof input);
  input.output_request.rect = PF_LRect{-20, -10, 300, 200};
  // Alpha alone is requested so that the widening to all channels shows, while the field must pass
  // through as it is.
  input.output_request.channel_mask = PF_ChannelMask_ALPHA;
  input.output_request.field = PF_Field_UPPER;
  PF_PreRenderOutput output;
  // Starting from zero flags makes the later flag check prove that the command set them.
  std::memset(&output, 0, sizeof output);
  output.result_rect = c.before;
  output.max_result_rect = c.before;
  PF_PreRenderCallbacks cb{fakeCheckoutLayer};
  PF_PreRenderExtra extra{&input, &output, &cb};

  EXPECT_EQ(SmartPreRender(&in_data, &out_data, &extra), PF_Err_NONE);
  EXPECT_EQ(seenRequest.channel_mask, PF_ChannelMask_ARGB);
  EXPECT_EQ(seenRequest.field, PF_Field_UPPER);
  EXPECT_EQ(input.output_request.channel_mask, PF_ChannelMask_ALPHA);  // the host's request is not changed
  EXPECT_EQ(output.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
  for (const PF_LRect& r : {output.result_rect, output.max_result_rect}) {
    EXPECT_EQ(r.left, c.after.left);
    EXPECT_EQ(r.top, c.after.top);
    EXPECT_EQ(r.right, c.after.right);
    EXPECT_EQ(r.bottom, c.after.bottom);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, SmartPreRenderRects,
    ::testing::Values(PreRenderCase{"Empty", {0, 0, 0, 0}, {-20, -10, 300, 200}},
                      PreRenderCase{"Inside", {0, 0, 50, 50}, {-20, -10, 300, 200}},
                      PreRenderCase{"Larger", {-40, 5, 100, 400}, {-40, -10, 300, 400}}),
    caseName<PreRenderCase>);

// The layer's error is returned, yet both rectangles must already cover the request. They start at
// zero, so the 3 and the 4 can only come from it.
TEST_F(SmartPreRenderTest, FailedCheckoutStillClaimsTheRequest) {
  failAt("cb.checkout_layer", 25);
  PF_PreRenderInput input;
  std::memset(&input, 0, sizeof input);
  input.output_request.rect = PF_LRect{1, 2, 3, 4};
  PF_PreRenderOutput output;
  std::memset(&output, 0, sizeof output);
  PF_PreRenderCallbacks cb{fakeCheckoutLayer};
  PF_PreRenderExtra extra{&input, &output, &cb};
  EXPECT_EQ(SmartPreRender(&in_data, &out_data, &extra), 25);
  EXPECT_EQ(output.result_rect.right, 3);
  EXPECT_EQ(output.max_result_rect.bottom, 4);
}

}  // namespace
