// The effect's two entry points: registration and the command dispatch with its error boundary.
#include <mutex>
#include <string>

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "Commands.h"
#include "PV2Identity.h"
#include "PV2Lock.h"
#include "SPBasic.h"

// The render lock, constructed during static initialisation, before the host can call in.
std::recursive_mutex globalMutex;

#ifdef _WIN32
#include <cairo.h>
namespace {
// A static cairo on Windows creates its locks on first use, itself unlocked: do that while the
// module loads, before the host's render threads can reach cairo together.
[[maybe_unused]] const bool cairoLocksReady = [] {
  cairo_pattern_destroy(cairo_pattern_create_rgb(0, 0, 0));
  return true;
}();
}  // namespace
#endif

namespace {

const A_u_char* hostText(const char* text) { return reinterpret_cast<const A_u_char*>(text); }

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data) {
  out_data->my_version = PV2_VERSION;
  out_data->out_flags = PV2_OUT_FLAGS;
  out_data->out_flags2 = PV2_OUT_FLAGS2;
#ifndef PV2_WINDOWS_DELIVERABLE
  if (in_data->appl_id == PF_ApplId_Premiere) out_data->out_flags = PF_OutFlag_I_AM_OBSOLETE;
#else
  (void)in_data;
#endif
  return PF_Err_NONE;
}

std::string aboutText() {
  std::string text = PV2_DISPLAY_NAME;
  text += " v" + std::to_string(PF_Version_VERS(PV2_VERSION)) + "." + std::to_string(PF_Version_SUBVERS(PV2_VERSION)) +
          "." + std::to_string(PF_Version_BUGVERS(PV2_VERSION)) + "\n";
  text += pv2Description(PV2_IS_WINDOWS_DELIVERABLE);
  text += "\n\n";
  text += PV2_MAKER_NOTICE;
  text += "\n";
  text += PV2_MAKER_WEB;
  text += "\n";
  if (text.size() > PF_MAX_EFFECT_MSG_LEN) text.resize(PF_MAX_EFFECT_MSG_LEN);
  return text;
}

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
  if (in_data->appl_id == PF_ApplId_Premiere) return PF_Err_NONE;
  const std::string text = aboutText();
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  suites.ANSICallbacksSuite1()->strcpy(out_data->return_msg, text.c_str());
  return PF_Err_NONE;
}

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], void* extra) {
  switch (cmd) {
    case PF_Cmd_ABOUT:
      return About(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(in_data, out_data);
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data);
    case PF_Cmd_USER_CHANGED_PARAM:
      return UserChangedParam(in_data, out_data, params, static_cast<const PF_UserChangedParamExtra*>(extra));
    case PF_Cmd_UPDATE_PARAMS_UI:
      return UpdateParamsUI(in_data, out_data, params);
    case PF_Cmd_SMART_PRE_RENDER:
      return SmartPreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    default:
      return PF_Err_NONE;
  }
}

}  // namespace

PF_EXPORT PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                         SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                         const char* inHostVersion) {
  (void)inSPBasicSuitePtr;
  (void)inHostName;
  (void)inHostVersion;
  if (inPluginDataCallBackPtr == nullptr) return PF_Err_INVALID_CALLBACK;
  return inPluginDataCallBackPtr(inPtr, hostText(PV2_DISPLAY_NAME), hostText(PV2_MATCH_NAME), hostText(PV2_CATEGORY),
                                 hostText(PV2_ENTRY_POINT), PV2_KIND, PV2_API_MAJOR, PV2_API_MINOR,
                                 PV2_RESERVED_INFO);
}

// Every error raised below this point leaves as the command's result: an int as itself,
// anything else (an allocation failure among them) as a damaged internal structure.
PF_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  (void)output;
  try {
    return Dispatch(cmd, in_data, out_data, params, extra);
  } catch (int err) {
    return err;
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}
