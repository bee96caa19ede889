// Keeps the Effect Controls panel in step with Mode, gradient Type, Inherit Fill Color and
// Uniform Scale: hides, shows, renames and disables parameters; writes no value.
#include <cstring>
#include <initializer_list>

#include "AEGP_SuiteHandler.h"
#include "Commands.h"
#include "PV2.h"
#include "hideStream.h"

namespace {

constexpr unsigned char kHide = 1;
constexpr unsigned char kShow = 0;

// Popup values count from 1 in the order of the choices in ParamTable.cpp, so reordering those
// means changing these.
constexpr int kModeSquare = 2;
constexpr int kModePolygon = 3;
constexpr int kGradientLinear = 1;

// What one panel update holds. Every host call is made only while err is PF_Err_NONE.
struct PanelUpdate {
  PF_InData* in_data;
  AEGP_SuiteHandler* suites;
  AEGP_EffectRefH effect;
  PF_Err err;
  // Copies indexed by position, with the input layer at 0, so names and flags are edited here and
  // not in the host's own array.
  PF_ParamDef defs[PV2_NUM_PARAMS];
};

// Does nothing after a failure, which lets callers run on without checks and keeps the first
// error.
void setVisibility(PanelUpdate& u, int position, unsigned char hide) {
  if (u.err == PF_Err_NONE) u.err = hideStream(u.suites, position, &u.effect, hide);
}

void updateParamUI(PanelUpdate& u, int position) {
  if (u.err == PF_Err_NONE)
    u.err = u.suites->ParamUtilsSuite3()->PF_UpdateParamUI(u.in_data->effect_ref, position, &u.defs[position]);
}

void setName(PF_ParamDef& def, const char* name) {
  // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
  std::strncpy(def.name, name, sizeof def.name - 1);
  def.name[sizeof def.name - 1] = '\0';
}

// Uniform scaling leaves one visible slider: Scale X is renamed "Scale", while Scale Y is disabled
// and hidden. The other case sets the opposite of each, so switching back and forth leaves nothing
// behind.
void updateScaleSliders(PanelUpdate& u, bool uniform) {
  PF_ParamDef& scaleX = u.defs[PV2_SCALE_X];
  PF_ParamDef& scaleY = u.defs[PV2_SCALE_Y];
  setName(scaleY, "Scale Y");
  scaleY.param_type = PF_Param_FLOAT_SLIDER;
  if (uniform)
    scaleY.ui_flags |= PF_PUI_DISABLED;
  else
    scaleY.ui_flags &= ~PF_PUI_DISABLED;
  scaleY.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
  setName(scaleX, uniform ? "Scale" : "Scale X");
  scaleX.param_type = PF_Param_FLOAT_SLIDER;
  scaleX.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
  if (u.err != PF_Err_NONE) return;
  updateParamUI(u, PV2_SCALE_Y);
  updateParamUI(u, PV2_SCALE_X);
  setVisibility(u, PV2_SCALE_Y, uniform ? kHide : kShow);
}

// Square (2) hides the expansion, ascender and side-count controls but shows rounding, trim and
// individual sides. Polygon (3) shows the side count and hides the other five. Any other value is
// treated as Auto, which hides only the side count.
void updateModeGroups(PanelUpdate& u, int mode) {
  const unsigned char autoOnly = (mode == kModeSquare || mode == kModePolygon) ? kHide : kShow;
  setVisibility(u, PV2_EXPANSION_GROUP, autoOnly);
  setVisibility(u, PV2_ASCDESC_GROUP, autoOnly);

  const bool polygon = mode == kModePolygon;
  setVisibility(u, PV2_NUM_SIDES, polygon ? kShow : kHide);
  setVisibility(u, PV2_ROUNDING_GROUP, polygon ? kHide : kShow);
  setVisibility(u, PV2_TRIM_GROUP, polygon ? kHide : kShow);
  setVisibility(u, PV2_SIDES_GROUP, polygon ? kHide : kShow);
}

// A value other than 0 or 1 leaves the visibility as it was.
void updateBorderColor(PanelUpdate& u, A_long inheritFillColor) {
  if (inheritFillColor == 1) setVisibility(u, PV2_BORDER_COLOR, kHide);
  if (inheritFillColor == 0) setVisibility(u, PV2_BORDER_COLOR, kShow);
}

// Only 1 counts as linear; any other value gets the radial controls. Colours and opacities serve
// both types and are not touched.
void updateGradientControls(PanelUpdate& u, int gradientType) {
  const unsigned char radialOnly = gradientType == kGradientLinear ? kHide : kShow;
  const unsigned char linearOnly = gradientType == kGradientLinear ? kShow : kHide;
  for (int position : {PV2_SMOOTHNESS, PV2_RADIAL_START_X, PV2_RADIAL_START_Y}) setVisibility(u, position, radialOnly);
  for (int position : {PV2_LINEAR_START_X, PV2_LINEAR_START_Y, PV2_END_X, PV2_END_Y, PV2_PRESET_HORIZONTAL,
                       PV2_PRESET_VERTICAL})
    setVisibility(u, position, linearOnly);
}

void hideNeverShown(PanelUpdate& u) {
  for (int position : {PV2_HIDDEN_LEFT, PV2_HIDDEN_TOP, PV2_HIDDEN_RIGHT, PV2_HIDDEN_BOTTOM, PV2_CREATE_LAYER,
                       PV2_CORNER_TL_ON, PV2_CORNER_TR_ON, PV2_CORNER_BL_ON, PV2_CORNER_BR_ON})
    setVisibility(u, position, kHide);
}

// The empty group serves as a disabled caption above the four corner multipliers.
void showMultipliesCaption(PanelUpdate& u) {
  PF_ParamDef& group = u.defs[PV2_MULTIPLIES_GROUP];
  setName(group, "Multiplies Uniform Roundness");
  group.param_type = PF_Param_GROUP_START;
  group.ui_flags |= PF_PUI_DISABLED;
  group.flags |= PF_ParamFlag_START_COLLAPSED;
  updateParamUI(u, PV2_MULTIPLIES_GROUP);
}

// Clearing the handle makes a second call harmless. A dispose error is reported only if nothing
// failed before it.
void disposeEffect(PanelUpdate& u) {
  if (u.effect == nullptr) return;
  const A_Err err = u.suites->EffectSuite2()->AEGP_DisposeEffect(u.effect);
  u.effect = nullptr;
  if (u.err == PF_Err_NONE) u.err = err;
}

}  // namespace

// Copies the parameters, obtains an effect handle, runs the updates through the shared PanelUpdate
// and gives the handle back on both the normal and the exception path.
PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[]) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  PanelUpdate u;
  u.in_data = in_data;
  u.suites = &suites;
  u.effect = nullptr;
  u.err = PF_Err_NONE;
  for (int i = 0; i < PV2_NUM_PARAMS; ++i) u.defs[i] = *params[i];

  try {
    // The suite that disposes the effect handle is taken before the handle exists: a refusal
    // then ends the command with nothing held.
    suites.EffectSuite2();
    u.err = suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(0, in_data->effect_ref, &u.effect);
    // If no handle was obtained, u.err is set and the updates from here on make no host calls.
    updateScaleSliders(u, u.err == PF_Err_NONE && params[PV2_UNIFORM_SCALE]->u.bd.value == 1);
    updateModeGroups(u, params[PV2_MODE]->u.pd.value);
    updateBorderColor(u, params[PV2_INHERIT_FILL_COLOR]->u.bd.value);
    updateGradientControls(u, params[PV2_GRADIENT_TYPE]->u.pd.value);
    hideNeverShown(u);
    showMultipliesCaption(u);
  } catch (...) {
    // Disposal may throw as well; swallowing that lets the original exception be the one that
    // reaches EffectMain.
    try {
      disposeEffect(u);
    } catch (...) {
    }
    throw;
  }
  disposeEffect(u);
  return u.err;
}
