/*
 * Holds the whole parameter list as one compile-time array and answers lookups into it. Small
 * constexpr builders, one per kind of control, fill the fields that their kind uses and put
 * neutral values in the rest, so a row in the array states just what sets it apart. ParamsSetup
 * walks the array from front to back to register the parameters, while pv2ParamRow turns a
 * position into a row by plain indexing. Both depend on array order matching host position, which
 * static assertions enforce. Nothing here changes at run time.
 */
#include "ParamTable.h"

#include "PV2.h"

namespace {

constexpr PF_ParamFlags kNone = 0;
// Makes the host send PF_Cmd_USER_CHANGED_PARAM when the user touches the control; Dispatch passes
// that on to UserChangedParam. Without it a button press would go unnoticed.
constexpr PF_ParamFlags kSupervise = PF_ParamFlag_SUPERVISE;
// Works together with PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, which is part of
// PV2_OUT_FLAGS2.
constexpr PF_ParamFlags kCollapsed = PF_ParamFlag_START_COLLAPSED;
// The second flag keeps the host from revealing the group, by opening its parents and scrolling to
// it, when it is unhidden. Trim Paths and Individual Sides are unhidden when Mode leaves Polygon.
constexpr PF_ParamFlags kCollapsedNoReveal = PF_ParamFlag_START_COLLAPSED | PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN;
// Filler for rows of other kinds; fillValue reads the colour field for PF_Param_COLOR alone.
constexpr PF_Pixel kNoColor = {0, 0, 0, 0};

// The valid range limits the values accepted, the slider range only the span that dragging covers.
// Uniform Expansion takes -2000 to 2000 but its slider runs from -100 to 100. A row that needs
// uiFlags, as Offset Down does, must spell out percent first.
constexpr PV2ParamRow slider(A_long pos, A_long id, const char* name, double dephault, float validMin, float validMax,
                             float sliderMin, float sliderMax, bool percent = false,
                             PF_ParamUIFlags uiFlags = PF_PUI_NONE) {
  return {pos,       id,      PF_Param_FLOAT_SLIDER, name, dephault, validMin, validMax, sliderMin, sliderMax,
          PF_Precision_TENTHS, percent, kNone, uiFlags, "", kNoColor};
}
// Values stay on the 0 to 100 scale: the percent flag alters the display, not the number, so a
// default of 100 is stored as 100 and not as 1.
constexpr PV2ParamRow percentSlider(A_long pos, A_long id, const char* name, double dephault, float validMin,
                                    float validMax, float sliderMin, float sliderMax) {
  return slider(pos, id, name, dephault, validMin, validMax, sliderMin, sliderMax, true);
}
// Takes one range for both limits, so whatever the user may type can also be reached by dragging.
// Integer precision governs the decimals shown; the value remains a floating-point number.
constexpr PV2ParamRow integerSlider(A_long pos, A_long id, const char* name, double dephault, float lo, float hi) {
  return {pos, id, PF_Param_FLOAT_SLIDER, name, dephault, lo, hi, lo, hi, PF_Precision_INTEGER, false,
          kNone, PF_PUI_NONE, "", kNoColor};
}
// The default counts from 1: in "Auto|Square|Polygon" 1 selects Auto, and the 2 of Anchor X
// selects Middle. It is widened to double because a row has a single default field for all kinds;
// fillValue converts it back, which is exact for such small whole numbers.
constexpr PV2ParamRow popup(A_long pos, A_long id, const char* name, int dephault, const char* choices,
                            PF_ParamFlags flags = kNone) {
  return {pos, id, PF_Param_POPUP, name, double(dephault), 0, 0, 0, 0, 0, false, flags, PF_PUI_NONE, choices,
          kNoColor};
}
constexpr PV2ParamRow checkbox(A_long pos, A_long id, const char* name, bool on) {
  return {pos, id, PF_Param_CHECKBOX, name, on ? 1.0 : 0.0, 0, 0, 0, 0, 0, false, kNone, PF_PUI_NONE, "",
          kNoColor};
}
// PF_Pixel stores alpha first, so the leading 255 makes the default opaque and red, green and blue
// follow it.
constexpr PV2ParamRow color(A_long pos, A_long id, const char* name, A_u_char red, A_u_char green, A_u_char blue) {
  return {pos, id, PF_Param_COLOR, name, 0, 0, 0, 0, 0, 0, false, kNone, PF_PUI_NONE, "", {255, red, green, blue}};
}
// Takes no default: fillValue sets an angle to a literal 0, so a nonzero default would need a
// change there as well.
constexpr PV2ParamRow angle(A_long pos, A_long id, const char* name) {
  return {pos, id, PF_Param_ANGLE, name, 0, 0, 0, 0, 0, 0, false, kNone, PF_PUI_NONE, "", kNoColor};
}
// A button has two texts: the caption on its face travels in the choices field, and name is the
// label beside it, such as "Presets" next to Horizontal. Supervision is built in because the press
// itself is what matters, not a stored value.
constexpr PV2ParamRow button(A_long pos, A_long id, const char* caption, const char* name = "",
                             PF_ParamUIFlags uiFlags = PF_PUI_NONE) {
  return {pos, id, PF_Param_BUTTON, name, 0, 0, 0, 0, 0, 0, false, kSupervise, uiFlags, caption, kNoColor};
}
// The rows up to the matching groupEnd belong to the group, and groups may nest.
constexpr PV2ParamRow groupStart(A_long pos, A_long id, const char* name, PF_ParamFlags flags = kCollapsed) {
  return {pos, id, PF_Param_GROUP_START, name, 0, 0, 0, 0, 0, 0, false, flags, PF_PUI_NONE, "", kNoColor};
}
// Closing a group takes a position and a disk id of its own, so it counts as a row like any
// control.
constexpr PV2ParamRow groupEnd(A_long pos, A_long id) {
  return {pos, id, PF_Param_GROUP_END, "", 0, 0, 0, 0, 0, 0, false, kNone, PF_PUI_NONE, "", kNoColor};
}

// Array order must agree with the position constants, so inserting a row means renumbering the
// positions after it, in step with PV2_NUM_PARAMS. The id is separate: saved values are found by
// it, so existing ids must keep their meaning when rows move. Group starts and ends pair like
// brackets: Trim Paths, Dashes and Individual Sides open and close inside Border. Equal labels,
// such as the several Enable boxes, are told apart by position and id. Choice order matters too:
// ParamsUI.cpp compares Mode with 2 and 3 and gradient Type with 1.
constexpr PV2ParamRow kRows[] = {
    popup(PV2_MODE, PV2_ID_MODE, "Mode", 1, "Auto|Square|Polygon", PF_ParamFlag_CANNOT_TIME_VARY | kSupervise),
    integerSlider(PV2_NUM_SIDES, PV2_ID_NUM_SIDES, "Number of Sides", 3, 3, 50),
    slider(PV2_UNIFORM_EXPANSION, PV2_ID_UNIFORM_EXPANSION, "Uniform Expansion", 10, -2000, 2000, -100, 100),
    groupStart(PV2_EXPANSION_GROUP, PV2_ID_EXPANSION_GROUP, "Individual Expansion"),
    slider(PV2_EXPAND_WIDTH, PV2_ID_EXPAND_WIDTH, "Width", 0, -2000, 2000, -100, 100),
    slider(PV2_EXPAND_HEIGHT, PV2_ID_EXPAND_HEIGHT, "Height", 0, -2000, 2000, -100, 100),
    slider(PV2_EXPAND_LEFT, PV2_ID_EXPAND_LEFT, "Left", 0, -2000, 2000, -100, 100),
    slider(PV2_EXPAND_RIGHT, PV2_ID_EXPAND_RIGHT, "Right", 0, -2000, 2000, -100, 100),
    slider(PV2_EXPAND_TOP, PV2_ID_EXPAND_TOP, "Top", 0, -2000, 2000, -100, 100),
    slider(PV2_EXPAND_BOTTOM, PV2_ID_EXPAND_BOTTOM, "Bottom", 0, -2000, 2000, -100, 100),
    button(PV2_RESET_EXPANSION, PV2_ID_RESET_EXPANSION, "Reset Expansion"),
    groupEnd(PV2_EXPANSION_GROUP_END, PV2_ID_EXPANSION_GROUP_END),
    percentSlider(PV2_OPACITY, PV2_ID_OPACITY, "Opacity", 100, 0, 100, 0, 100),
    color(PV2_FILL_COLOR, PV2_ID_FILL_COLOR, "Color", 128, 128, 128),
    percentSlider(PV2_ROUNDNESS, PV2_ID_ROUNDNESS, "Roundness", 0, 0, 100, 0, 100),
    groupStart(PV2_ROUNDING_GROUP, PV2_ID_ROUNDING_GROUP, "Individual Rounding"),
    checkbox(PV2_CORNER_TL_ON, PV2_ID_CORNER_TL_ON, "Top Left", true),
    checkbox(PV2_CORNER_TR_ON, PV2_ID_CORNER_TR_ON, "Top Right", true),
    checkbox(PV2_CORNER_BL_ON, PV2_ID_CORNER_BL_ON, "Bottom Left", true),
    checkbox(PV2_CORNER_BR_ON, PV2_ID_CORNER_BR_ON, "Bottom Right", true),
    groupStart(PV2_MULTIPLIES_GROUP, PV2_ID_MULTIPLIES_GROUP, "Multiplies Uniform Roundness"),
    groupEnd(PV2_MULTIPLIES_GROUP_END, PV2_ID_MULTIPLIES_GROUP_END),
    percentSlider(PV2_CORNER_TL, PV2_ID_CORNER_TL, "Top Left", 100, 0, 100, 0, 100),
    percentSlider(PV2_CORNER_TR, PV2_ID_CORNER_TR, "Top Right", 100, 0, 100, 0, 100),
    percentSlider(PV2_CORNER_BL, PV2_ID_CORNER_BL, "Bottom Left", 100, 0, 100, 0, 100),
    percentSlider(PV2_CORNER_BR, PV2_ID_CORNER_BR, "Bottom Right", 100, 0, 100, 0, 100),
    button(PV2_RESET_ROUNDNESS, PV2_ID_RESET_ROUNDNESS, "Reset Roundness"),
    groupEnd(PV2_ROUNDING_GROUP_END, PV2_ID_ROUNDING_GROUP_END),
    groupStart(PV2_GRADIENT_GROUP, PV2_ID_GRADIENT_GROUP, "Gradient"),
    checkbox(PV2_GRADIENT_ON, PV2_ID_GRADIENT_ON, "Enable", false),
    popup(PV2_GRADIENT_TYPE, PV2_ID_GRADIENT_TYPE, "Type", 1, "Linear|Radial", kSupervise),
    percentSlider(PV2_RADIAL_START_X, PV2_ID_RADIAL_START_X, "Start Position X", 50, -1000, 1000, -100, 100),
    percentSlider(PV2_RADIAL_START_Y, PV2_ID_RADIAL_START_Y, "Start Position Y", 50, -1000, 1000, -100, 100),
    percentSlider(PV2_SMOOTHNESS, PV2_ID_SMOOTHNESS, "Smoothness", 50, 0, 100, 0, 100),
    color(PV2_START_COLOR, PV2_ID_START_COLOR, "Start Color", 255, 255, 255),
    percentSlider(PV2_LINEAR_START_X, PV2_ID_LINEAR_START_X, "Start Position X", 50, -1000, 100, 0, 100),
    percentSlider(PV2_LINEAR_START_Y, PV2_ID_LINEAR_START_Y, "Start Position Y", 0, -1000, 100, 0, 100),
    color(PV2_END_COLOR, PV2_ID_END_COLOR, "End Color", 0, 0, 0),
    percentSlider(PV2_END_X, PV2_ID_END_X, "End Position X", 50, 0, 1000, 0, 100),
    percentSlider(PV2_END_Y, PV2_ID_END_Y, "End Position Y", 100, 0, 1000, 0, 100),
    button(PV2_SWAP_COLORS, PV2_ID_SWAP_COLORS, "Swap Colors", "", PF_PUI_ECW_SEPARATOR),
    button(PV2_PRESET_HORIZONTAL, PV2_ID_PRESET_HORIZONTAL, "Horizontal", "Presets"),
    button(PV2_PRESET_VERTICAL, PV2_ID_PRESET_VERTICAL, "Vertical"),
    percentSlider(PV2_START_OPACITY, PV2_ID_START_OPACITY, "Start Opacity", 100, 0, 100, 0, 100),
    percentSlider(PV2_END_OPACITY, PV2_ID_END_OPACITY, "End Opacity", 100, 0, 100, 0, 100),
    groupEnd(PV2_GRADIENT_GROUP_END, PV2_ID_GRADIENT_GROUP_END),
    groupStart(PV2_BORDER_GROUP, PV2_ID_BORDER_GROUP, "Border", kCollapsedNoReveal),
    checkbox(PV2_BORDER_ON, PV2_ID_BORDER_ON, "Enable", false),
    checkbox(PV2_BORDER_SOLO, PV2_ID_BORDER_SOLO, "Solo", false),
    checkbox(PV2_BORDER_OVER_TEXT, PV2_ID_BORDER_OVER_TEXT, "Place Border over Text", false),
    slider(PV2_STROKE_WIDTH, PV2_ID_STROKE_WIDTH, "Stroke Width", 2, 0, 1000, 0, 1000),
    slider(PV2_BORDER_EXPANSION, PV2_ID_BORDER_EXPANSION, "Expansion", 0, -2000, 2000, -100, 100),
    checkbox(PV2_INHERIT_FILL_COLOR, PV2_ID_INHERIT_FILL_COLOR, "Inherit Fill Color", false),
    color(PV2_BORDER_COLOR, PV2_ID_BORDER_COLOR, "Color", 255, 255, 255),
    popup(PV2_CAP_STYLE, PV2_ID_CAP_STYLE, "Cap Style", 1, "Butt|Round|Square"),
    groupStart(PV2_TRIM_GROUP, PV2_ID_TRIM_GROUP, "Trim Paths", kCollapsedNoReveal),
    checkbox(PV2_TRIM_ON, PV2_ID_TRIM_ON, "Enable", false),
    percentSlider(PV2_TRIM_START, PV2_ID_TRIM_START, "Start", 0, 0, 100, 0, 100),
    percentSlider(PV2_TRIM_END, PV2_ID_TRIM_END, "End", 100, 0, 100, 0, 100),
    percentSlider(PV2_TRIM_OFFSET, PV2_ID_TRIM_OFFSET, "Offset", 0, 0, 100, 0, 100),
    groupEnd(PV2_TRIM_GROUP_END, PV2_ID_TRIM_GROUP_END),
    groupStart(PV2_DASH_GROUP, PV2_ID_DASH_GROUP, "Dashes", kCollapsedNoReveal),
    checkbox(PV2_DASH_ON, PV2_ID_DASH_ON, "Enable", false),
    slider(PV2_DASH_LENGTH, PV2_ID_DASH_LENGTH, "Length", 20, 0, 1000, 0, 100),
    slider(PV2_DASH_GAP, PV2_ID_DASH_GAP, "Gap", 20, 0, 1000, 0, 100),
    slider(PV2_DASH_OFFSET, PV2_ID_DASH_OFFSET, "Offset", 0, -5000, 5000, 0, 1000),
    groupEnd(PV2_DASH_GROUP_END, PV2_ID_DASH_GROUP_END),
    groupStart(PV2_SIDES_GROUP, PV2_ID_SIDES_GROUP, "Individual Sides", kCollapsedNoReveal),
    checkbox(PV2_SIDE_LEFT, PV2_ID_SIDE_LEFT, "Left", true),
    checkbox(PV2_SIDE_RIGHT, PV2_ID_SIDE_RIGHT, "Right", true),
    checkbox(PV2_SIDE_TOP, PV2_ID_SIDE_TOP, "Top", true),
    checkbox(PV2_SIDE_BOTTOM, PV2_ID_SIDE_BOTTOM, "Bottom", true),
    button(PV2_RESET_SIDES, PV2_ID_RESET_SIDES, "Reset Per Side"),
    groupEnd(PV2_SIDES_GROUP_END, PV2_ID_SIDES_GROUP_END),
    groupEnd(PV2_BORDER_GROUP_END, PV2_ID_BORDER_GROUP_END),
    groupStart(PV2_TRANSFORM_GROUP, PV2_ID_TRANSFORM_GROUP, "Transform"),
    slider(PV2_OFFSET_X, PV2_ID_OFFSET_X, "Offset X", 0, -5000, 5000, -1000, 1000),
    slider(PV2_OFFSET_Y, PV2_ID_OFFSET_Y, "Offset Y", 0, -5000, 5000, -1000, 1000),
    angle(PV2_ROTATION, PV2_ID_ROTATION, "Rotation"),
    checkbox(PV2_UNIFORM_SCALE, PV2_ID_UNIFORM_SCALE, "Uniform Scale", true),
    percentSlider(PV2_SCALE_X, PV2_ID_SCALE_X, "Scale X", 100, 0, 120, 0, 100),
    percentSlider(PV2_SCALE_Y, PV2_ID_SCALE_Y, "Scale Y", 100, 0, 120, 0, 100),
    groupStart(PV2_SKEW_GROUP, PV2_ID_SKEW_GROUP, "Skew"),
    percentSlider(PV2_SKEW_X, PV2_ID_SKEW_X, "Skew X", 0, -2000, 2000, -100, 100),
    percentSlider(PV2_SKEW_Y, PV2_ID_SKEW_Y, "Skew Y", 0, -2000, 2000, -100, 100),
    slider(PV2_SKEW_OFFSET_X, PV2_ID_SKEW_OFFSET_X, "Offset X", 0, -5000, 5000, -1000, 1000),
    slider(PV2_SKEW_OFFSET_Y, PV2_ID_SKEW_OFFSET_Y, "Offset Y", 0, -5000, 5000, -1000, 1000),
    groupEnd(PV2_SKEW_GROUP_END, PV2_ID_SKEW_GROUP_END),
    popup(PV2_ANCHOR_X, PV2_ID_ANCHOR_X, "Anchor X", 2, "Left|Middle|Right"),
    popup(PV2_ANCHOR_Y, PV2_ID_ANCHOR_Y, "Anchor Y", 2, "Top|Middle|Bottom"),
    button(PV2_RESET_TRANSFORMS, PV2_ID_RESET_TRANSFORMS, "Reset Transforms"),
    groupEnd(PV2_TRANSFORM_GROUP_END, PV2_ID_TRANSFORM_GROUP_END),
    groupStart(PV2_MATTING_GROUP, PV2_ID_MATTING_GROUP, "Matting"),
    checkbox(PV2_MATTE_TEXT_TO_FILL, PV2_ID_MATTE_TEXT_TO_FILL, "Matte Text to Fill", false),
    checkbox(PV2_SUBTRACT_TEXT, PV2_ID_SUBTRACT_TEXT, "Subtract Text from Fill", false),
    checkbox(PV2_SUBTRACT_BORDER, PV2_ID_SUBTRACT_BORDER, "Subtract Border from Fill", false),
    groupEnd(PV2_MATTING_GROUP_END, PV2_ID_MATTING_GROUP_END),
    button(PV2_CREATE_LAYER, PV2_ID_CREATE_LAYER, "Create Layer"),
    groupStart(PV2_ASCDESC_GROUP, PV2_ID_ASCDESC_GROUP, "Ascenders/Descenders"),
    checkbox(PV2_ASCDESC_ON, PV2_ID_ASCDESC_ON, "Enable", false),
    button(PV2_UPDATE_VERTICES, PV2_ID_UPDATE_VERTICES, "Update Vertices"),
    slider(PV2_OFFSET_DOWN, PV2_ID_OFFSET_DOWN, "Offset Down", 0, -30000, 30000, -300, 300, false, PF_PUI_NO_ECW_UI),
    slider(PV2_OFFSET_UP, PV2_ID_OFFSET_UP, "Offset Up", 0, -30000, 30000, -300, 300, false, PF_PUI_NO_ECW_UI),
    slider(PV2_REFERENCE_SCALE, PV2_ID_REFERENCE_SCALE, "Reference Scale", 0, -30000, 30000, -300, 300, false,
           PF_PUI_NO_ECW_UI),
    groupEnd(PV2_ASCDESC_GROUP_END, PV2_ID_ASCDESC_GROUP_END),
    slider(PV2_HIDDEN_LEFT, PV2_ID_HIDDEN_LEFT, "Left", 0, -1000, 1000, -1000, 1000),
    slider(PV2_HIDDEN_TOP, PV2_ID_HIDDEN_TOP, "Top", 0, -1000, 1000, -1000, 1000),
    slider(PV2_HIDDEN_RIGHT, PV2_ID_HIDDEN_RIGHT, "Right", 0, -1000, 1000, -1000, 1000),
    slider(PV2_HIDDEN_BOTTOM, PV2_ID_HIDDEN_BOTTOM, "Bottom", 0, -1000, 1000, -1000, 1000),
};

constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

// Index 0 must hold position 1 and index 108 position 109; the first row that breaks the pattern
// gives false. This is what lets pv2ParamRow index directly instead of searching.
constexpr bool rowsFollowPositions() {
  for (int i = 0; i < kRowCount; ++i)
    if (kRows[i].position != i + 1) return false;
  return true;
}

// PV2_NUM_PARAMS also counts the input layer at position 0, which has no row: 109 rows against
// 110.
static_assert(kRowCount == PV2_NUM_PARAMS - 1, "one row per position after the input layer");
// Two swapped rows keep the count right, so this catches what the count check cannot.
static_assert(rowsFollowPositions(), "row n describes position n + 1");

}  // namespace

// The array has static storage, so callers must not free it. It has no end marker; pv2ParamCount
// gives the bound.
const PV2ParamRow* pv2ParamTable() { return kRows; }

int pv2ParamCount() { return kRowCount; }

const PV2ParamRow* pv2ParamRow(A_long position) {
  // Position 0 is the input layer and yields null, as do negative positions and those past 109.
  // Position 1 maps to index 0, and 109 to index 108.
  if (position < 1 || position > kRowCount) return nullptr;
  return &kRows[position - 1];
}

A_short pv2ChoiceCount(const PV2ParamRow& row) {
  // Buttons keep their caption in the same field, so without this test a caption would be counted
  // as a choice.
  if (row.type != PF_Param_POPUP) return 0;
  // Bars separate choices rather than end them, so the count starts at 1: "Linear|Radial" has one
  // bar and gives 2.
  A_short count = 1;
  for (const char* c = row.choices; *c != '\0'; ++c)
    if (*c == '|') ++count;
  return count;
}
