// in_data->inter: the parameter callbacks of the command protocol.
#include <cstring>

#include "core.h"
#include "effect_instance.h"

namespace pvh {

namespace {

// Succeeds only while the instance has acceptingParams set. The checks come before the store is
// touched, so a refused definition leaves the parameter list as it was.
PF_Err addParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  if (const A_Err err = enter("add_param")) return err;
  if (effect_ref == nullptr || def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  EffectInstance* instance = EffectInstance::from(effect_ref);
  if (!instance->acceptingParams) return PF_Err_INVALID_CALLBACK;
  // -1 means append; any other index must be the next free position. With 3 parameters present, 3
  // is accepted while 2 and 4 are refused.
  if (index != -1 && index != instance->params.count()) return PF_Err_INVALID_INDEX;
  // The name must end inside its fixed array, or later string reads would run past it.
  if (memchr(def->name, '\0', sizeof def->name) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  switch (def->param_type) {
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_POPUP:
    case PF_Param_CHECKBOX:
    case PF_Param_COLOR:
    case PF_Param_ANGLE:
    case PF_Param_BUTTON:
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END: break;
    default: return PF_Err_UNRECOGNIZED_PARAM_TYPE;
  }
  instance->params.add(*def);
  return PF_Err_NONE;
}

// Fills param with the value at what_time / time_scale seconds and records a hold, which
// checkinParam later gives back.
PF_Err checkoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_ParamDef* param) {
  (void)time_step;
  if (const A_Err err = enter("checkout_param")) return err;
  if (effect_ref == nullptr || param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  EffectInstance* instance = EffectInstance::from(effect_ref);
  if (!instance->params.valid(index)) return PF_Err_INVALID_INDEX;
  *param = instance->params.valueAt(index, what_time, time_scale);
  // Recorded last, so a checkout that failed leaves nothing to check in.
  core().ledger.take(Held::Param, checkoutKey(*instance, index));
  return PF_Err_NONE;
}

PF_Err checkinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  // An injected failure is reported, but the parameter is checked in all the same.
  const A_Err injected = enter("checkin_param");
  if (effect_ref == nullptr || param == nullptr) return injected ? injected : PF_Err_BAD_CALLBACK_PARAM;
  EffectInstance* instance = EffectInstance::from(effect_ref);
  // The index is recovered from the definition itself, so the effect must leave param_type and
  // uu.id intact between checkout and checkin; otherwise the key no longer matches the hold.
  const PF_ParamIndex index = param->param_type == PF_Param_LAYER ? 0 : instance->params.byId(param->uu.id);
  if (!core().ledger.give(Held::Param, checkoutKey(*instance, index)))
    return injected ? injected : PF_Err_BAD_CALLBACK_PARAM;
  return injected;
}

}  // namespace

// The instance's address is part of the key, so the same index held by two instances counts
// separately.
std::string checkoutKey(const EffectInstance& instance, PF_ParamIndex index) {
  return addressName(&instance) + " @" + std::to_string(index);
}

// Positional initialisation: the order must match the fields of PF_InteractCallbacks.
PF_InteractCallbacks interactCallbacks() { return PF_InteractCallbacks{checkoutParam, checkinParam, addParam}; }

}  // namespace pvh
