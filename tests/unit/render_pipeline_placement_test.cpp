// Motion-blur decision, anchor, placement matrix and the shutter-time checkouts.
#include <cmath>
#include <memory>

#include "VH_EffectWorld.h"
#include "placement.h"
#include "render_pipeline_fakes.h"

namespace {

// Compares the placement code with numbers worked out by hand, against a fake host. A test sets
// the fake's flags, failures or parameter values, then reads back a matrix or the calls the fake
// recorded. Points are row vectors with the translation in the third matrix row, so applyMatrix
// can tell where one point of the shape lands. The second fixture builds on the first and adds
// allocated worlds and boxes for the shutter times, which placeWorld needs.
A_FloatPoint applyMatrix(const PF_FloatMatrix& m, double x, double y) {
  return {x * m.mat[0][0] + y * m.mat[1][0] + m.mat[2][0], x * m.mat[0][1] + y * m.mat[1][1] + m.mat[2][1]};
}

class RenderPipelinePlacement : public pipelineHostTest {
 protected:
  void SetUp() override {
    pipelineHostTest::SetUp();
    params = pipelineDefaultParams();
    current = coords{};
    current.x0 = 30;
    current.y0 = 40;
    current.w = 100;
    current.h = 20;
    current.scaleX = 1;
    current.scaleY = 1;
  }
  myParams params;
  coords current;
};

TEST_F(RenderPipelinePlacement, MotionBlurNeedsBothSwitches) {
  struct flagsCase {
    AEGP_LayerFlags layer;
    AEGP_CompFlags comp;
    bool on;
  };
  // The last row adds an unrelated layer flag: the switch has to be picked out with a mask, as
  // comparing the whole word for equality would answer false.
  const flagsCase cases[] = {
      {0, 0, false},
      {AEGP_LayerFlag_MOTION_BLUR, 0, false},
      {0, AEGP_CompFlag_ENABLE_MOTION_BLUR, false},
      {AEGP_LayerFlag_MOTION_BLUR | AEGP_LayerFlag_VIDEO_ACTIVE, AEGP_CompFlag_ENABLE_MOTION_BLUR, true},
  };
  for (const flagsCase& c : cases) {
    pipelineFake().layerFlags = c.layer;
    pipelineFake().compFlags = c.comp;
    EXPECT_EQ(motionBlurTimes(&in_data).on, c.on);
  }
}

TEST_F(RenderPipelinePlacement, HostErrorsLeaveMotionBlurOff) {
  pipelineFake().layerFlags = AEGP_LayerFlag_MOTION_BLUR;
  pipelineFake().compFlags = AEGP_CompFlag_ENABLE_MOTION_BLUR;
  for (const char* call : {"AEGP_GetEffectLayer", "AEGP_GetLayerFlags", "AEGP_GetLayerParentComp", "AEGP_GetCompFlags"}) {
    SCOPED_TRACE(call);
    // Replacing the whole map drops the failure of the round before, so one call fails at a time.
    pipelineFake().failures = {{call, 0x4B1D}};
    EXPECT_FALSE(motionBlurTimes(&in_data).on);
  }
}

TEST_F(RenderPipelinePlacement, ShutterTimesTruncateTowardZero) {
  pipelineFake().layerFlags = AEGP_LayerFlag_MOTION_BLUR;
  pipelineFake().compFlags = AEGP_CompFlag_ENABLE_MOTION_BLUR;
  // Both are 16.16 fixed-point fractions of a frame step: -16384 / 65536 = -0.25 and 32768 / 65536
  // = 0.5. The expected times fit a frame at 1000 with a step of 100: open at 1000 - 25 = 975,
  // close 50 later at 1025.
  in_data.shutter_phase = -16384;
  in_data.shutter_angle = 32768;
  motionBlurInfo blur = motionBlurTimes(&in_data);
  ASSERT_TRUE(blur.on);
  EXPECT_EQ(blur.open.value, 975);
  EXPECT_EQ(blur.close.value, 1025);
  EXPECT_EQ(blur.open.scale, in_data.time_scale);

  in_data.time_step = 3;
  blur = motionBlurTimes(&in_data);
  EXPECT_EQ(blur.open.value, 1000);  // -0.75 becomes 0
  // Offset and length are truncated separately: 0.5 * 3 = 1.5 becomes 1 and is added to an opening
  // offset of 0. Truncating the sum, -0.75 + 1.5 = 0.75, would give 1000.
  EXPECT_EQ(blur.close.value, 1001);
}

TEST_F(RenderPipelinePlacement, AnchorsReachTheLargerBox) {
  params.halfStrokeWidth = 2;
  params.borderOn = true;
  struct anchorCase {
    unsigned char pass;
    double expansion;
    bool borderOn;
    double e;
  };
  // Pass 0 grows by a positive expansion, pass 1 by a negative one with its sign turned, and
  // neither grows while the border is off. The two rows with 0.005 show a difference: pass 0 drops
  // so small an amount, pass 1 keeps it.
  const anchorCase cases[] = {
      {0, 5, true, 5},   {0, 0.005, true, 0}, {0, -5, true, 0},  {1, -0.005, true, 0.005},
      {1, 5, true, 0},   {1, -4, false, 0},   {0, 5, false, 0},
  };
  for (const anchorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "pass " << int(c.pass) << " expansion " << c.expansion);
    params.borderExpansion = c.expansion;
    params.borderOn = c.borderOn;
    params.anchorX = 1;
    params.anchorY = 3;
    A_FloatPoint a = anchorPoint(params, c.pass, current);
    EXPECT_DOUBLE_EQ(a.x, 2 - c.e);
    EXPECT_DOUBLE_EQ(a.y, 20 + 2 + c.e);
    params.anchorX = 3;
    params.anchorY = 1;
    a = anchorPoint(params, c.pass, current);
    EXPECT_DOUBLE_EQ(a.x, 100 + 2 + c.e);
    EXPECT_DOUBLE_EQ(a.y, 2 - c.e);
  }
  // Anchor 2 is the middle, shifted by both half strokes. The expansion left over from the last
  // row adds nothing because its border is off. The value 7 names no edge and gives a plain 0,
  // without the stroke shift.
  params.anchorX = 2;
  params.anchorY = 7;
  params.halfPolyStroke = 1;
  const A_FloatPoint middle = anchorPoint(params, 0, current);
  EXPECT_DOUBLE_EQ(middle.x, 50 + 2 + 1);
  EXPECT_EQ(middle.y, 0);
}

TEST_F(RenderPipelinePlacement, DefaultTransformIsAPureTranslation) {
  params.halfStrokeWidth = 1.5;
  const double m = 1.5;
  const PF_FloatMatrix mat = placementMatrix(&in_data, params, anchorPoint(params, 0, current), m,
                                             frameTransformValues(params), current, current, false);
  EXPECT_DOUBLE_EQ(mat.mat[0][0], 1);
  EXPECT_DOUBLE_EQ(mat.mat[0][1], 0);
  EXPECT_DOUBLE_EQ(mat.mat[1][0], 0);
  EXPECT_DOUBLE_EQ(mat.mat[1][1], 1);
  // The shape sits m inside its own world, so the world's corner goes m before the box: 30 - 1.5 =
  // 28.5 and 40 - 1.5 = 38.5. Without rotation or scaling the anchor cancels out.
  EXPECT_NEAR(mat.mat[2][0], 30 - m, 1e-12);
  EXPECT_NEAR(mat.mat[2][1], 40 - m, 1e-12);
  EXPECT_EQ(mat.mat[2][2], 1);
}

TEST_F(RenderPipelinePlacement, SkewOriginOffsetMovesTheShape) {
  params.skewOffsetX = 10;
  const PF_FloatMatrix mat = placementMatrix(&in_data, params, anchorPoint(params, 0, current), 0,
                                             frameTransformValues(params), current, current, false);
  const A_FloatPoint p = applyMatrix(mat, 5, 5);
  EXPECT_NEAR(p.x, 5 + 30 + 10, 1e-12);
  EXPECT_NEAR(p.y, 5 + 40, 1e-12);
}

TEST_F(RenderPipelinePlacement, OffsetIsDownsampledAndOriginAdded) {
  params.offsetX = 8;
  params.offsetY = 8;
  params.dsx = 0.5;
  params.dsy = 0.25;
  params.outOriginX = -3;
  params.outOriginY = 7;
  const PF_FloatMatrix mat = placementMatrix(&in_data, params, anchorPoint(params, 0, current), 0,
                                             frameTransformValues(params), current, current, false);
  const A_FloatPoint p = applyMatrix(mat, 0, 0);
  EXPECT_NEAR(p.x, 30 + 4 - 3, 1e-12);
  EXPECT_NEAR(p.y, 40 + 2 + 7, 1e-12);
}

TEST_F(RenderPipelinePlacement, RotationAndScaleActAboutTheAnchor) {
  params.rotation = 90;
  params.scaleX = 0.5;
  params.scaleY = 0.5;
  const A_FloatPoint anchor = anchorPoint(params, 0, current);  // (50, 10)
  const PF_FloatMatrix mat =
      placementMatrix(&in_data, params, anchor, 0, frameTransformValues(params), current, current, false);
  const A_FloatPoint a = applyMatrix(mat, anchor.x, anchor.y);
  EXPECT_NEAR(a.x, 30 + 50, 1e-9);
  EXPECT_NEAR(a.y, 40 + 10, 1e-9);
  const A_FloatPoint right = applyMatrix(mat, anchor.x + 10, anchor.y);  // turns to below the anchor
  EXPECT_NEAR(right.x, 30 + 50, 1e-9);
  // y grows downwards, so 10 to the right turned by 90 degrees points down, and the scale of 0.5
  // leaves 5 of it.
  EXPECT_NEAR(right.y, 40 + 10 + 5, 1e-9);
}

TEST_F(RenderPipelinePlacement, ShutterMatrixRescalesByTheLayerScaleChange) {
  coords atT = current;
  atT.scaleX = 2;
  atT.scaleY = 2;
  PF_FloatMatrix mat = placementMatrix(&in_data, params, anchorPoint(params, 0, current), 0,
                                       frameTransformValues(params), atT, current, true);
  A_FloatPoint p = applyMatrix(mat, 10, 0);
  // The ratio 2 / 1 stretches from the box corner, not from the anchor: x = 30 + 10 * 2 = 50,
  // while scaling about the anchor at 50 would give 80 - 80 = 0.
  EXPECT_NEAR(p.x, 30 + 20, 1e-12);
  EXPECT_NEAR(p.y, 40, 1e-12);
  // A layer scale of 0 at the frame's time: no rescale instead of a non-finite matrix.
  current.scaleX = 0;
  current.scaleY = 0;
  mat = placementMatrix(&in_data, params, anchorPoint(params, 0, current), 0, frameTransformValues(params), atT,
                        current, true);
  p = applyMatrix(mat, 10, 0);
  EXPECT_NEAR(p.x, 40, 1e-12);
  EXPECT_NEAR(p.y, 40, 1e-12);
}

// placeWorld: checkouts at the shutter times and the matrices handed to transform_world.
class RenderPipelinePlaceWorld : public RenderPipelinePlacement {
 protected:
  void SetUp() override {
    RenderPipelinePlacement::SetUp();
    pipelineFake().paramValues = {{PV2_SCALE_X, 100}, {PV2_SCALE_Y, 100}};
    // The offset grows by 0.1 per time unit, 97.5 at 975 and 102.5 at 1025. Together with the
    // different x0 of the three boxes below, this lets the x translation tell which time a matrix
    // was built for.
    pipelineFake().paramSlope = {{PV2_OFFSET_X, 0.1}};
    dest = pipelineAllocWorld(200, 100, PF_PixelFormat_ARGB32);
    temp.reset(new VH_EffectWorld{});
    temp->inData = &in_data;
    temp->outData = &out_data;
    temp->effectRef = in_data.effect_ref;
    temp->width = 10;
    temp->height = 10;
    temp->format = PF_PixelFormat_ARGB32;
    temp->err = temp->ActuallyInit();
    ASSERT_TRUE(temp->success);
    open = current;
    close = current;
    open.x0 = 20;
    close.x0 = 44;
    blur = {true, {975, 2400}, {1025, 2400}};
  }
  void TearDown() override {
    std::free(dest.data);
    // The temporary world holds pointers to in_data and out_data, so it is destroyed before the
    // base fixture takes the host down.
    temp.reset();
    RenderPipelinePlacement::TearDown();
  }
  void place() { placeWorld(&in_data, params, 0, &dest, *temp, mode, current, open, close, blur); }

  PF_EffectWorld dest;
  std::unique_ptr<VH_EffectWorld> temp;
  coords open, close;
  motionBlurInfo blur;
  PF_CompositeMode mode = {PF_Xfer_IN_FRONT, 0, 200, FALSE, 0};
};

TEST_F(RenderPipelinePlaceWorld, WithoutBlurOneMatrixAndNoCheckouts) {
  blur.on = false;
  place();
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  const pipelineTransformCall& call = pipelineFake().transforms[0];
  ASSERT_EQ(call.matrices.size(), 1u);
  EXPECT_NEAR(call.matrices[0].mat[2][0], 30, 1e-12);
  EXPECT_EQ(call.mode.opacity, 200);
  EXPECT_EQ(call.destRect.right, 200);
  EXPECT_TRUE(pipelineFake().checkouts.empty());
}

TEST_F(RenderPipelinePlaceWorld, BlurChecksOutEighteenAndChecksThemInBeforeCompositing) {
  params.offsetX = 1000;  // the frame's own values enter neither matrix
  place();
  const std::vector<pipelineParamCall>& outs = pipelineFake().checkouts;
  ASSERT_EQ(outs.size(), 18u);
  const PF_ParamIndex order[9] = {77, 78, 79, 81, 82, 84, 85, 86, 87};
  for (int k = 0; k < 18; ++k) {
    EXPECT_EQ(outs[k].index, order[k % 9]);
    EXPECT_EQ(outs[k].time, k < 9 ? 975 : 1025);
  }
  const std::vector<pipelineParamCall>& ins = pipelineFake().checkins;
  ASSERT_EQ(ins.size(), 18u);
  // Check-ins come in two groups: the first five parameters at both times, then the other four at
  // both times. Each checkout above has exactly one partner here.
  const int inOrder[18][2] = {{77, 975},  {78, 975},  {79, 975},  {81, 975},  {82, 975},  {77, 1025},
                              {78, 1025}, {79, 1025}, {81, 1025}, {82, 1025}, {84, 975},  {85, 975},
                              {86, 975},  {87, 975},  {84, 1025}, {85, 1025}, {86, 1025}, {87, 1025}};
  for (int k = 0; k < 18; ++k) {
    EXPECT_EQ(ins[k].index, inOrder[k][0]);
    EXPECT_EQ(ins[k].time, inOrder[k][1]);
  }
  ASSERT_EQ(pipelineFake().transforms.size(), 1u);
  const pipelineTransformCall& call = pipelineFake().transforms[0];
  ASSERT_EQ(call.matrices.size(), 2u);
  // Each matrix combines the box and the offset of its own time: 20 + 97.5 = 117.5 and 44 + 102.5
  // = 146.5.
  EXPECT_NEAR(call.matrices[0].mat[2][0], 20 + 97.5, 1e-9);
  EXPECT_NEAR(call.matrices[1].mat[2][0], 44 + 102.5, 1e-9);
}

TEST_F(RenderPipelinePlaceWorld, FailedShutterCheckoutFallsBackToOneMatrix) {
  for (int failing : {1, 9, 14, 18}) {
    SCOPED_TRACE(failing);
    pipelineFake().checkouts.clear();
    pipelineFake().checkins.clear();
    pipelineFake().transforms.clear();
    pipelineFake().failCheckoutAt = failing;
    place();
    // The checkouts before the failed one are returned, the failed one is not: a failure at 14
    // leaves 13 check-ins.
    EXPECT_EQ(pipelineFake().checkins.size(), static_cast<size_t>(failing - 1));
    EXPECT_EQ(pvh::core().ledger.count(pvh::Held::Param), 0);
    ASSERT_EQ(pipelineFake().transforms.size(), 1u);
    ASSERT_EQ(pipelineFake().transforms[0].matrices.size(), 1u);
    EXPECT_NEAR(pipelineFake().transforms[0].matrices[0].mat[2][0], 30, 1e-12);
  }
}

TEST_F(RenderPipelinePlaceWorld, RefusedSineSuiteStillChecksEverythingIn) {
  pipelineFake().paramValues[PV2_ROTATION] = 30;
  // An undisturbed first run records the order of the host calls, to find the suite request that
  // follows the eighteenth checkout. The position holds for the second run because both start from
  // the same inputs.
  pvh::core().faults.setLogging(true);
  place();
  const std::vector<std::string> log = pvh::core().faults.log();
  pvh::core().faults.setLogging(false);
  long firstAcquireAfterCheckouts = 0;
  for (size_t i = 0, seenCheckouts = 0; i < log.size(); ++i) {
    if (log[i] == "checkout_param") ++seenCheckouts;
    if (seenCheckouts == 18 && log[i] == "AcquireSuite") {
      firstAcquireAfterCheckouts = static_cast<long>(i) + 1;
      break;
    }
  }
  ASSERT_GT(firstAcquireAfterCheckouts, 0);
  pvh::core().faults.arm({firstAcquireAfterCheckouts, pvh::FaultKind::RefuseSuite, 0});
  // The refusal leaves placeWorld as a thrown int, so the parameters have to be checked in on that
  // path too, which the ledger count confirms.
  EXPECT_THROW(place(), int);
  pvh::core().faults.disarm();
  EXPECT_EQ(pvh::core().ledger.count(pvh::Held::Param), 0);
}

}  // namespace
