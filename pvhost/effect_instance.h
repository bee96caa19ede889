// One application of the effect to a layer: the layer it sits on and the host's parameter
// store. A PF_ProgPtr handed to the plug-in is the address of its EffectInstance.
#pragma once
#include "AE_Effect.h"
#include "params.h"

namespace pvh {

struct Layer;
class Host;

struct EffectInstance {
  Layer* layer = nullptr;
  Host* host = nullptr;
  ParamStore params;
  bool acceptingParams = false;  // add_param is allowed only during PARAMS_SETUP
  PF_ProgPtr ref() { return reinterpret_cast<PF_ProgPtr>(this); }
  static EffectInstance* from(PF_ProgPtr ref) { return reinterpret_cast<EffectInstance*>(ref); }
};

// in_data->inter: add_param, checkout_param and checkin_param on the instance of effect_ref.
// A check-out is held in the ledger (Held::Param) under "<instance> @<position>".
PF_InteractCallbacks interactCallbacks();
std::string checkoutKey(const EffectInstance& instance, PF_ParamIndex index);

}  // namespace pvh
