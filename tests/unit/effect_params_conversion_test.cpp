// InitiateParams: parameter values of one moment → the render record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "AE_Suites.h"
#include "InitiateParams.h"
#include "PV2.h"
#include "ParamTable.h"
#include "core.h"
#include "myParams.h"

namespace {

// The host's floating-point colour: each byte ÷ 255, alpha included.
int colorCalls = 0;
// The reference from the latest call, kept to check that the conversion passes on the effect's
// own.
PF_ProgPtr colorRef = nullptr;
// Divides in double and narrows to float afterwards, so a byte of 128 becomes 128/255 rounded
// once. Alpha is passed on as well, which lets the tests see which colours keep the host's alpha
// and which have it replaced.
PF_Err byteToFloatColor(PF_ProgPtr ref, const PF_ParamDef* def, PF_PixelFloat* out) {
  ++colorCalls;
  colorRef = ref;
  const PF_Pixel& c = def->u.cd.value;
  out->alpha = static_cast<float>(c.alpha / 255.0);
  out->red = static_cast<float>(c.red / 255.0);
  out->green = static_cast<float>(c.green / 255.0);
  out->blue = static_cast<float>(c.blue / 255.0);
  return PF_Err_NONE;
}
const PF_ColorParamSuite1 kColorSuite = {byteToFloatColor};

class ColorSuiteOverride {
 public:
  // Saves the current table before replacing it. Null makes the suite missing, which the last test
  // uses on top of the fixture's own override.
  explicit ColorSuiteOverride(const void* table)
      : previous_(pvh::core().suites.find(kPFColorParamSuite, kPFColorParamSuiteVersion1)) {
    pvh::core().suites.add(kPFColorParamSuite, kPFColorParamSuiteVersion1, table);
  }
  ~ColorSuiteOverride() { pvh::core().suites.add(kPFColorParamSuite, kPFColorParamSuiteVersion1, previous_); }

 private:
  const void* previous_;
};

// A parameter array holding every default of the table.
struct ParamValues {
  // defs holds the values and pointers is the array of addresses that InitiateParams takes. The
  // setters write to defs, so a change is visible through pointers at once.
  PF_ParamDef defs[PV2_NUM_PARAMS];
  PF_ParamDef* pointers[PV2_NUM_PARAMS];

  ParamValues() { reset(); }
  // A copy would take over pointers into the source's defs, so copying is ruled out.
  ParamValues(const ParamValues&) = delete;
  ParamValues& operator=(const ParamValues&) = delete;

  // Clears everything first, then fills in the table's defaults. Kinds without a line below, such
  // as angles, and positions without a row stay 0.
  void reset() {
    std::memset(defs, 0, sizeof defs);
    for (int n = 0; n < PV2_NUM_PARAMS; ++n) pointers[n] = &defs[n];
    for (int i = 0; i < pv2ParamCount(); ++i) {
      const PV2ParamRow& row = pv2ParamTable()[i];
      // Rows are placed by their own position, not by their index in the table, so the table's
      // order does not matter here.
      PF_ParamDef& d = defs[row.position];
      d.param_type = row.type;
      if (row.type == PF_Param_FLOAT_SLIDER) d.u.fs_d.value = row.dephault;
      if (row.type == PF_Param_POPUP) d.u.pd.value = static_cast<A_long>(row.dephault);
      if (row.type == PF_Param_CHECKBOX) d.u.bd.value = static_cast<A_long>(row.dephault);
      if (row.type == PF_Param_COLOR) d.u.cd.value = row.color;
    }
  }
  // The value fields share a union and the setters don't check the parameter's type, so the caller
  // has to pick the setter that fits the parameter.
  void slider(int n, double v) { defs[n].u.fs_d.value = v; }
  void popup(int n, A_long v) { defs[n].u.pd.value = v; }
  void checkbox(int n, bool on) { defs[n].u.bd.value = on ? 1 : 0; }
  // The arguments run alpha, red, green, blue, like the fields of PF_Pixel.
  void color(int n, A_u_char a, A_u_char r, A_u_char g, A_u_char b) { defs[n].u.cd.value = {a, r, g, b}; }
  // Takes 16.16 fixed point, not degrees: -90 degrees is -90 × 65536 = -5898240, the number used
  // in the rotation case.
  void angle(int n, PF_Fixed v) { defs[n].u.ad.value = v; }
};

class EffectParamsConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    colorCalls = 0;
    colorRef = nullptr;
    suitesHeld_ = pvh::core().ledger.count(pvh::Held::Suite);
    std::memset(&in_, 0, sizeof in_);
    // Full resolution. The memset leaves a denominator of 0, so both ratios have to be set before
    // any conversion.
    in_.downsample_x = {1, 1};
    in_.downsample_y = {1, 1};
    // Any distinct address will do; it is only compared with what the colour callback receives.
    in_.effect_ref = reinterpret_cast<PF_ProgPtr>(&values_);
    in_.pica_basicP = pvh::broker();
  }
  // Runs after the raising test as well, so a suite kept when the conversion is cut short by an
  // error is noticed.
  void TearDown() override { EXPECT_EQ(suitesHeld_, pvh::core().ledger.count(pvh::Held::Suite)); }

  myParams convert() {
    myParams record;
    // A field that InitiateParams leaves alone reads as 0 instead of as stack garbage.
    std::memset(&record, 0, sizeof record);
    InitiateParams(&in_, values_.pointers, &record);
    return record;
  }

  // Being a member, the override covers the whole test and is undone with the fixture.
  ColorSuiteOverride colors_{&kColorSuite};
  ParamValues values_;
  PF_InData in_;
  long suitesHeld_ = 0;
};

TEST_F(EffectParamsConversion, DefaultsGiveTheUsualShape) {
  const myParams p = convert();
  EXPECT_EQ(1.0, p.dsx);
  EXPECT_EQ(1.0, p.dsy);
  EXPECT_EQ(1, p.mode);
  EXPECT_EQ(3, p.sides);
  EXPECT_EQ(0, p.polyStroke);
  EXPECT_EQ(10.0, p.uniformExpansion);
  EXPECT_EQ(1, p.capStyle);
  EXPECT_EQ(0.005, p.roundness);  // Butt caps with no roundness
  EXPECT_EQ(0.005, p.cornerTL);
  // Opacity lands on a 0 to 255 scale. The cases in the table below fit value × 2.56 cut to a
  // whole number and capped at 255: 50 gives 128, 99.6 gives 254.976 and so 254, 0.3 gives 0, and
  // 100 gives 256, capped to 255. Rounding value × 2.55 would turn 0.3 into 1.
  EXPECT_EQ(255.0, p.opacity);
  EXPECT_FLOAT_EQ(1.0f, p.fillColor.alpha);
  EXPECT_FLOAT_EQ(128 / 255.0f, p.fillColor.red);
  EXPECT_EQ(0.5, p.smoothness);
  EXPECT_EQ(2.0, p.strokeWidth);
  EXPECT_EQ(1.0, p.halfStrokeWidth);
  EXPECT_EQ(1.0, p.scaleX);
  EXPECT_EQ(1.0, p.scaleY);
  EXPECT_TRUE(p.uniformScale);
  EXPECT_EQ(2, p.anchorX);
  EXPECT_EQ(2, p.anchorY);
  EXPECT_EQ(0.0, p.trimStart);
  EXPECT_EQ(1.0, p.trimEnd);
  EXPECT_TRUE(p.sidesOn[0] && p.sidesOn[1] && p.sidesOn[2] && p.sidesOn[3]);
  EXPECT_EQ(0, p.outOriginX);
  EXPECT_EQ(0, p.outOriginY);
  // Pins how often one conversion goes to the colour suite, so a colour newly sent through it, or
  // no longer sent, shows up here.
  EXPECT_EQ(3, colorCalls);
  EXPECT_EQ(in_.effect_ref, colorRef);
}

// set changes the defaults or the input record, field picks out or combines results into one
// double, and what names the case in a failure.
struct ScalarCase {
  const char* what;
  std::function<void(ParamValues&, PF_InData&)> set;
  std::function<double(const myParams&)> field;
  double expected;
};

// Results are compared exactly, without a tolerance. That is why expected values are spelled out
// as the same products the conversion forms, such as 1.1 * 0.01: a rounded literal could differ in
// the last bit.
TEST_F(EffectParamsConversion, EdgeCasesOfTheConversionTable) {
  // Roundness is a percentage kept below 1, so 100 gives 0.999. With Butt caps, slider values up
  // to and including 1.0 give 0.005. The test is on the slider, not a plain minimum: 0.8 would be
  // 0.008, already above 0.005, yet still gives 0.005, while 1.1 passes as 0.011. The other two
  // cap styles let 0 through.
  const ScalarCase cases[] = {
      {"Roundness 100 stays below 1", [](ParamValues& v, PF_InData&) { v.slider(PV2_ROUNDNESS, 100); },
       [](const myParams& p) { return p.roundness; }, 0.999},
      {"Butt, Roundness 0.8", [](ParamValues& v, PF_InData&) { v.slider(PV2_ROUNDNESS, 0.8); },
       [](const myParams& p) { return p.roundness; }, 0.005},
      {"Butt, Roundness 1.0", [](ParamValues& v, PF_InData&) { v.slider(PV2_ROUNDNESS, 1.0); },
       [](const myParams& p) { return p.roundness; }, 0.005},
      {"Butt, Roundness 1.1", [](ParamValues& v, PF_InData&) { v.slider(PV2_ROUNDNESS, 1.1); },
       [](const myParams& p) { return p.roundness; }, 1.1 * 0.01},
      {"Round caps, Roundness 0",
       [](ParamValues& v, PF_InData&) { v.popup(PV2_CAP_STYLE, 2); },
       [](const myParams& p) { return p.roundness; }, 0.0},
      {"Square caps, Roundness 0",
       [](ParamValues& v, PF_InData&) { v.popup(PV2_CAP_STYLE, 3); },
       [](const myParams& p) { return p.roundness; }, 0.0},
      {"corner multiplier 0",
       [](ParamValues& v, PF_InData&) {
         // A multiplier of 0 counts as 0.01, so the corner keeps 0.01 × 0.5 = 0.005 and does not
         // reach zero.
         v.slider(PV2_ROUNDNESS, 50);
         v.slider(PV2_CORNER_BR, 0);
       },
       [](const myParams& p) { return p.cornerBR; }, 0.01 * (50 * 0.01)},
      {"corner multiplier 50 top right",
       [](ParamValues& v, PF_InData&) {
         // The corner is the product of both percentages: 0.5 × 0.4 = 0.2.
         v.slider(PV2_ROUNDNESS, 40);
         v.slider(PV2_CORNER_TR, 50);
       },
       [](const myParams& p) { return p.cornerTR; }, (50 * 0.01) * (40 * 0.01)},
      {"Opacity 100", [](ParamValues& v, PF_InData&) { v.slider(PV2_OPACITY, 100); },
       [](const myParams& p) { return p.opacity; }, 255},
      {"Opacity 50", [](ParamValues& v, PF_InData&) { v.slider(PV2_OPACITY, 50); },
       [](const myParams& p) { return p.opacity; }, 128},
      {"Opacity 99.6", [](ParamValues& v, PF_InData&) { v.slider(PV2_OPACITY, 99.6); },
       [](const myParams& p) { return p.opacity; }, 254},
      {"Opacity 0.3", [](ParamValues& v, PF_InData&) { v.slider(PV2_OPACITY, 0.3); },
       [](const myParams& p) { return p.opacity; }, 0},
      {"trim Start 80 End 20: start",
       [](ParamValues& v, PF_InData&) {
         // A start beyond the end is pulled back to the end, not swapped with it: 80 and 20 give
         // 0.2 for both, an empty range.
         v.slider(PV2_TRIM_START, 80);
         v.slider(PV2_TRIM_END, 20);
       },
       [](const myParams& p) { return p.trimStart; }, 20 * 0.01},
      {"trim Start 80 End 20: end",
       [](ParamValues& v, PF_InData&) {
         v.slider(PV2_TRIM_START, 80);
         v.slider(PV2_TRIM_END, 20);
       },
       [](const myParams& p) { return p.trimEnd; }, 20 * 0.01},
      {"uniform scale: X", [](ParamValues& v, PF_InData&) { v.slider(PV2_SCALE_X, 50); v.slider(PV2_SCALE_Y, 120); },
       [](const myParams& p) { return p.scaleX; }, 0.5},
      {"uniform scale: Y follows X",
       [](ParamValues& v, PF_InData&) { v.slider(PV2_SCALE_X, 50); v.slider(PV2_SCALE_Y, 120); },
       [](const myParams& p) { return p.scaleY; }, 0.5},
      {"separate scale Y",
       [](ParamValues& v, PF_InData&) {
         // The Y slider counts only with this switched off; in the two cases above, Y takes 0.5
         // from X and the 120 is ignored.
         v.checkbox(PV2_UNIFORM_SCALE, false);
         v.slider(PV2_SCALE_X, 50);
         v.slider(PV2_SCALE_Y, 120);
       },
       [](const myParams& p) { return p.scaleY; }, 120 * 0.01},
      {"Polygon stroke 2.7 truncates",
       [](ParamValues& v, PF_InData&) {
         v.popup(PV2_MODE, 3);
         v.slider(PV2_STROKE_WIDTH, 2.7);
       },
       [](const myParams& p) { return p.polyStroke; }, 2},
      {"Polygon half stroke of the truncated stroke",
       [](ParamValues& v, PF_InData&) {
         // Half is taken after the cut to a whole number: 2.7 becomes 2 and then 1.0, not 1.35.
         v.popup(PV2_MODE, 3);
         v.slider(PV2_STROKE_WIDTH, 2.7);
       },
       [](const myParams& p) { return p.halfPolyStroke; }, 1.0},
      {"no polygon stroke in Square mode",
       [](ParamValues& v, PF_InData&) {
         // The sum checks both fields at once; outside mode 3 they stay 0 whatever the stroke
         // width.
         v.popup(PV2_MODE, 2);
         v.slider(PV2_STROKE_WIDTH, 2.7);
       },
       [](const myParams& p) { return p.polyStroke + p.halfPolyStroke; }, 0},
      {"sides takes the whole part", [](ParamValues& v, PF_InData&) { v.slider(PV2_NUM_SIDES, 7.9); },
       [](const myParams& p) { return p.sides; }, 7},
      {"Rotation -90", [](ParamValues& v, PF_InData&) { v.angle(PV2_ROTATION, -5898240); },
       [](const myParams& p) { return p.rotation; }, -90.0},
      {"Skew X 100 is a shear of 0.25", [](ParamValues& v, PF_InData&) { v.slider(PV2_SKEW_X, 100); },
       [](const myParams& p) { return p.skewX; }, 0.25},
      {"Smoothness has a floor", [](ParamValues& v, PF_InData&) { v.slider(PV2_SMOOTHNESS, 0); },
       [](const myParams& p) { return p.smoothness; }, 0.1},
      {"half resolution: stroke",
       [](ParamValues& v, PF_InData& in) {
         v.slider(PV2_STROKE_WIDTH, 10);
         in.downsample_x = in.downsample_y = {1, 2};
       },
       [](const myParams& p) { return p.strokeWidth; }, 5},
      {"half resolution: half stroke",
       [](ParamValues& v, PF_InData& in) {
         // The halved stroke is halved again: 10 × 1/2 = 5, and half of that is 2.5.
         v.slider(PV2_STROKE_WIDTH, 10);
         in.downsample_x = in.downsample_y = {1, 2};
       },
       [](const myParams& p) { return p.halfStrokeWidth; }, 2.5},
      {"half resolution: dash length, gap and offset",
       [](ParamValues& v, PF_InData& in) {
         // Three results are packed into one number so that a single comparison covers them: 15, 5
         // and -4 give 150000 + 500 - 4 = 150496.
         v.slider(PV2_DASH_LENGTH, 30);
         v.slider(PV2_DASH_GAP, 10);
         v.slider(PV2_DASH_OFFSET, -8);
         in.downsample_x = in.downsample_y = {1, 2};
       },
       [](const myParams& p) { return p.dashLength * 10000 + p.dashGap * 100 + p.dashOffset; },
       15 * 10000 + 5 * 100 - 4},
      {"half resolution: skew origin X",
       [](ParamValues& v, PF_InData& in) {
         v.slider(PV2_SKEW_OFFSET_X, 100);
         in.downsample_x = in.downsample_y = {1, 2};
       },
       [](const myParams& p) { return p.skewOffsetX; }, 50},
      {"half resolution leaves offsets, expansions and extents",
       [](ParamValues& v, PF_InData& in) {
         // These lengths must keep their full-resolution values. The sum is 110.5, where the last
         // 10 is the default uniform expansion, and scaling any of them would change it.
         v.slider(PV2_OFFSET_X, 40);
         v.slider(PV2_OFFSET_Y, 30);
         v.slider(PV2_EXPAND_LEFT, 20);
         v.slider(PV2_BORDER_EXPANSION, 6);
         v.slider(PV2_OFFSET_DOWN, 12);
         v.slider(PV2_OFFSET_UP, -9);
         v.slider(PV2_REFERENCE_SCALE, 1.5);
         in.downsample_x = in.downsample_y = {1, 2};
       },
       [](const myParams& p) {
         return p.offsetX + p.offsetY + p.expandLeft + p.borderExpansion + p.offsetDown + p.offsetUp +
                p.referenceScale + p.uniformExpansion;
       },
       40 + 30 + 20 + 6 + 12 - 9 + 1.5 + 10},
      {"half resolution leaves the polygon stroke",
       [](ParamValues& v, PF_InData& in) {
         v.popup(PV2_MODE, 3);
         // 9.5 is cut to 9 and not scaled; at half resolution a scaled stroke would have come out
         // as 4.
         v.slider(PV2_STROKE_WIDTH, 9.5);
         in.downsample_x = in.downsample_y = {1, 2};
       },
       [](const myParams& p) { return p.polyStroke; }, 9},
      {"skew origin Y uses the horizontal factor",
       [](ParamValues& v, PF_InData& in) {
         // The two axes get different factors here to tell them apart: 50 can only come from the
         // horizontal half, as the vertical factor would leave 100.
         v.slider(PV2_SKEW_OFFSET_Y, 100);
         in.downsample_x = {1, 2};
         in.downsample_y = {1, 1};
       },
       [](const myParams& p) { return p.skewOffsetY; }, 50},
      {"downsample y of a third", [](ParamValues&, PF_InData& in) { in.downsample_y = {1, 3}; },
       [](const myParams& p) { return p.dsy; }, 1.0 / 3.0},
      {"linear start point", [](ParamValues& v, PF_InData&) { v.slider(PV2_LINEAR_START_X, -20); },
       [](const myParams& p) { return p.gradientStartX; }, -20 * 0.01},
      {"radial start point",
       [](ParamValues& v, PF_InData&) {
         v.popup(PV2_GRADIENT_TYPE, 2);
         v.slider(PV2_RADIAL_START_X, 70);
         // Set to a different value on purpose: with gradient type 2 the radial slider must win
         // and this one must be ignored.
         v.slider(PV2_LINEAR_START_X, -20);
       },
       [](const myParams& p) { return p.gradientStartX; }, 70 * 0.01},
      {"radial start Y",
       [](ParamValues& v, PF_InData&) {
         v.popup(PV2_GRADIENT_TYPE, 2);
         v.slider(PV2_RADIAL_START_Y, 30);
       },
       [](const myParams& p) { return p.gradientStartY; }, 30 * 0.01},
      {"end point for radial too",
       [](ParamValues& v, PF_InData&) {
         // Unlike the start point, the end point comes from the same sliders for both gradient
         // types.
         v.popup(PV2_GRADIENT_TYPE, 2);
         v.slider(PV2_END_X, 200);
       },
       [](const myParams& p) { return p.gradientEndX; }, 200 * 0.01},
      {"trim offset", [](ParamValues& v, PF_InData&) { v.slider(PV2_TRIM_OFFSET, 25); },
       [](const myParams& p) { return p.trimOffset; }, 25 * 0.01},
  };
  for (const ScalarCase& c : cases) {
    // The cases share one set of values and one input record, so both are put back to the defaults
    // before the next change is made.
    values_.reset();
    in_.downsample_x = in_.downsample_y = {1, 1};
    c.set(values_, in_);
    EXPECT_EQ(c.expected, c.field(convert())) << c.what;
  }
}

TEST_F(EffectParamsConversion, SquareAndPolygonClearIndividualExpansionsAndExtents) {
  for (A_long mode : {1, 2, 3}) {
    values_.reset();
    values_.popup(PV2_MODE, mode);
    // Relies on the six expansion parameters having consecutive positions. Each gets its own
    // value, 10 plus its position, so 15 to 20 below also reveals two fields that were mixed up.
    for (int n = PV2_EXPAND_WIDTH; n <= PV2_EXPAND_BOTTOM; ++n) values_.slider(n, 10 + n);
    values_.checkbox(PV2_ASCDESC_ON, true);
    const myParams p = convert();
    // Only mode 1 uses the individual expansions and the extents; modes 2 and 3 clear them even
    // though the sliders and the checkbox are set.
    const bool cleared = mode != 1;
    EXPECT_EQ(cleared ? 0 : 15, p.expandWidth) << "mode " << mode;
    EXPECT_EQ(cleared ? 0 : 16, p.expandHeight) << "mode " << mode;
    EXPECT_EQ(cleared ? 0 : 17, p.expandLeft) << "mode " << mode;
    EXPECT_EQ(cleared ? 0 : 18, p.expandRight) << "mode " << mode;
    EXPECT_EQ(cleared ? 0 : 19, p.expandTop) << "mode " << mode;
    EXPECT_EQ(cleared ? 0 : 20, p.expandBottom) << "mode " << mode;
    EXPECT_EQ(!cleared, p.ascDescOn) << "mode " << mode;
    // The uniform expansion is exempt from the clearing and keeps its default of 10 in all three
    // modes.
    EXPECT_EQ(10.0, p.uniformExpansion) << "mode " << mode;
  }
}

TEST_F(EffectParamsConversion, ColoursAndSwitches) {
  // The alpha of 7 must not show up in the result, and the blue of 51 gives 51/255 = 0.2.
  values_.color(PV2_FILL_COLOR, 7, 255, 0, 51);
  values_.color(PV2_START_COLOR, 255, 255, 0, 0);
  values_.color(PV2_END_COLOR, 255, 0, 0, 255);
  // The border has no separate opacity applied here, so its own alpha counts: 102/255 = 0.4.
  values_.color(PV2_BORDER_COLOR, 102, 0, 255, 0);
  // The opacity sliders replace the alpha of the gradient colours: both colours carry 255, yet 40
  // gives 0.4 and 0 gives 0.
  values_.slider(PV2_START_OPACITY, 40);
  values_.slider(PV2_END_OPACITY, 0);
  values_.checkbox(PV2_SIDE_LEFT, false);
  values_.checkbox(PV2_SIDE_TOP, false);
  values_.checkbox(PV2_BORDER_OVER_TEXT, true);
  values_.checkbox(PV2_SUBTRACT_BORDER, true);
  const myParams p = convert();
  EXPECT_FLOAT_EQ(1.0f, p.fillColor.alpha);  // the colour's own alpha is ignored
  EXPECT_FLOAT_EQ(1.0f, p.fillColor.red);
  EXPECT_FLOAT_EQ(0.2f, p.fillColor.blue);
  EXPECT_FLOAT_EQ(1.0f, p.gradientStartColor.red);
  EXPECT_FLOAT_EQ(static_cast<float>(40 * 0.01), p.gradientStartColor.alpha);
  EXPECT_FLOAT_EQ(1.0f, p.gradientEndColor.blue);
  EXPECT_FLOAT_EQ(0.0f, p.gradientEndColor.alpha);
  EXPECT_FLOAT_EQ(0.4f, p.borderColor.alpha);  // as the host returns it
  EXPECT_FLOAT_EQ(1.0f, p.borderColor.green);
  // sidesOn runs Top, Right, Bottom, Left
  EXPECT_FALSE(p.sidesOn[0]);
  EXPECT_TRUE(p.sidesOn[1]);
  EXPECT_TRUE(p.sidesOn[2]);
  EXPECT_FALSE(p.sidesOn[3]);
  EXPECT_TRUE(p.borderOverText);
  EXPECT_TRUE(p.subtractBorderFromFill);
  EXPECT_FALSE(p.subtractTextFromFill);
}

// Values outside the host's valid range must not make a whole-number conversion undefined.
TEST_F(EffectParamsConversion, WholeNumberConversionsClampOutOfRangeValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Converting a NaN or an out-of-range double to an integer is undefined in C++, so the limits
  // have to be applied first. Sides stay within 3 to 50, the stroke within the range of int and
  // opacity within 0 to 255; NaN gives 3, 0 and 0. The lowest int is written as a subtraction
  // because 2147483648 does not fit an int literal.
  const struct {
    double sides, stroke, opacity;
    int expectSides, expectStroke;
    double expectOpacity;
  } cases[] = {
      {nan, nan, nan, 3, 0, 0},
      {1e300, 1e300, 1e300, 50, 2147483647, 255},
      {-1e300, -1e300, -1e300, 3, -2147483647 - 1, 0},
      {2.0, 0.0, -5.0, 3, 0, 0},
      {50.99, 1000, 100, 50, 1000, 255},
  };
  for (const auto& c : cases) {
    values_.reset();
    // Needed for the stroke column: in the other modes polyStroke is 0 and the clamp would not be
    // seen.
    values_.popup(PV2_MODE, 3);
    values_.slider(PV2_NUM_SIDES, c.sides);
    values_.slider(PV2_STROKE_WIDTH, c.stroke);
    values_.slider(PV2_OPACITY, c.opacity);
    const myParams p = convert();
    EXPECT_EQ(c.expectSides, p.sides) << c.sides;
    EXPECT_EQ(c.expectStroke, p.polyStroke) << c.stroke;
    EXPECT_EQ(c.expectOpacity, p.opacity) << c.opacity;
  }
}

TEST_F(EffectParamsConversion, MissingColourSuiteOrBrokerRaisesBadCallback) {
  for (bool nullBroker : {false, true}) {
    // Lives for one pass of the loop and then puts the fixture's working table back, so each pass
    // starts from the same state.
    ColorSuiteOverride missing(nullptr);
    in_.pica_basicP = nullBroker ? nullptr : pvh::broker();
    try {
      convert();
      // Reached only when the conversion returns normally, which would otherwise let the test pass
      // without checking anything.
      ADD_FAILURE() << "no error raised";
    } catch (int err) {
      EXPECT_EQ(PF_Err_BAD_CALLBACK_PARAM, err);
    }
    // The error has to come before any colour is converted; the counter was zeroed in SetUp.
    EXPECT_EQ(0, colorCalls);
  }
}

}  // namespace
