// Parameter values of one moment → the render record, field by field.
#include "InitiateParams.h"

#include <algorithm>
#include <cmath>

#include "AEGP_SuiteHandler.h"
#include "PV2.h"

namespace {

constexpr int kModeSquare = 2;
constexpr int kModePolygon = 3;
constexpr int kCapButt = 1;
constexpr int kGradientRadial = 2;
// Angles arrive as 16.16 fixed-point degrees: 90 degrees is 5898240, and dividing by 65536 gives
// 90 again.
constexpr double kFixedOne = 65536.0;
constexpr double kSkewPerPercent = 0.0025;  // a skew of 100 is a shear of 0.25

// Typed reads from the parameter array. Each accessor picks one union member without checking, so
// the index must belong to a parameter of that kind. It keeps only the pointer, so the array must
// outlive it.
struct Values {
  PF_ParamDef** params;
  double slider(int n) const { return params[n]->u.fs_d.value; }
  int popup(int n) const { return static_cast<int>(params[n]->u.pd.value); }
  bool checkbox(int n) const { return params[n]->u.bd.value != 0; }
  const PF_Pixel& color(int n) const { return params[n]->u.cd.value; }
  PF_Fixed angle(int n) const { return params[n]->u.ad.value; }
};

// Both parts are converted before dividing, since 1 / 2 in integers would be 0 instead of 0.5. The
// denominator must not be zero.
double downsample(const PF_RationalScale& scale) {
  return static_cast<double>(scale.num) / static_cast<double>(scale.den);
}

// Whole-number conversions clamp first, so that a value outside the host's valid range (or
// not a number) cannot make the conversion undefined.
int wholeSides(double v) {
  const double whole = std::floor(v);
  // The negated comparison also catches NaN, which would fail a plain whole < 3.0 test. So NaN and
  // 2.9 give 3, 7.8 gives 7 and 80 gives 50.
  if (!(whole >= 3.0)) return 3;
  if (whole > 50.0) return 50;
  return static_cast<int>(whole);
}

// Cuts toward zero, so 7.9 becomes 7. NaN is handled first because std::clamp would let it through
// to the cast.
int truncatedStroke(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The factor is 2.56 and not 2.55, so 50 percent gives exactly 128; 100 percent gives 256, which
// the clamp brings down to 255. The fraction is dropped, though the result is a double.
double opacityByte(double percent) {
  const double scaled = percent * 2.56;
  if (std::isnan(scaled)) return 0.0;
  return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

PF_PixelFloat fromByteColor(const PF_Pixel& c) {
  PF_PixelFloat f;
  f.alpha = 1.0f;
  f.red = static_cast<PF_FpShort>(c.red / 255.0);
  f.green = static_cast<PF_FpShort>(c.green / 255.0);
  f.blue = static_cast<PF_FpShort>(c.blue / 255.0);
  return f;
}

// Sets out->mode, which mattingAndExtents reads later, so this has to run before it.
void shape(const Values& v, myParams* out) {
  out->mode = v.popup(PV2_MODE);
  out->sides = wholeSides(v.slider(PV2_NUM_SIDES));
  // Only a polygon gets a polyStroke, in whole units: a slider value of 6.7 gives 6 and a half of
  // 3. The same slider also feeds strokeWidth in border(), where the fraction is kept.
  if (out->mode == kModePolygon) {
    out->polyStroke = truncatedStroke(v.slider(PV2_STROKE_WIDTH));
    out->halfPolyStroke = out->polyStroke * 0.5;
  } else {
    out->polyStroke = 0;
    out->halfPolyStroke = 0;
  }
  out->uniformExpansion = v.slider(PV2_UNIFORM_EXPANSION);
  out->expandWidth = v.slider(PV2_EXPAND_WIDTH);
  out->expandHeight = v.slider(PV2_EXPAND_HEIGHT);
  out->expandLeft = v.slider(PV2_EXPAND_LEFT);
  out->expandTop = v.slider(PV2_EXPAND_TOP);
  out->expandRight = v.slider(PV2_EXPAND_RIGHT);
  out->expandBottom = v.slider(PV2_EXPAND_BOTTOM);
  // In these two modes the individual expansions are dropped whatever their sliders say; only the
  // uniform expansion remains.
  if (out->mode == kModeSquare || out->mode == kModePolygon) {
    out->expandWidth = out->expandHeight = 0;
    out->expandLeft = out->expandTop = out->expandRight = out->expandBottom = 0;
  }
}

void corners(const Values& v, myParams* out) {
  out->capStyle = v.popup(PV2_CAP_STYLE);
  // The cap keeps roundness just below 1, so a slider value of 100 gives 0.999.
  double r = std::min(v.slider(PV2_ROUNDNESS) * 0.01, 0.999);
  // A butt-capped border needs some rounding to close its corners.
  if (out->capStyle == kCapButt && !(r > 0.01)) r = 0.005;
  out->roundness = r;
  // Each corner is a share of the overall roundness: with roundness 40 and a corner at 50 the
  // result is 0.5 * 0.4 = 0.2. The share never drops below 0.01, so a corner at 0 still gets 0.004
  // here.
  out->cornerTR = std::max(0.01, v.slider(PV2_CORNER_TR) * 0.01) * r;
  out->cornerBR = std::max(0.01, v.slider(PV2_CORNER_BR) * 0.01) * r;
  out->cornerBL = std::max(0.01, v.slider(PV2_CORNER_BL) * 0.01) * r;
  out->cornerTL = std::max(0.01, v.slider(PV2_CORNER_TL) * 0.01) * r;
}

void fill(const Values& v, PF_InData* in_data, AEGP_SuiteHandler& suites, myParams* out) {
  out->opacity = opacityByte(v.slider(PV2_OPACITY));
  out->fillColor = fromByteColor(v.color(PV2_FILL_COLOR));
  out->gradientOn = v.checkbox(PV2_GRADIENT_ON);
  out->gradientType = v.popup(PV2_GRADIENT_TYPE);
  // The lower bound of 0.1 keeps the value above zero when the slider is at 0.
  out->smoothness = std::max(0.1, v.slider(PV2_SMOOTHNESS) * 0.01);

  const PF_ColorParamSuite1* colors = suites.ColorParamSuite1();
  colors->PF_GetFloatingPointColorFromColorDef(in_data->effect_ref, v.params[PV2_START_COLOR],
                                               &out->gradientStartColor);
  // Set after the suite call that fills the color, so that the opacity slider decides the alpha.
  out->gradientStartColor.alpha = static_cast<PF_FpShort>(v.slider(PV2_START_OPACITY) * 0.01);
  colors->PF_GetFloatingPointColorFromColorDef(in_data->effect_ref, v.params[PV2_END_COLOR], &out->gradientEndColor);
  out->gradientEndColor.alpha = static_cast<PF_FpShort>(v.slider(PV2_END_OPACITY) * 0.01);

  // Radial and linear gradients have separate start parameters but share the end point, so
  // switching the type changes which start is read and leaves the end alone.
  if (out->gradientType == kGradientRadial) {
    out->gradientStartX = v.slider(PV2_RADIAL_START_X) * 0.01;
    out->gradientStartY = v.slider(PV2_RADIAL_START_Y) * 0.01;
  } else {
    out->gradientStartX = v.slider(PV2_LINEAR_START_X) * 0.01;
    out->gradientStartY = v.slider(PV2_LINEAR_START_Y) * 0.01;
  }
  out->gradientEndX = v.slider(PV2_END_X) * 0.01;
  out->gradientEndY = v.slider(PV2_END_Y) * 0.01;
}

void border(const Values& v, PF_InData* in_data, AEGP_SuiteHandler& suites, myParams* out) {
  out->borderOn = v.checkbox(PV2_BORDER_ON);
  out->borderSolo = v.checkbox(PV2_BORDER_SOLO);
  out->borderOverText = v.checkbox(PV2_BORDER_OVER_TEXT);
  // Needs out->dsx, which InitiateParams sets beforehand: a width of 20 at half resolution becomes
  // 10. The dash lengths below are scaled the same way.
  out->strokeWidth = v.slider(PV2_STROKE_WIDTH) * out->dsx;
  out->halfStrokeWidth = out->strokeWidth * 0.5;
  out->borderExpansion = v.slider(PV2_BORDER_EXPANSION);
  out->inheritFillColor = v.checkbox(PV2_INHERIT_FILL_COLOR);
  suites.ColorParamSuite1()->PF_GetFloatingPointColorFromColorDef(in_data->effect_ref, v.params[PV2_BORDER_COLOR],
                                                                  &out->borderColor);
  out->trimOn = v.checkbox(PV2_TRIM_ON);
  out->trimEnd = v.slider(PV2_TRIM_END) * 0.01;
  // Needs trimEnd from the line above, as the start may not pass the end: a start of 80 with an
  // end of 60 gives 0.6 for both, an empty range.
  out->trimStart = std::min(v.slider(PV2_TRIM_START) * 0.01, out->trimEnd);
  out->trimOffset = v.slider(PV2_TRIM_OFFSET) * 0.01;
  out->dashesOn = v.checkbox(PV2_DASH_ON);
  out->dashLength = v.slider(PV2_DASH_LENGTH) * out->dsx;
  out->dashGap = v.slider(PV2_DASH_GAP) * out->dsx;
  out->dashOffset = v.slider(PV2_DASH_OFFSET) * out->dsx;
  // The array runs clockwise from the top: top, right, bottom, left. Code that indexes it depends
  // on this order.
  out->sidesOn[0] = v.checkbox(PV2_SIDE_TOP);
  out->sidesOn[1] = v.checkbox(PV2_SIDE_RIGHT);
  out->sidesOn[2] = v.checkbox(PV2_SIDE_BOTTOM);
  out->sidesOn[3] = v.checkbox(PV2_SIDE_LEFT);
}

void transform(const Values& v, myParams* out) {
  out->offsetX = v.slider(PV2_OFFSET_X);
  out->offsetY = v.slider(PV2_OFFSET_Y);
  out->rotation = v.angle(PV2_ROTATION) / kFixedOne;
  out->uniformScale = v.checkbox(PV2_UNIFORM_SCALE);
  out->scaleX = v.slider(PV2_SCALE_X) * 0.01;
  // With uniform scale on, the vertical slider is ignored and the horizontal factor serves both
  // axes.
  out->scaleY = out->uniformScale ? out->scaleX : v.slider(PV2_SCALE_Y) * 0.01;
  out->skewX = v.slider(PV2_SKEW_X) * kSkewPerPercent;
  out->skewY = v.slider(PV2_SKEW_Y) * kSkewPerPercent;
  // Both skew origin offsets scale with the horizontal factor.
  out->skewOffsetX = v.slider(PV2_SKEW_OFFSET_X) * out->dsx;
  out->skewOffsetY = v.slider(PV2_SKEW_OFFSET_Y) * out->dsx;
  out->anchorX = v.popup(PV2_ANCHOR_X);
  out->anchorY = v.popup(PV2_ANCHOR_Y);
}

void mattingAndExtents(const Values& v, myParams* out) {
  out->matteTextToFill = v.checkbox(PV2_MATTE_TEXT_TO_FILL);
  out->subtractTextFromFill = v.checkbox(PV2_SUBTRACT_TEXT);
  out->subtractBorderFromFill = v.checkbox(PV2_SUBTRACT_BORDER);
  // Reads the mode set by shape(); square and polygon switch the stored extents off even when the
  // box is ticked.
  out->ascDescOn = v.checkbox(PV2_ASCDESC_ON) && out->mode != kModeSquare && out->mode != kModePolygon;
  // These three values are the ones that the Update Descenders action in Buttons.cpp measures and
  // writes.
  out->offsetDown = v.slider(PV2_OFFSET_DOWN);
  out->offsetUp = v.slider(PV2_OFFSET_UP);
  out->referenceScale = v.slider(PV2_REFERENCE_SCALE);
}

}  // namespace

// The order matters: the downsample factors come first because border() and transform() multiply
// by them, and shape() comes before mattingAndExtents(), which reads the mode. The caller owns the
// record.
void InitiateParams(PF_InData* in_data, PF_ParamDef** params, myParams* out) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const Values v{params};
  out->dsx = downsample(in_data->downsample_x);
  out->dsy = downsample(in_data->downsample_y);
  shape(v, out);
  corners(v, out);
  fill(v, in_data, suites, out);
  border(v, in_data, suites, out);
  transform(v, out);
  mattingAndExtents(v, out);
}
