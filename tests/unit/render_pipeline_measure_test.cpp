// Text measurement from the host's outlines and the layer's transform.
#include <cmath>

#include "measure.h"
#include "render_pipeline_fakes.h"

namespace {

// The fixture runs calculateDims at the current time on outlines from the fake host and reads the
// resulting box from out. The layer sits at (100, 50), and desc and asc are the text's bottom and
// top relative to that y of 50. The expected numbers therefore often subtract 50. Rotation,
// expansions and downsampling are added by the single tests.
class RenderPipelineMeasure : public pipelineHostTest {
 protected:
  void SetUp() override {
    pipelineHostTest::SetUp();
    params = pipelineDefaultParams();
    pipelineFake().position = {100, 50, 0};
  }
  A_Err measure(unsigned char pass = 0) {
    // Resets the result before each call, so a test that measures twice cannot pass on values left
    // from the first time.
    out = coords{};
    return calculateDims(&in_data, &out, pass, &params, {in_data.current_time, in_data.time_scale});
  }
  myParams params;
  coords out;
};

TEST_F(RenderPipelineMeasure, NoOutlinesMeansNoTextWithBoundsAtZero) {
  params.uniformExpansion = 5;
  EXPECT_EQ(measure(), A_Err_NONE);
  EXPECT_TRUE(out.noText);
  EXPECT_EQ(out.desc, -50);
  EXPECT_EQ(out.asc, -50);
  // The bounds are 0 by 0 and the expansion of 5 is added on both sides, giving 10. It does not
  // touch desc and asc, which are 0 - 50.
  EXPECT_EQ(out.w, 10);
  EXPECT_EQ(out.h, 10);
  EXPECT_EQ(out.refScale, 1.0);
}

TEST_F(RenderPipelineMeasure, OutlinesWithoutVerticesAreText) {
  // Two outlines without a single vertex. The number of outlines decides whether there is text, so
  // the box is empty but noText stays false.
  pipelineFake().outlines = {{}, {}};
  EXPECT_EQ(measure(), A_Err_NONE);
  EXPECT_FALSE(out.noText);
  EXPECT_EQ(out.w, 0);
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::TextOutlines), 0);
}

TEST_F(RenderPipelineMeasure, UprightBoxFromVerticesOnly) {
  // The first outline sets the horizontal range, 10 to 60, and the second the vertical one, 5 to
  // 45, so the bounds must build up across outlines.
  pipelineFake().outlines = {{{10, 20}, {60, 25}}, {{30, 5}, {40, 45}}};
  EXPECT_EQ(measure(), A_Err_NONE);
  EXPECT_FALSE(out.noText);
  EXPECT_EQ(out.x0, 10);
  EXPECT_EQ(out.y0, 5);
  EXPECT_EQ(out.w, 50);
  EXPECT_EQ(out.h, 40);
  EXPECT_EQ(out.minSide, 40);
  EXPECT_EQ(out.maxSide, 50);
  EXPECT_EQ(out.desc, 45 - 50);
  EXPECT_EQ(out.asc, 5 - 50);
}

// Each failing host call: its error is the result, and noText follows where it came from.
struct failingStep {
  const char* call;
  bool noText;
};

TEST_F(RenderPipelineMeasure, AnErrorEndsTheHostCallsButNotTheArithmetic) {
  // The table follows the course of the measurement. Up to and including the count of the outlines
  // a failure leaves noText true. Once the count is known the layer has text, whatever fails
  // later.
  const failingStep steps[] = {
      {"AEGP_GetEffectLayer", true},         {"AEGP_ConvertLayerToCompTime", true},
      {"AEGP_GetLayerToWorldXform", true},   {"AEGP_MatrixDecompose4", true},
      {"AEGP_GetNewTextOutlines", true},     {"AEGP_GetNumTextOutlines", true},
      {"AEGP_GetIndexedTextOutline", false}, {"PF_PathNumSegments", false},
      {"PF_PathVertexInfo", false},          {"AEGP_DisposeTextOutlines", false},
  };
  for (const failingStep& step : steps) {
    SCOPED_TRACE(step.call);
    // Replaces the whole map, so exactly one call fails in each round.
    pipelineFake().failures = {{step.call, 0x4B1D}};
    pipelineFake().calls.clear();
    pipelineFake().outlines = pipelineBoxOutline(10, 20, 110, 40);
    params.uniformExpansion = 2;
    EXPECT_EQ(measure(), 0x4B1D);
    EXPECT_EQ(out.noText, step.noText);
    // Holds for the disposing call too: even when it reports an error, the outlines count as given
    // back and must not be disposed again.
    EXPECT_EQ(pvh::core().ledger.count(pvh::Held::TextOutlines), 0);
    EXPECT_TRUE(pvh::core().ledger.misuse().empty());
    // The arithmetic still runs: the expansions reach the box whatever was measured.
    EXPECT_GE(out.w, 4);
  }
}

TEST_F(RenderPipelineMeasure, BoundsCoverTheVerticesCollectedBeforeAnError) {
  pipelineFake().outlines = {{{0, 0}, {10, 5}, {500, 500}}};
  pipelineFake().failures = {{"PF_PathVertexInfo", 0x4B1D}};
  // Two vertex calls succeed and the third fails, so (500, 500) never reaches the bounds and the
  // box stays 10 by 5.
  pipelineFake().failAfter = {{"PF_PathVertexInfo", 2}};
  EXPECT_EQ(measure(), 0x4B1D);
  EXPECT_FALSE(out.noText);
  EXPECT_EQ(out.w, 10);
  EXPECT_EQ(out.h, 5);
  EXPECT_EQ(pipelineFake().calls["PF_PathVertexInfo"], 3);  // the failed one, then no more
}

TEST_F(RenderPipelineMeasure, EveryInjectedFaultGivesTheOutlinesBack) {
  pipelineFake().outlines = pipelineBoxOutline(10, 20, 110, 40);
  // A turned layer, so that the sweep also runs with a rotation to undo.
  pipelineFake().rotation = {0, 0, 0.3};
  // The result is not needed. This run only counts the host calls that the loop then fails one by
  // one.
  measure();
  const long total = pvh::core().faults.calls();
  ASSERT_GT(total, 10);
  for (const pvh::FaultKind kind : {pvh::FaultKind::ErrorCode, pvh::FaultKind::RefuseSuite}) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE(n);
      pvh::core().faults.arm({n, kind, 0x4B1D});
      try {
        measure();
      } catch (int e) {
        // A fault may come back as a return value or be raised as an int. Either way the ledger
        // must be empty afterwards.
        EXPECT_EQ(e, PF_Err_BAD_CALLBACK_PARAM);
      }
      EXPECT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe();
    }
  }
  pvh::core().faults.disarm();
}

TEST_F(RenderPipelineMeasure, TurnedLayerIsMeasuredUpright) {
  // Text 100 wide and 20 high above the baseline at the layer's position, turned by 90 degrees.
  const A_FloatPoint p = {200, 100};
  std::vector<A_FloatPoint> turned;
  // Turning by 90 degrees sends (x, y) to (-y, x) about the position. The corner (0, -20) lands on
  // (220, 100), and the box on screen covers x 200..220 and y 100..200. Measuring has to undo the
  // turn to find 100 by 20 again.
  for (const A_FloatPoint u : {A_FloatPoint{0, -20}, A_FloatPoint{100, -20}, A_FloatPoint{100, 0}, A_FloatPoint{0, 0}})
    turned.push_back({p.x - u.y, p.y + u.x});
  pipelineFake().outlines = {turned};
  pipelineFake().position = {p.x, p.y, 0};
  pipelineFake().rotation = {0, 0, M_PI / 2};
  EXPECT_EQ(measure(), A_Err_NONE);
  EXPECT_NEAR(out.rotDeg, 90.0, 1e-12);
  EXPECT_NEAR(out.w, 100, 1e-9);
  EXPECT_NEAR(out.h, 20, 1e-9);
  // The upright top-left corner, turned forward: the turned box's top-right corner on screen.
  EXPECT_NEAR(out.x0, 220, 1e-9);
  EXPECT_NEAR(out.y0, 100, 1e-9);
  // Taken in the upright frame, relative to the layer's position: the text stands on the baseline
  // and reaches 20 above it.
  EXPECT_NEAR(out.desc, 0, 1e-9);
  EXPECT_NEAR(out.asc, -20, 1e-9);
}

TEST_F(RenderPipelineMeasure, ExpansionsMoveTheirSides) {
  pipelineFake().outlines = pipelineBoxOutline(10, 20, 110, 40);
  params.expandWidth = 10;
  params.expandTop = 4;
  EXPECT_EQ(measure(), A_Err_NONE);
  // The width expansion of 10 applies to both sides, so the box grows by 20 and its left edge
  // moves from 10 to 0. The top expansion moves only the top, from 20 to 16, and the bottom stays
  // at 40.
  EXPECT_EQ(out.w, 120);
  EXPECT_EQ(out.x0, 0);
  EXPECT_EQ(out.h, 24);
  EXPECT_EQ(out.y0, 16);
}

TEST_F(RenderPipelineMeasure, BorderExpansionOnlyInTheBorderPass) {
  pipelineFake().outlines = pipelineBoxOutline(10, 20, 110, 40);
  // A negative value shrinks the box. In pass 1 each side moves in by 3: 100 - 6 = 94, 20 - 6 =
  // 14, and the corner goes from (10, 20) to (13, 23). Pass 0 ignores it.
  params.borderExpansion = -3;
  EXPECT_EQ(measure(0), A_Err_NONE);
  EXPECT_EQ(out.w, 100);
  EXPECT_EQ(out.h, 20);
  EXPECT_EQ(measure(1), A_Err_NONE);
  EXPECT_EQ(out.w, 94);
  EXPECT_EQ(out.h, 14);
  EXPECT_EQ(out.x0, 13);
  EXPECT_EQ(out.y0, 23);
}

TEST_F(RenderPipelineMeasure, SquareModeGrowsTheShortSideAboutTheCentre) {
  pipelineFake().outlines = pipelineBoxOutline(0, 100, 200, 150);
  params.mode = 2;
  EXPECT_EQ(measure(), A_Err_NONE);
  EXPECT_EQ(out.w, 200);
  EXPECT_EQ(out.h, 200);
  // The height grows from 50 to 200 around the centre at y = 125, so the top moves to 125 - 100 =
  // 25.
  EXPECT_EQ(out.y0, 25);
  EXPECT_EQ(out.minSide, 200);
  EXPECT_EQ(out.maxSide, 200);
}

TEST_F(RenderPipelineMeasure, DownsampleFactorsAreSinglePrecision) {
  pipelineFake().outlines = pipelineBoxOutline(30, 60, 90, 90);
  in_data.downsample_x = {1, 3};
  in_data.downsample_y = {1, 2};
  EXPECT_EQ(measure(), A_Err_NONE);
  // One third rounded to single precision. The comparisons are exact, so computing the factor in
  // double precision would fail them.
  const double third = 0.3333333432674408;
  EXPECT_EQ(out.x0, 30 * third);
  EXPECT_EQ(out.w, 60 * third);
  // Both side lengths take the horizontal factor, even the short one, which comes from the height:
  // 30 * third, about 10, while h itself is 30 / 2 = 15.
  EXPECT_EQ(out.minSide, 30 * third);
  EXPECT_EQ(out.maxSide, 60 * third);
  EXPECT_EQ(out.y0, 30);
  EXPECT_EQ(out.h, 15);
}

TEST_F(RenderPipelineMeasure, AscenderDescenderOverrideUsesTheScaleRatio) {
  pipelineFake().outlines = pipelineBoxOutline(110, 20, 210, 58);
  params.ascDescOn = true;
  params.offsetDown = 10;
  params.offsetUp = -30;
  // The measured scale of 1 divided by 0.5 doubles both offsets: the top is 50 - 30 * 2 = -10 and
  // the bottom 50 + 10 * 2 = 70, which makes the height 80.
  params.referenceScale = 0.5;
  EXPECT_EQ(measure(), A_Err_NONE);
  // Measured extents are kept; the box's top and bottom come from the layer position.
  EXPECT_EQ(out.desc, 8);
  EXPECT_EQ(out.asc, -30);
  EXPECT_EQ(out.y0, 50 - 60);
  EXPECT_EQ(out.h, 80);
  EXPECT_EQ(out.x0, 110);
  EXPECT_EQ(out.w, 100);

  params.referenceScale = 0;
  EXPECT_EQ(measure(), A_Err_NONE);
  // Dividing by a zero scale is not reported as an error here, so a caller has to check the height
  // before using it.
  EXPECT_FALSE(std::isfinite(out.h));
}

TEST_F(RenderPipelineMeasure, LegacyHostsReadTheLayerStreams) {
  pipelineFake().outlines = pipelineBoxOutline(10, 20, 110, 40);
  pipelineFake().streamPosition = {40, 30};
  pipelineFake().streamScale = {50, 200};
  // Calls the legacy variant directly, since measure() goes to the current one, and so has to
  // reset out itself.
  out = coords{};
  EXPECT_EQ(calculateDimsLegacy(&in_data, &out, 0, &params, {0, 2400}), A_Err_NONE);
  EXPECT_EQ(out.scaleX, 50);
  // The reference scale is the vertical one. The position comes from the stream as well: desc is
  // 40 - 30 = 10. The scale does not change the measured width of 100.
  EXPECT_EQ(out.refScale, 200);
  EXPECT_EQ(out.desc, 10);
  EXPECT_EQ(out.w, 100);
  EXPECT_EQ(pipelineFake().calls["AEGP_GetLayerToWorldXform"], 0);
}

TEST_F(RenderPipelineMeasure, ChoiceOfVariantFollowsTheMinorVersion) {
  // The boundary is tested from both sides: 14 still takes the legacy path, 15 the current one.
  in_data.version.minor = 14;
  EXPECT_FALSE(useCurrentMeasurement(&in_data));
  in_data.version.minor = 15;
  EXPECT_TRUE(useCurrentMeasurement(&in_data));
}

}  // namespace
