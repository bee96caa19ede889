/*
 * Places a pass's drawing into the destination world through the host's transform_world, with one
 * matrix for a sharp frame or two for motion blur. placeWorld finds the pivot with anchorPoint and
 * lets placementMatrix chain the effect's own transform, the layer's position and rotation, and
 * the final offsets. For blur, the transform parameters are checked out again at the times found
 * by motionBlurTimes and checked in before the host transform runs. If one of these checkouts
 * fails, the frame's own values give an unblurred placement.
 */
#include "placement.h"

#include <cmath>

#include "AEGP_SuiteHandler.h"
#include "PV2.h"
#include "matrix.h"

namespace {

// Positions checked out again at the shutter times, in checkout order.
constexpr PF_ParamIndex kShutterPositions[9] = {PV2_OFFSET_X, PV2_OFFSET_Y,  PV2_ROTATION,
                                                PV2_SCALE_X,  PV2_SCALE_Y,  PV2_SKEW_X,
                                                PV2_SKEW_Y,   PV2_SKEW_OFFSET_X, PV2_SKEW_OFFSET_Y};
// Check-in order: open then close for the first five, then open then close for the last four.
constexpr int kCheckinOrder[18] = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 5, 6, 7, 8, 14, 15, 16, 17};

// The eighteen definitions checked out at the shutter times; whatever was checked out is
// checked in, in the fixed order, also when an exception leaves the placement.
class shutterCheckouts {
 public:
  explicit shutterCheckouts(PF_InData* in_data) : in_data_(in_data) {}
  ~shutterCheckouts() { checkinAll(); }
  shutterCheckouts(const shutterCheckouts&) = delete;
  shutterCheckouts& operator=(const shutterCheckouts&) = delete;

  // False as soon as one checkout fails; the rest are then not asked for.
  bool checkoutAll(const motionBlurInfo& blur) {
    const A_Time times[2] = {blur.open, blur.close};
    for (int t = 0; t < 2; ++t) {
      for (int k = 0; k < 9; ++k) {
        // Slots 0 to 8 belong to the shutter's opening and 9 to 17 to its closing, so slot 12 is
        // the closing scale X.
        const int slot = t * 9 + k;
        defs_[slot] = PF_ParamDef{};
        const PF_Err err = in_data_->inter.checkout_param(in_data_->effect_ref, kShutterPositions[k], times[t].value,
                                                          in_data_->time_step, in_data_->time_scale, &defs_[slot]);
        if (err != PF_Err_NONE) return false;
        // Marked only after success, so a failed checkout is not checked in.
        held_[slot] = true;
      }
    }
    return true;
  }

  void checkinAll() {
    for (int slot : kCheckinOrder) {
      if (!held_[slot]) continue;
      // Cleared before the host call, so a second run from the destructor skips this slot.
      held_[slot] = false;
      in_data_->inter.checkin_param(in_data_->effect_ref, &defs_[slot]);
    }
  }

  // Must be called while the checkouts are held, since it reads the definitions directly.
  transformValues valuesAt(int t, const myParams& params) const {
    const PF_ParamDef* d = &defs_[t * 9];
    transformValues v;
    v.offsetX = d[0].u.fs_d.value;
    v.offsetY = d[1].u.fs_d.value;
    // Angles arrive in 16.16 fixed point: 5898240 is 90 degrees.
    v.rotation = d[2].u.ad.value / 65536.0;
    v.scaleX = d[3].u.fs_d.value * 0.01;
    v.scaleY = params.uniformScale ? v.scaleX : d[4].u.fs_d.value * 0.01;
    v.skewX = d[5].u.fs_d.value * 0.0025;
    v.skewY = d[6].u.fs_d.value * 0.0025;
    v.skewOffsetX = d[7].u.fs_d.value * params.dsx;
    v.skewOffsetY = d[8].u.fs_d.value * params.dsx;
    return v;
  }

 private:
  PF_InData* in_data_;
  PF_ParamDef defs_[18] = {};
  bool held_[18] = {};
};

// A layer scale of 0 at the frame's time has no ratio; the world is then not rescaled.
double scaleRatio(double atT, double current) {
  // The unit cancels, so percentages and factors both work: 120 / 100 and 1.2 / 1.0 give the same
  // ratio.
  const double r = atT / current;
  return std::isfinite(r) ? r : 1.0;
}

}  // namespace

motionBlurInfo motionBlurTimes(PF_InData* in_data) {
  motionBlurInfo info = {false, {0, in_data->time_scale}, {0, in_data->time_scale}};
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  AEGP_LayerFlags layerFlags = 0;
  AEGP_CompFlags compFlags = 0;
  AEGP_LayerH layer = nullptr;
  AEGP_CompH comp = nullptr;
  // A failed lookup skips the ones after it and leaves compFlags at 0, so blur is reported as off.
  if (suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer) == A_Err_NONE &&
      suites.LayerSuite13()->AEGP_GetLayerFlags(layer, &layerFlags) == A_Err_NONE &&
      suites.LayerSuite13()->AEGP_GetLayerParentComp(layer, &comp) == A_Err_NONE) {
    suites.CompSuite19()->AEGP_GetCompFlags(comp, &compFlags);
  }
  info.on = (layerFlags & AEGP_LayerFlag_MOTION_BLUR) != 0 && (compFlags & AEGP_CompFlag_ENABLE_MOTION_BLUR) != 0;
  if (info.on) {
    const double step = in_data->time_step;
    // 65536 stands for one whole time step, and the closing time counts from the opening, not from
    // the current time. With current_time 5000, a step of 1000, phase -16384 and angle 32768, the
    // shutter runs from 4750 to 5250.
    info.open.value = in_data->current_time + static_cast<A_long>((in_data->shutter_phase / 65536.0) * step);
    info.close.value = info.open.value + static_cast<A_long>((in_data->shutter_angle / 65536.0) * step);
  }
  return info;
}

A_FloatPoint anchorPoint(const myParams& params, unsigned char pass, const coords& current) {
  const double hs = params.halfStrokeWidth;
  const double hp = params.halfPolyStroke;
  // Both passes must pivot about the same place although pass 1's box is larger or smaller by
  // borderExpansion. The pass with the inner box therefore moves its anchor out by e. At full
  // resolution with hs 2, hp 0 and an expansion of 10, the left anchor is -8 in pass 0 and 2 in
  // pass 1, whose box starts 10 further left. The middle needs no correction because the boxes
  // share a centre.
  double e = 0.0;
  if (pass == 0 && params.borderOn && params.borderExpansion > 0.01) e = params.borderExpansion;
  if (pass == 1 && params.borderOn && params.borderExpansion < 0.0) e = -params.borderExpansion;

  A_FloatPoint a = {0.0, 0.0};
  switch (params.anchorX) {
    case 1: a.x = (hs + hp) - e; break;
    case 2: a.x = (current.w * 0.5 + hs) + hp; break;
    case 3: a.x = ((current.w + hs) + hp) + e; break;
    default: break;
  }
  switch (params.anchorY) {
    case 1: a.y = (hs + hp) - e; break;
    case 2: a.y = (current.h * 0.5 + hs) + hp; break;
    case 3: a.y = ((current.h + hs) + hp) + e; break;
    default: break;
  }
  return a;
}

transformValues frameTransformValues(const myParams& params) {
  return {params.offsetX, params.offsetY, params.rotation,    params.scaleX,     params.scaleY,
          params.skewX,   params.skewY,   params.skewOffsetX, params.skewOffsetY};
}

PF_FloatMatrix placementMatrix(PF_InData* in_data, const myParams& params, A_FloatPoint anchor, double margin,
                               const transformValues& values, const coords& atT, const coords& current,
                               bool shutterTime) {
  PF_FloatMatrix m;
  SetIdentityMatrix(&m);
  // Skew, rotation and scale act about the origin, so the anchor is moved there first and put back
  // after the scale.
  TranslateMatrix(&m, -anchor.x, -anchor.y);
  TranslateMatrix(&m, values.skewOffsetX, values.skewOffsetY);
  SkewMatrix(&m, values.skewX, values.skewY);
  RotateMatrix(&m, in_data, values.rotation, 0.0, 0.0);
  ScaleMatrix(&m, values.scaleX, values.scaleY);
  TranslateMatrix(&m, anchor.x, anchor.y);
  // The box starts one margin inside the surface, so with margin 5 and x0 100 the surface's x of 5
  // lands at 100. The layer rotation then turns about that corner, which the measurement had
  // already turned forward.
  TranslateMatrix(&m, atT.x0 - margin, atT.y0 - margin);
  RotateMatrix(&m, in_data, atT.rotDeg, atT.x0, atT.y0);
  if (shutterTime) {
    // The drawing has the size measured at the frame's time, so it is rescaled to the layer scale
    // at the shutter time. The surrounding translations keep (x0 - margin, y0 - margin) in place.
    TranslateMatrix(&m, margin - atT.x0, margin - atT.y0);
    ScaleMatrix(&m, scaleRatio(atT.scaleX, current.scaleX), scaleRatio(atT.scaleY, current.scaleY));
    TranslateMatrix(&m, atT.x0 - margin, atT.y0 - margin);
  }
  // Applied after the rotations and scales, so the offset runs along the raster's axes.
  TranslateMatrix(&m, values.offsetX * params.dsx, values.offsetY * params.dsy);
  TranslateMatrix(&m, static_cast<double>(params.outOriginX), static_cast<double>(params.outOriginY));
  return m;
}

void placeWorld(PF_InData* in_data, const myParams& params, unsigned char pass, PF_LayerDef* dest,
                VH_EffectWorld& tempWorld, const PF_CompositeMode& mode, const coords& current, const coords& open,
                const coords& close, const motionBlurInfo& blur) {
  const A_FloatPoint anchor = anchorPoint(params, pass, current);
  // This is the same inset that anchorPoint adds as hs + hp; the two must agree.
  const double margin = params.halfPolyStroke + params.halfStrokeWidth;

  PF_FloatMatrix matrices[2];
  A_long count = 1;
  {
    shutterCheckouts checkouts(in_data);
    if (blur.on && checkouts.checkoutAll(blur)) {
      matrices[0] = placementMatrix(in_data, params, anchor, margin, checkouts.valuesAt(0, params), open, current, true);
      matrices[1] = placementMatrix(in_data, params, anchor, margin, checkouts.valuesAt(1, params), close, current, true);
      count = 2;
    }
    // The matrices already hold everything taken from the definitions, so these can go back before
    // the transform.
    checkouts.checkinAll();
  }
  if (count == 1) {
    // No motion blur, or a shutter-time value the host could not give: the unblurred placement.
    matrices[0] = placementMatrix(in_data, params, anchor, margin, frameTransformValues(params), current, current, false);
  }

  if (in_data->utils == nullptr || in_data->utils->transform_world == nullptr) return;
  // TRUE declares that the matrices map source to destination, which is how placementMatrix builds
  // them; with two, the host blurs between the opening and closing placements.
  in_data->utils->transform_world(in_data->effect_ref, in_data->quality, PF_MF_Alpha_STRAIGHT, in_data->field,
                                  tempWorld.GetWorld(), &mode, nullptr, matrices, count, TRUE, &dest->extent_hint,
                                  dest);
}
