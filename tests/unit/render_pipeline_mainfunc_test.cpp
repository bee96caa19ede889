// One drawing pass: measure, draw into a cairo surface, copy into a temporary world, place it.
#include <cmath>

#include "MainFunc.h"
#include "pixelCopy.h"
#include "render_pipeline_fakes.h"

namespace {

// The fixture holds one parameter record and one 200 by 100 destination, and run() hands both to
// MainFunc for a fill or a border pass. The fake host supplies the text outlines and records each
// placement in transforms, so the tests read sizes, matrices, transfer modes and pixels from those
// records, not from dest. The default outline is a box from (10, 20) to (50, 40), which measures
// 40 by 20.
class RenderPipelineMainFunc : public pipelineHostTest {
 protected:
  void SetUp() override {
    pipelineHostTest::SetUp();
    params = pipelineDefaultParams();
    params.fillColor = {1.0f, 1.0f, 1.0f, 0.0f};  // alpha, red, green, blue: yellow
    pipelineFake().outlines = pipelineBoxOutline(10, 20, 50, 40);
    useDest(PF_PixelFormat_ARGB32);
  }
  // The fixture owns the destination pixels, since pipelineAllocWorld's buffer is released with
  // free and not through the host.
  void TearDown() override {
    std::free(dest.data);
    pipelineHostTest::TearDown();
  }
  // Frees the previous buffer first, so a test can change the format after SetUp without leaking.
  // The first call frees null, which free ignores, because dest starts zeroed.
  void useDest(PF_PixelFormat format) {
    std::free(dest.data);
    dest = pipelineAllocWorld(200, 100, format);
  }
  PF_Err run(unsigned char pass) { return MainFunc(&in_data, params, &out_data, &dest, pass); }
  void blurOn() {
    pipelineFake().layerFlags = AEGP_LayerFlag_MOTION_BLUR;
    pipelineFake().compFlags = AEGP_CompFlag_ENABLE_MOTION_BLUR;
    // Read as 16.16 fixed point, the phase is -0.25 and the angle 0.5 of a frame, so the shutter
    // is open from a quarter frame before the current time to a quarter frame after it.
    in_data.shutter_phase = -16384;
    in_data.shutter_angle = 32768;
    pipelineFake().paramValues = {{PV2_SCALE_X, 100}, {PV2_SCALE_Y, 100}};
  }
  // The placed world as an 8-bit picture.
  const PF_Pixel8& placed(int x, int y, size_t call = 0) {
    // at() throws when the pass placed fewer worlds than the test expects, so a missing placement
    // fails the test instead of reading past the end.
    pipelineTransformCall& c = pipelineFake().transforms.at(call);
    world = PF_EffectWorld{};
    world.data = c.pixels.data();
    world.rowbytes = c.rowbytes;
    // The reference points into the recorded call's pixels, not into the world member, so it is
    // good only until transforms is cleared or changed. Tests that need the value longer copy the
    // pixel.
    return *sampleIntegral8(world, x, y);
  }
  // Looks at created worlds as well as placements, so it holds only when the pass stopped before
  // asking the host for its temporary world.
  bool nothingDrawn() const {
    return pipelineFake().transforms.empty() && pipelineFake().newWorlds == 0;
  }

  myParams params;
  // Zeroed so that the first useDest() frees a null pointer.
  PF_EffectWorld dest{};
  // A borrowed view for placed(). Its data belongs to a recorded call, so it must not be freed.
  PF_EffectWorld world{};
};

TEST_F(RenderPipelineMainFunc, FillPassPaintsTheBoxAndPlacesItAtTheMeasuredCorner) {
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  const pipelineTransformCall& call = pipelineFake().transforms[0];
  // The size is the box itself, 50 - 10 by 40 - 20, because these parameters add no stroke.
  EXPECT_EQ(call.width, 40);
  EXPECT_EQ(call.height, 20);
  EXPECT_EQ(call.format, PF_PixelFormat_ARGB32);
  EXPECT_EQ(call.mode.xfer, PF_Xfer_IN_FRONT);
  EXPECT_EQ(call.mode.opacity, 255);
  ASSERT_EQ(call.matrices.size(), 1u);
  // Row 2 of the matrix holds the translation: the surface's own origin is moved to the box's
  // top-left corner in the layer.
  EXPECT_NEAR(call.matrices[0].mat[2][0], 10, 1e-12);
  EXPECT_NEAR(call.matrices[0].mat[2][1], 20, 1e-12);
  // Two opposite corners and the middle show that the fill reaches the edges of the surface
  // without a soft or empty border.
  for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {39, 19}, {20, 10}}) {
    const PF_Pixel8 p = placed(x, y);
    EXPECT_EQ(p.alpha, 255);
    EXPECT_EQ(p.red, 255);
    EXPECT_EQ(p.green, 255);
    EXPECT_EQ(p.blue, 0);
  }
  EXPECT_EQ(pipelineFake().disposedWorlds, 1);
}

TEST_F(RenderPipelineMainFunc, NoTextDrawsNothingAndReturnsTheMeasurement) {
  pipelineFake().outlines.clear();
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  EXPECT_TRUE(nothingDrawn());
  // Without text not even a memory handle is requested, so the check for text comes before any
  // allocation.
  EXPECT_EQ(pipelineFake().calls["host_new_handle"], 0);

  pipelineFake().outlines = pipelineBoxOutline(10, 20, 50, 40);
  // Here there is text, but fetching it fails. The host's code comes back unchanged and, as in the
  // case above, nothing is drawn.
  pipelineFake().failures = {{"AEGP_GetNewTextOutlines", 0x4B1D}};
  EXPECT_EQ(run(PV2_PASS_BORDER), 0x4B1D);
  EXPECT_TRUE(nothingDrawn());
}

TEST_F(RenderPipelineMainFunc, SurfaceBelowTwoPixelsDrawsNothing) {
  // An outline with a single vertex measures 0 by 0, so the stroke alone gives the size: 1 by 1,
  // one short of the minimum of two.
  pipelineFake().outlines = {{{10, 20}}};
  params.strokeWidth = 0.4;  // ceil(0.4) = 1
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  EXPECT_TRUE(nothingDrawn());

  params.strokeWidth = 0;
  params.ascDescOn = true;
  // The reference scale is a divisor, so zero gives a height that is not finite. The pass has to
  // stop before such a height becomes a surface size, and it reports no error.
  params.referenceScale = 0;  // a box of no finite height
  pipelineFake().outlines = pipelineBoxOutline(10, 20, 50, 40);
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  EXPECT_TRUE(nothingDrawn());
}

TEST_F(RenderPipelineMainFunc, SurfaceSizeAddsTheStrokeAndThePolygonStroke) {
  // The box is 10.2 wide and 5 high. With the stroke of 2 that is 12.2, rounded up to 13 so that
  // the last partial column fits, and exactly 7.
  pipelineFake().outlines = pipelineBoxOutline(10, 20, 20.2, 25);
  params.strokeWidth = 2;
  params.halfStrokeWidth = 1;
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  EXPECT_EQ(pipelineFake().transforms[0].width, 13);
  EXPECT_EQ(pipelineFake().transforms[0].height, 7);
}

TEST_F(RenderPipelineMainFunc, NoLockedBlockDrawsNothingAndFreesEverything) {
  pipelineFake().lockReturnsNull = true;
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  EXPECT_TRUE(nothingDrawn());
  // The two cases differ: first a handle exists but cannot be locked, then there is no handle at
  // all. The first switch is reset so that the second case stands on its own. Neither counts as an
  // error.
  pipelineFake().lockReturnsNull = false;
  pipelineFake().newHandleReturnsNull = true;
  EXPECT_EQ(run(PV2_PASS_BORDER), PF_Err_NONE);
  EXPECT_TRUE(nothingDrawn());
}

TEST_F(RenderPipelineMainFunc, SixteenBitDestination) {
  useDest(PF_PixelFormat_ARGB64);
#ifdef PV2_TEST_WINDOWS
  // In this build a 16-bit destination gets a 16-bit temporary world, so the format of the
  // destination decides that of the copy.
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  const pipelineTransformCall& call = pipelineFake().transforms[0];
  EXPECT_EQ(call.format, PF_PixelFormat_ARGB64);
  PF_EffectWorld w{};
  // The recorded call is const while the world's data pointer is not. The cast is only for
  // reading.
  w.data = const_cast<unsigned char*>(call.pixels.data());
  w.rowbytes = call.rowbytes;
  // Opaque cairo pixels come out as 32767, one below the host's 16-bit white of 32768.
  EXPECT_EQ(sampleIntegral16(w, 5, 5)->alpha, 32767);
  EXPECT_EQ(sampleIntegral16(w, 5, 5)->green, 32767);
#else
  // In other builds the world wrapper refuses the 16-bit format, and the pass turns that into an
  // error of its own. The message prints the format as a decimal integer.
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_TRUE(pipelineFake().transforms.empty());
  EXPECT_EQ(std::string(out_data.return_msg), "VH_EffectWorld failed to init, illegal PF_PixelFormat 909206881");
#endif
}

TEST_F(RenderPipelineMainFunc, WorldTheHostCannotMakeEndsThePassWithItsError) {
  pipelineFake().failures = {{"PF_NewWorld", PF_Err_OUT_OF_MEMORY}};
  // The host's own code is passed on, unlike a refusal by the wrapper, which becomes
  // PF_Err_INTERNAL_STRUCT_DAMAGED.
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_OUT_OF_MEMORY);
  EXPECT_TRUE(pipelineFake().transforms.empty());
}

TEST_F(RenderPipelineMainFunc, SurfaceCairoCannotMakeIsAFailureNotADrawing) {
  // Cairo image surfaces are limited to 32767 pixels a side. For 40000 cairo returns a surface in
  // an error state rather than null, so a null check alone would not notice it.
  pipelineFake().outlines = pipelineBoxOutline(0, 0, 40000, 20);
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_TRUE(nothingDrawn());
}

TEST_F(RenderPipelineMainFunc, CallersRecordIsUnchanged) {
  params.smoothness = 0.5;
  params.trimOn = true;
  // Start plus offset is 0.9 and end plus offset is 1.1, beyond 1, so this range invites the pass
  // to adjust the values. Any such change must stay in the pass's own copy.
  params.trimStart = 0.1;
  params.trimEnd = 0.3;
  params.trimOffset = 0.8;
  params.strokeWidth = 2;
  params.halfStrokeWidth = 1;
  const myParams before = params;
  EXPECT_EQ(run(PV2_PASS_BORDER), PF_Err_NONE);
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  // Compares the whole record byte by byte after both passes, so fields added to myParams later
  // are covered without touching this test.
  EXPECT_EQ(std::memcmp(&before, &params, sizeof params), 0);
}

TEST_F(RenderPipelineMainFunc, BorderPassTransferMode) {
  // One row: the pass and the two border switches that go in, and the transfer mode expected for
  // them.
  struct modeCase {
    unsigned char pass;
    bool subtract;
    bool solo;
    PF_TransferMode xfer;
  };
  // The first row is the only one that multiplies by the inverse alpha. Each later row changes
  // just one of its three conditions and falls back to drawing in front, so all three are needed.
  const modeCase cases[] = {{PV2_PASS_BORDER, true, false, PF_Xfer_MULTIPLY_NOT_ALPHA},
                            {PV2_PASS_BORDER, true, true, PF_Xfer_IN_FRONT},
                            {PV2_PASS_BORDER, false, false, PF_Xfer_IN_FRONT},
                            {PV2_PASS_FILL, true, false, PF_Xfer_IN_FRONT}};
  params.strokeWidth = 2;
  params.halfStrokeWidth = 1;
  // A value other than the 255 seen with the defaults, to show that the opacity is handed on in
  // each mode.
  params.opacity = 77;
  for (const modeCase& c : cases) {
    // Leaves only this case's placement, so the size check and index 0 refer to it.
    pipelineFake().transforms.clear();
    params.subtractBorderFromFill = c.subtract;
    params.borderSolo = c.solo;
    EXPECT_EQ(run(c.pass), PF_Err_NONE);
    ASSERT_EQ(pipelineFake().transforms.size(), 1u);
    EXPECT_EQ(pipelineFake().transforms[0].mode.xfer, c.xfer);
    EXPECT_EQ(pipelineFake().transforms[0].mode.opacity, 77);
  }
}

TEST_F(RenderPipelineMainFunc, BorderIsOpaqueInItsColourAndLeavesTheInsideEmpty) {
  params.strokeWidth = 4;
  params.halfStrokeWidth = 2;
  params.borderColor = {0.0f, 0.0f, 0.0f, 1.0f};  // alpha 0 is not used
  EXPECT_EQ(run(PV2_PASS_BORDER), PF_Err_NONE);
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  EXPECT_EQ(pipelineFake().transforms[0].width, 44);
  // The surface is 44 by 24 and the outline runs 2 pixels in from its edge. Row 1 therefore lies
  // in the stroke, and row 12 below is the middle of the box, well away from it.
  const PF_Pixel8 edge = placed(20, 1);
  EXPECT_EQ(edge.alpha, 255);
  EXPECT_EQ(edge.blue, 255);
  EXPECT_EQ(edge.red, 0);
  EXPECT_EQ(placed(20, 12).alpha, 0);
}

// Pixel-aligned sharp boxes are where stroking directly with IN goes wrong in cairo 1.16.
TEST_F(RenderPipelineMainFunc, DashesCutGapsIntoASharpBorder) {
  params.strokeWidth = 4;
  params.halfStrokeWidth = 2;
  params.dashesOn = true;
  params.dashLength = 6;
  params.dashGap = 4;
  EXPECT_EQ(run(PV2_PASS_BORDER), PF_Err_NONE);
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  // The open outline starts at (2, 2) on the top side: dashes over x 2..8, 12..18, gaps between.
  EXPECT_EQ(placed(5, 1).alpha, 255);
  // Dash and gap repeat every 10. The centre of pixel 10 is 8.5 along the path from x = 2, past
  // the 6 of the dash, and pixel 20 is 18.5 along, which is 8.5 into the second repeat.
  EXPECT_EQ(placed(10, 1).alpha, 0);
  EXPECT_EQ(placed(15, 1).alpha, 255);
  EXPECT_EQ(placed(20, 1).alpha, 0);
  EXPECT_EQ(placed(20, 12).alpha, 0);

  // With the dash offset, cairo gets the negated offset: the pattern moves forward along the path.
  pipelineFake().transforms.clear();
  // The first dash now starts 3 further on and covers x 5..11, with gaps over 1..5 and 11..15.
  // Pixels 3 and 12 fall in the gaps and pixel 8 in the dash.
  params.dashOffset = 3;
  EXPECT_EQ(run(PV2_PASS_BORDER), PF_Err_NONE);
  EXPECT_EQ(placed(3, 1).alpha, 0);
  EXPECT_EQ(placed(8, 1).alpha, 255);
  EXPECT_EQ(placed(12, 1).alpha, 0);
}

TEST_F(RenderPipelineMainFunc, LinearGradientRunsAcrossTheBox) {
  params.gradientOn = true;
  params.gradientType = 1;
  params.gradientStartColor = {1.0f, 1.0f, 0.0f, 0.0f};
  params.gradientEndColor = {1.0f, 0.0f, 0.0f, 1.0f};
  // The gradient points are fractions of the box, so 0 to 1 at height 0.5 runs from the left edge
  // to the right one.
  params.gradientStartX = 0;
  params.gradientStartY = 0.5;
  params.gradientEndX = 1;
  params.gradientEndY = 0.5;
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  // The centre of pixel 1 is 1.5 / 40 = 3.75% along, which leaves red near 245 and blue near 10.
  // Pixel 38 is the mirror image, so the limits leave some room for rounding.
  EXPECT_GT(placed(1, 10).red, 240);
  EXPECT_LT(placed(1, 10).blue, 15);
  EXPECT_GT(placed(38, 10).blue, 240);
  EXPECT_LT(placed(38, 10).red, 15);
}

TEST_F(RenderPipelineMainFunc, MotionBlurMeasuresOpenCloseThenCurrent) {
  blurOn();
  pipelineFake().shiftPerTick = 0.5;
  EXPECT_EQ(run(PV2_PASS_FILL), PF_Err_NONE);
  // The order matters: both ends of the shutter are measured before the current time, which comes
  // last.
  EXPECT_EQ(pipelineFake().outlineTimes, (std::vector<A_long>{975, 1025, 1000}));
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  const pipelineTransformCall& call = pipelineFake().transforms[0];
  ASSERT_EQ(call.matrices.size(), 2u);
  // The fake moves the text by half a pixel per tick: 975 * 0.5 = 487.5 at opening and 1025 * 0.5
  // = 512.5 at closing. The picture is drawn once and placed with one matrix for each end.
  EXPECT_NEAR(call.matrices[0].mat[2][0], 10 + 487.5, 1e-9);
  EXPECT_NEAR(call.matrices[1].mat[2][0], 10 + 512.5, 1e-9);
  // Each parameter checked out for the blur has to be checked in again.
  EXPECT_EQ(pipelineFake().checkouts.size(), 18u);
  EXPECT_EQ(pipelineFake().checkins.size(), 18u);
}

TEST_F(RenderPipelineMainFunc, FailedShutterMeasurementSkipsTheRestButStillDraws) {
  blurOn();
  // The failed measurement gives an empty box, so the stroke of 4 is what lifts the surface over
  // the two-pixel minimum. Without it there would be no placement to look at.
  params.strokeWidth = 4;
  params.halfStrokeWidth = 2;
  pipelineFake().failures = {{"AEGP_GetNewTextOutlines", 0x4B1D}};
  EXPECT_EQ(run(PV2_PASS_FILL), 0x4B1D);
  // The opening measurement fails, and neither the closing nor the current one is tried. Unlike a
  // failure without blur, this one does not stop the drawing, yet its code is still returned.
  EXPECT_EQ(pipelineFake().calls["AEGP_GetNewTextOutlines"], 1);
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  EXPECT_EQ(pipelineFake().transforms[0].width, 4);
}

TEST_F(RenderPipelineMainFunc, MissingWorldSuiteRaisesWithTheScopersMessage) {
  // The pass's own handler takes no suite up front; the world scoper is the first acquisition.
  pvh::core().faults.arm({1, pvh::FaultKind::RefuseSuite, 0});
  try {
    run(PV2_PASS_FILL);
    FAIL() << "no exception";
  } catch (int e) {
    EXPECT_EQ(e, A_Err_MISSING_SUITE);
  }
  // The message and the display flag are read after the catch, so they must be written before the
  // exception leaves the pass.
  EXPECT_EQ(std::string(out_data.return_msg), "Not able to acquire AEFX Suite.");
  EXPECT_NE(out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

// Every host call of a full pass failed in turn: the pass returns an error or raises one, and
// gives back everything it took. The one exception is a world suite refused to the temporary
// world's destructor: it must not raise, and the world then stays with the host.
TEST_F(RenderPipelineMainFunc, EveryInjectedFaultLeavesNothingHeld) {
  // Blur, dashes, gradient, inherited colour and rotation are all switched on to send the pass
  // through as many host calls as possible.
  blurOn();
  params.strokeWidth = 4;
  params.halfStrokeWidth = 2;
  params.dashesOn = true;
  params.dashLength = 5;
  params.dashGap = 5;
  params.gradientOn = true;
  params.gradientType = 2;
  params.inheritFillColor = true;
  pipelineFake().rotation = {0, 0, 0.2};
  pipelineFake().paramValues[PV2_ROTATION] = 15;
  EXPECT_EQ(run(PV2_PASS_BORDER), PF_Err_NONE);
  // The undisturbed run gives the number of host calls, which is the upper bound of the sweep
  // below.
  const long total = pvh::core().faults.calls();
  // Guards against a sweep that passes only because the pass ended early and made few calls.
  ASSERT_GT(total, 40);
  int strandedWorlds = 0;
  testing::internal::CaptureStdout();  // a refused pixel format query leaves 'badf' to the copy
  for (const pvh::FaultKind kind : {pvh::FaultKind::ErrorCode, pvh::FaultKind::RefuseSuite}) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE(testing::Message() << "call " << n);
      pvh::core().faults.arm({n, kind, 0x4B1D});
      bool raised = false;
      try {
        run(PV2_PASS_BORDER);
      } catch (int e) {
        raised = true;
        EXPECT_TRUE(e == PF_Err_BAD_CALLBACK_PARAM || e == A_Err_MISSING_SUITE) << e;
      }
      const pvh::Ledger& ledger = pvh::core().ledger;
      // Recognises only the allowed exception: nothing raised, a suite acquisition hit, and one
      // world held with nothing else beside it. Any other leftover goes on to the ledger check and
      // fails there.
      if (!raised && pvh::core().faults.firedAt() == "AcquireSuite" && ledger.count(pvh::Held::World) == 1 &&
          ledger.count(pvh::Held::Suite) == 0 && ledger.count(pvh::Held::Handle) == 0 &&
          ledger.count(pvh::Held::Param) == 0 && ledger.count(pvh::Held::TextOutlines) == 0) {
        ++strandedWorlds;
        // Frees the stranded pixels by hand and clears the records. Otherwise this world would
        // still be in the ledger for the following calls and fail them too.
        for (void* data : pipelineFake().liveWorlds) std::free(data);
        pipelineFake().liveWorlds.clear();
        pvh::core().ledger.clear();
      }
      EXPECT_TRUE(ledger.empty()) << ledger.describe();
    }
  }
  pvh::core().faults.disarm();
  testing::internal::GetCapturedStdout();
  EXPECT_LE(strandedWorlds, 2);  // one refusal point per fault kind
}

}  // namespace
