// The parameter definitions that parameter setup hands to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "PV2.h"
#include "ParamTable.h"

// C linkage leaves the parameter types out of the symbol, so if the entry point's signature
// changes, this hand-written declaration would still link and has to be changed with it.
extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

namespace {

// What the host receives: a copy of every added definition, and the strings it points to.
struct AddedParam {
  PF_ProgPtr ref;
  PF_ParamIndex index;
  // A shallow copy: string pointers inside the union still refer to the effect's memory, so the
  // characters are copied apart into text.
  PF_ParamDef def;
  std::string text;  // popup choices, button caption or checkbox label
};

// Element i holds the parameter at position i + 1, because the input layer takes position 0 and is
// not added through the callback.
std::vector<AddedParam> added;
int failOnCall = 0;  // 1-based add_param call to fail; 0 never
// The test expects this very code back from EffectMain, so replacing it with another error on the
// way out would show.
constexpr PF_Err kHostError = 0x4B1D;
int nameCopies = 0;

// Stands in for the host's add_param. The call number is the count recorded so far plus one, and
// the check comes before anything is stored: with failOnCall 5, four entries exist when the call
// fails and four remain. The lists live at namespace level because a plain function pointer can't
// carry a fixture with it.
PF_Err recordAddParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  if (static_cast<int>(added.size()) + 1 == failOnCall) return kHostError;
  // Has to be copied before the memset below, which destroys the caller's record.
  AddedParam p{ref, index, *def, ""};
  // The type is tested first because these pointers share a union with numeric values. A null
  // pointer leaves text empty.
  if (def->param_type == PF_Param_POPUP && def->u.pd.u.namesptr) p.text = def->u.pd.u.namesptr;
  if (def->param_type == PF_Param_BUTTON && def->u.button_d.u.namesptr) p.text = def->u.button_d.u.namesptr;
  if (def->param_type == PF_Param_CHECKBOX && def->u.bd.u.nameptr) p.text = def->u.bd.u.nameptr;
  added.push_back(p);
  // The effect refills its record for the next parameter: scribble on it to prove it does.
  std::memset(def, 0x5A, sizeof *def);
  return PF_Err_NONE;
}

// Installed as the host's strcpy, so nameCopies counts the copies that go through the callback
// table.
A_char* countingStrcpy(A_char* dst, const A_char* src) {
  ++nameCopies;
  return std::strcpy(dst, src);
}

// A minimal host: everything is zeroed except the callbacks and the reference that setup needs
// here. A further callback used by setup would be a null pointer until SetUp fills it in.
class EffectParamsSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    added.clear();
    failOnCall = 0;
    nameCopies = 0;
    std::memset(&utils_, 0, sizeof utils_);
    utils_.ansi.strcpy = countingStrcpy;
    std::memset(&in_, 0, sizeof in_);
    in_.utils = &utils_;
    in_.inter.add_param = recordAddParam;
    // Just a recognisable non-null value; the tests compare it with the reference handed to
    // add_param.
    in_.effect_ref = reinterpret_cast<PF_ProgPtr>(&utils_);
    std::memset(&out_, 0, sizeof out_);
    // Neither zero nor a possible count, so a test can tell whether setup wrote to the field.
    out_.num_params = -3;
  }

  PF_Err run() { return EffectMain(PF_Cmd_PARAMS_SETUP, &in_, &out_, nullptr, nullptr, nullptr); }
  // Takes a position counted from 1. The vector's bounds check throws for a position that was not
  // recorded, instead of reading past the end.
  const PF_ParamDef& at(int position) const { return added.at(position - 1).def; }

  PF_UtilCallbacks utils_;
  PF_InData in_;
  PF_OutData out_;
};

// The total is one more than the calls, 109 + 1 = 110, for the input layer. One name copy per call
// means that even a parameter with an empty name goes through the host's strcpy. Index -1 asks the
// host to append.
TEST_F(EffectParamsSetup, AddsOneHundredNineAndCountsTheInputLayer) {
  ASSERT_EQ(PF_Err_NONE, run());
  EXPECT_EQ(110, out_.num_params);
  ASSERT_EQ(109u, added.size());
  EXPECT_EQ(109, nameCopies);
  for (const AddedParam& p : added) {
    EXPECT_EQ(in_.effect_ref, p.ref);
    EXPECT_EQ(-1, p.index);
  }
}

TEST_F(EffectParamsSetup, AHostErrorStopsAtOnceAndLeavesTheCountAlone) {
  failOnCall = 5;
  EXPECT_EQ(kHostError, run());
  EXPECT_EQ(4u, added.size());  // the fifth call failed, no sixth was made
  // Still the value from SetUp: the count is written only when every parameter has been accepted.
  EXPECT_EQ(-3, out_.num_params);
}

// Matches call i with table row i, field by field. Because the host callback fills the record with
// 0x5A after each call, leftovers from the previous parameter would show up in the fields expected
// to be zero.
TEST_F(EffectParamsSetup, DefinitionsFollowTheTableAndCarryNothingElse) {
  ASSERT_EQ(PF_Err_NONE, run());
  // Must stop the test on a mismatch, since the loop below indexes added by the table's count.
  ASSERT_EQ(pv2ParamCount(), static_cast<int>(added.size()));
  std::set<A_long> ids;
  for (int i = 0; i < pv2ParamCount(); ++i) {
    const PV2ParamRow& row = pv2ParamTable()[i];
    const PF_ParamDef& d = added[i].def;
    SCOPED_TRACE("position " + std::to_string(row.position));
    // The insertion reports false for a repeated id. The host matches saved values to parameters
    // by id, so two parameters can't share one.
    EXPECT_TRUE(ids.insert(d.uu.id).second) << "disk id " << d.uu.id << " serves two parameters";
    EXPECT_EQ(row.type, d.param_type);
    EXPECT_STREQ(row.name, d.name);
    // Leaves room for the terminator in the 32-byte name field.
    EXPECT_LE(std::strlen(d.name), 31u);
    EXPECT_EQ(row.flags, d.flags);
    EXPECT_EQ(row.uiFlags, d.ui_flags);
    EXPECT_EQ(0, d.ui_width);
    EXPECT_EQ(0, d.ui_height);
    switch (d.param_type) {
      case PF_Param_FLOAT_SLIDER:
        // The starting value and the value restored by a reset have to agree.
        EXPECT_EQ(d.u.fs_d.value, d.u.fs_d.dephault);
        EXPECT_FLOAT_EQ(0.05f, d.u.fs_d.curve_tolerance);
        EXPECT_EQ(0, d.u.fs_d.phase);
        EXPECT_EQ(0, d.u.fs_d.fs_flags);
        EXPECT_EQ('\0', d.u.fs_d.value_str[0]);
        EXPECT_EQ(row.percent ? 1 : 0, d.u.fs_d.display_flags);
        EXPECT_LE(d.u.fs_d.valid_min, d.u.fs_d.value);
        EXPECT_GE(d.u.fs_d.valid_max, d.u.fs_d.value);
        break;
      case PF_Param_POPUP: {
        EXPECT_EQ(d.u.pd.value, d.u.pd.dephault);
        EXPECT_GE(d.u.pd.value, 1);
        EXPECT_LE(d.u.pd.value, d.u.pd.num_choices);
        // Choices are separated by bars, so one bar, as in "Linear|Radial", means two choices.
        int bars = 0;
        for (char c : added[i].text) bars += c == '|';
        EXPECT_EQ(bars + 1, d.u.pd.num_choices);
        break;
      }
      case PF_Param_CHECKBOX:
        EXPECT_EQ(d.u.bd.value, d.u.bd.dephault);
        // An empty label is wanted, but through a real pointer. The recorded text is empty for
        // null as well, so both checks are needed.
        EXPECT_NE(nullptr, d.u.bd.u.nameptr);
        EXPECT_EQ("", added[i].text);
        break;
      case PF_Param_COLOR:
        EXPECT_EQ(0, std::memcmp(&d.u.cd.value, &d.u.cd.dephault, sizeof(PF_Pixel)));
        EXPECT_EQ(255, d.u.cd.value.alpha);
        break;
      case PF_Param_ANGLE:
        EXPECT_EQ(0, d.u.ad.value);
        EXPECT_EQ(0, d.u.ad.dephault);
        break;
      case PF_Param_BUTTON:
        EXPECT_EQ(0, d.u.button_d.value);
        EXPECT_FALSE(added[i].text.empty());
        EXPECT_EQ(PF_ParamFlag_SUPERVISE, d.flags);
        break;
      case PF_Param_GROUP_START:
      case PF_Param_GROUP_END: {
        // The whole union is compared, so bytes left from the 0x5A fill or from an earlier slider
        // make this fail.
        const unsigned char zero[sizeof d.u] = {};
        EXPECT_EQ(0, std::memcmp(zero, &d.u, sizeof zero)) << "a group carries no value";
        if (d.param_type == PF_Param_GROUP_END) {
          EXPECT_STREQ("", d.name);
          EXPECT_EQ(0, d.flags);
        }
        break;
      }
      default:
        ADD_FAILURE() << "unexpected type " << d.param_type;
    }
  }
}

// Popup values start at 1, so the anchors' default of 2 selects "Middle".
TEST_F(EffectParamsSetup, PopupsCountFromOne) {
  ASSERT_EQ(PF_Err_NONE, run());
  const struct {
    int position;
    A_long value;
    const char* choices;
  } popups[] = {{PV2_MODE, 1, "Auto|Square|Polygon"},
                {PV2_GRADIENT_TYPE, 1, "Linear|Radial"},
                {PV2_CAP_STYLE, 1, "Butt|Round|Square"},
                {PV2_ANCHOR_X, 2, "Left|Middle|Right"},
                {PV2_ANCHOR_Y, 2, "Top|Middle|Bottom"}};
  for (const auto& p : popups) {
    EXPECT_EQ(p.value, at(p.position).u.pd.value) << p.choices;
    // One side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(p.choices, added[p.position - 1].text);
    // The comparison yields 1 for the gradient type, giving 3 - 1 = 2 choices; the other popups
    // have 3.
    EXPECT_EQ(3 - (p.position == PV2_GRADIENT_TYPE), at(p.position).u.pd.num_choices) << p.choices;
  }
  // The mode can't be keyframed, and the effect is told when the user changes it.
  EXPECT_EQ(PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE, at(PV2_MODE).flags);
}

// The valid range limits what can be typed, the slider range what can be dragged. They may differ:
// the linear start accepts -1000 to 100 while its slider runs from 0 to 100. The expected numbers
// are whole and exact in float, so plain equality holds.
TEST_F(EffectParamsSetup, SliderRangesAtTheirEdges) {
  ASSERT_EQ(PF_Err_NONE, run());
  const struct {
    int position;
    float validMin, validMax, sliderMin, sliderMax;
    double dephault;
  } sliders[] = {
      {PV2_NUM_SIDES, 3, 50, 3, 50, 3},
      {PV2_RADIAL_START_X, -1000, 1000, -100, 100, 50},
      {PV2_RADIAL_START_Y, -1000, 1000, -100, 100, 50},
      {PV2_LINEAR_START_X, -1000, 100, 0, 100, 50},
      {PV2_LINEAR_START_Y, -1000, 100, 0, 100, 0},
      {PV2_END_X, 0, 1000, 0, 100, 50},
      {PV2_END_Y, 0, 1000, 0, 100, 100},
      {PV2_SCALE_X, 0, 120, 0, 100, 100},
      {PV2_SCALE_Y, 0, 120, 0, 100, 100},
      {PV2_DASH_OFFSET, -5000, 5000, 0, 1000, 0},
      {PV2_STROKE_WIDTH, 0, 1000, 0, 1000, 2},
      {PV2_OFFSET_DOWN, -30000, 30000, -300, 300, 0},
      {PV2_OFFSET_UP, -30000, 30000, -300, 300, 0},
      {PV2_REFERENCE_SCALE, -30000, 30000, -300, 300, 0},
      {PV2_OPACITY, 0, 100, 0, 100, 100},
      {PV2_UNIFORM_EXPANSION, -2000, 2000, -100, 100, 10},
  };
  for (const auto& s : sliders) {
    const PF_FloatSliderDef& fs = at(s.position).u.fs_d;
    SCOPED_TRACE(at(s.position).name);
    EXPECT_EQ(s.validMin, fs.valid_min);
    EXPECT_EQ(s.validMax, fs.valid_max);
    EXPECT_EQ(s.sliderMin, fs.slider_min);
    EXPECT_EQ(s.sliderMax, fs.slider_max);
    EXPECT_EQ(s.dephault, fs.value);
  }
  // These three are kept out of the effect's control panel but still exist as parameters.
  for (int position : {PV2_OFFSET_DOWN, PV2_OFFSET_UP, PV2_REFERENCE_SCALE})
    EXPECT_EQ(PF_PUI_NO_ECW_UI, at(position).ui_flags);
}

TEST_F(EffectParamsSetup, OnlyNumberOfSidesIsWholeNumbered) {
  ASSERT_EQ(PF_Err_NONE, run());
  // Starts at 1 to pass over the input layer, which has no recorded definition.
  for (int position = 1; position < PV2_NUM_PARAMS; ++position) {
    if (at(position).param_type != PF_Param_FLOAT_SLIDER) continue;
    EXPECT_EQ(position == PV2_NUM_SIDES ? 0 : 1, at(position).u.fs_d.precision) << "position " << position;
  }
}

// The name is the label beside the control and the caption is the text on the button, so an empty
// name leaves the caption alone. The horizontal preset carries "Presets" as its label.
TEST_F(EffectParamsSetup, ButtonsShowOnlyTheirCaptionExceptPresets) {
  ASSERT_EQ(PF_Err_NONE, run());
  const struct {
    int position;
    const char* name;
    const char* caption;
  } buttons[] = {{PV2_RESET_EXPANSION, "", "Reset Expansion"}, {PV2_RESET_ROUNDNESS, "", "Reset Roundness"},
                 {PV2_SWAP_COLORS, "", "Swap Colors"},         {PV2_PRESET_HORIZONTAL, "Presets", "Horizontal"},
                 {PV2_PRESET_VERTICAL, "", "Vertical"},        {PV2_RESET_SIDES, "", "Reset Per Side"},
                 {PV2_RESET_TRANSFORMS, "", "Reset Transforms"}, {PV2_CREATE_LAYER, "", "Create Layer"},
                 {PV2_UPDATE_VERTICES, "", "Update Vertices"}};
  for (const auto& b : buttons) {
    EXPECT_EQ(PF_Param_BUTTON, at(b.position).param_type);
    EXPECT_STREQ(b.name, at(b.position).name);
    EXPECT_EQ(b.caption, added[b.position - 1].text);
  }
  EXPECT_EQ(PF_PUI_ECW_SEPARATOR, at(PV2_SWAP_COLORS).ui_flags);
}

// Ids don't follow positions, so they are spelled out here. Saved projects refer to them, and a
// parameter that is moved must keep its id.
TEST_F(EffectParamsSetup, DiskIdsAreTheFixedOnes) {
  ASSERT_EQ(PF_Err_NONE, run());
  const struct {
    int position;
    A_long id;
  } ids[] = {{PV2_MODE, 1},         {PV2_MULTIPLIES_GROUP, 98}, {PV2_CORNER_TL, 100}, {PV2_RESET_ROUNDNESS, 21},
             {PV2_BORDER_OVER_TEXT, 86}, {PV2_CAP_STYLE, 53},   {PV2_TRIM_END, 104},   {PV2_SKEW_GROUP, 110},
             {PV2_SKEW_OFFSET_Y, 112},   {PV2_REFERENCE_SCALE, 105}, {PV2_HIDDEN_BOTTOM, 85}};
  for (const auto& i : ids) EXPECT_EQ(i.id, at(i.position).uu.id) << "position " << i.position;
}

TEST_F(EffectParamsSetup, DefaultColoursAndSwitches) {
  ASSERT_EQ(PF_Err_NONE, run());
  const PF_Pixel grey = at(PV2_FILL_COLOR).u.cd.value;
  EXPECT_EQ(255, grey.alpha);
  EXPECT_EQ(128, grey.red);
  EXPECT_EQ(128, grey.green);
  EXPECT_EQ(128, grey.blue);
  // One channel is sampled from each gradient colour: no red in the end colour, full blue in the
  // start colour.
  EXPECT_EQ(0, at(PV2_END_COLOR).u.cd.value.red);
  EXPECT_EQ(255, at(PV2_START_COLOR).u.cd.value.blue);
  EXPECT_EQ(1, at(PV2_UNIFORM_SCALE).u.bd.value);
  EXPECT_EQ(0, at(PV2_BORDER_ON).u.bd.value);
  EXPECT_EQ(1, at(PV2_SIDE_BOTTOM).u.bd.value);
  EXPECT_EQ(PF_ParamFlag_START_COLLAPSED | PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN, at(PV2_BORDER_GROUP).flags);
  EXPECT_EQ(PF_ParamFlag_START_COLLAPSED, at(PV2_TRANSFORM_GROUP).flags);
}

}  // namespace
