// The "effect" object of a scene layer applied to an instance's parameter store, and the
// same values written back when a changed scene is saved.
//
// Keys are name paths ("Border/Color", "Enable" when unique, "@N" position, "#N" disk id).
// When a path names several parameters, the kind of the value picks among them (true/false
// a checkbox, a number a slider). Values: numbers in the control's units (percent sliders in
// percent, angles in degrees), popups by 1-based index or choice name, checkboxes true/false
// (or 0/1), colours [r, g, b] or [r, g, b, a] in 0-255, or {"keys": [[seconds, value], ...]}.
#pragma once
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "params.h"

namespace pvh {

struct EffectValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws EffectValueError with one line naming the key and what is wrong with it; the store
// may then hold some of the values.
void applyEffectValues(ParamStore& store, const nlohmann::json& effect);

// The value of one parameter as a scene holds it (constant or keys).
nlohmann::json effectValueJson(const ParamStore& store, PF_ParamIndex index);

// Writes the value of position index back into an "effect" object: under the key that
// already names it, or else under its full path when that is unique, else "@N".
void storeEffectValue(nlohmann::json& effect, const ParamStore& store, PF_ParamIndex index);

}  // namespace pvh
