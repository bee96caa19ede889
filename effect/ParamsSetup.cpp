// Describes the parameter table to the host, one add_param call per row.
#include <cstring>

#include "Commands.h"
#include "PV2.h"
#include "ParamTable.h"

namespace {

constexpr PF_FpShort kCurveTolerance = 0.05f;

// Fills the one union member that belongs to the row's type. Fields not set here stay zero because
// the caller clears def first.
void fillValue(const PV2ParamRow& row, PF_ParamDef& def) {
  switch (row.type) {
    case PF_Param_FLOAT_SLIDER:
      def.u.fs_d.value = row.dephault;
      def.u.fs_d.dephault = row.dephault;
      def.u.fs_d.valid_min = row.validMin;
      def.u.fs_d.valid_max = row.validMax;
      def.u.fs_d.slider_min = row.sliderMin;
      def.u.fs_d.slider_max = row.sliderMax;
      def.u.fs_d.precision = row.precision;
      def.u.fs_d.display_flags = row.percent ? PF_ValueDisplayFlag_PERCENT : PF_ValueDisplayFlag_NONE;
      def.u.fs_d.curve_tolerance = kCurveTolerance;
      break;
    case PF_Param_POPUP:
      def.u.pd.value = static_cast<A_long>(row.dephault);
      def.u.pd.dephault = static_cast<A_short>(row.dephault);
      def.u.pd.num_choices = pv2ChoiceCount(row);
      def.u.pd.u.namesptr = row.choices;
      break;
    case PF_Param_CHECKBOX:
      def.u.bd.value = static_cast<A_long>(row.dephault);
      def.u.bd.dephault = static_cast<PF_Boolean>(row.dephault);
      def.u.bd.u.nameptr = "";
      break;
    case PF_Param_COLOR:
      def.u.cd.value = row.color;
      def.u.cd.dephault = row.color;
      break;
    case PF_Param_ANGLE:
      def.u.ad.value = 0;
      def.u.ad.dephault = 0;
      break;
    case PF_Param_BUTTON:
      def.u.button_d.value = 0;
      // For a button this field is the caption; def.name has the label beside it.
      def.u.button_d.u.namesptr = row.choices;
      break;
    default:  // groups carry only a name and flags
      break;
  }
}

}  // namespace

// Registration order gives each parameter its index, so adding rows front to back makes host
// positions equal table positions.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
  PF_ParamDef def;
  for (int i = 0; i < pv2ParamCount(); ++i) {
    const PV2ParamRow& row = pv2ParamTable()[i];
    // One def serves all rows; without clearing, union bytes of the previous row's type would leak
    // into the next.
    std::memset(&def, 0, sizeof def);
    def.param_type = row.type;
    in_data->utils->ansi.strcpy(def.name, row.name);
    def.flags = row.flags;
    def.ui_flags = row.uiFlags;
    def.uu.id = row.id;
    fillValue(row, def);
    // The index -1 appends to the end of the list.
    const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    if (err != PF_Err_NONE) return err;
  }
  // Counts the input layer too, which is not added here. A failed add returns earlier, before the
  // count is reported.
  out_data->num_params = PV2_NUM_PARAMS;
  return PF_Err_NONE;
}
