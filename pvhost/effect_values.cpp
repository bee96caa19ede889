/*
 * Moves parameter values between a scene's JSON object and a ParamStore. On the way in, each key
 * is resolved to one position, and its value is parsed and checked against that parameter's
 * definition before it is stored as a constant or as keyframes; the first problem throws. On the
 * way out, the stored value is turned back into JSON and goes under the key that already resolves
 * to the position. Both directions let the kind of the value decide when a key matches several
 * parameters, so they must keep using the same test for it.
 */
#include "effect_values.h"

#include <cmath>
#include <map>
#include <sstream>

namespace pvh {

namespace {

// Refuses NaN and infinities too: a NaN compares false with both limits in parseOne and would pass
// as in range.
bool isNumber(const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Texts over 40 bytes are cut to 37 plus three dots, so a long array cannot flood the one-line
// message.
std::string shown(const nlohmann::json& v) {
  std::string text = v.dump();
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// Stream formatting prints 50.0 as "50", where std::to_string would give "50.000000".
std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Whether a JSON value could be meant for this kind of control.
bool fits(PF_ParamType type, const nlohmann::json& value) {
  // An animated value is judged by its first key: {"keys": [[0, true], [1, false]]} gives the
  // sample true, which suits a checkbox. A malformed keys object stays an object and fits no kind.
  const nlohmann::json& sample =
      value.is_object() && value.contains("keys") && value["keys"].is_array() && !value["keys"].empty() &&
              value["keys"][0].is_array() && value["keys"][0].size() == 2
          ? value["keys"][0][1]
          : value;
  // Stricter than parseOne for checkboxes: it would accept 1, but here an integer does not fit
  // one, so 1 under a path shared by a checkbox and a slider picks the slider.
  switch (type) {
    case PF_Param_CHECKBOX: return sample.is_boolean();
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_ANGLE: return sample.is_number();
    case PF_Param_POPUP: return sample.is_string() || sample.is_number_integer();
    case PF_Param_COLOR: return sample.is_array();
    default: return false;
  }
}

ParamValue parseOne(const ParamSlot& slot, const std::string& what, const nlohmann::json& v) {
  ParamValue out;
  const PF_ParamDef& def = slot.def;
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: {
      if (!isNumber(v)) throw EffectValueError(what + ": expected a number, got " + shown(v));
      out.x = v.get<double>();
      // Both limits are themselves allowed.
      const double lo = def.u.fs_d.valid_min, hi = def.u.fs_d.valid_max;
      if (out.x < lo || out.x > hi)
        throw EffectValueError(what + ": " + number(out.x) + " is out of range " + number(lo) + " to " + number(hi));
      return out;
    }
    case PF_Param_ANGLE:
      if (!isNumber(v)) throw EffectValueError(what + ": expected degrees, got " + shown(v));
      out.x = v.get<double>();
      // The bound is on the magnitude, so 720 is kept as two turns and not wrapped to one circle.
      if (std::fabs(out.x) > 32767) throw EffectValueError(what + ": " + number(out.x) + " degrees is out of range");
      return out;
    case PF_Param_CHECKBOX:
      // Only the JSON integers 0 and 1 stand in for a boolean; 1.0 is a float and is refused.
      if (v.is_boolean()) out.x = v.get<bool>() ? 1 : 0;
      else if (v.is_number_integer() && (v.get<long>() == 0 || v.get<long>() == 1)) out.x = static_cast<double>(v.get<long>());
      else throw EffectValueError(what + ": expected true or false, got " + shown(v));
      return out;
    case PF_Param_POPUP: {
      const std::vector<std::string> names = splitChoices(slot.choices);
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + ("\"" + n + "\"");
      if (v.is_string()) {
        for (size_t i = 0; i < names.size(); ++i)
          if (names[i] == v.get<std::string>()) {
            // Stored popup values are 1-based: with the names Off and On, "On" matches at i = 1
            // and is stored as 2. The match is exact, case included.
            out.x = static_cast<double>(i + 1);
            return out;
          }
        throw EffectValueError(what + ": unknown choice " + shown(v) + "; choices: " + list);
      }
      if (v.is_number_integer()) {
        const long i = v.get<long>();
        if (i < 1 || i > static_cast<long>(names.size()))
          throw EffectValueError(what + ": " + std::to_string(i) + " is out of range 1 to " +
                                 std::to_string(names.size()) + " (" + list + ")");
        out.x = static_cast<double>(i);
        return out;
      }
      throw EffectValueError(what + ": expected a choice (" + list + ") or its number, got " + shown(v));
    }
    case PF_Param_COLOR: {
      if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        throw EffectValueError(what + ": expected [r, g, b] or [r, g, b, a] in 0-255, got " + shown(v));
      // Alpha starts opaque, so [10, 20, 30] ends up with a = 255.
      double c[4] = {0, 0, 0, 255};
      for (size_t i = 0; i < v.size(); ++i) {
        if (!isNumber(v[i]) || v[i].get<double>() < 0 || v[i].get<double>() > 255)
          throw EffectValueError(what + ": colour components must be numbers in 0 to 255, got " + shown(v));
        c[i] = v[i].get<double>();
      }
      out.r = c[0];
      out.g = c[1];
      out.b = c[2];
      out.a = c[3];
      return out;
    }
    default: throw EffectValueError(what + ": a " + typeName(def.param_type) + " holds no value");
  }
}

// Tests only for the member, so {"keys": 5} goes down the animated path in applyOne and gets the
// error about keys.
bool isKeys(const nlohmann::json& v) { return v.is_object() && v.contains("keys"); }

void applyOne(ParamStore& store, PF_ParamIndex index, const std::string& key, const nlohmann::json& value) {
  const ParamSlot& slot = store.slot(index);
  const std::string what = "effect value \"" + key + "\" (" + store.describe(index) + ")";
  if (!store.hasValue(index)) throw EffectValueError(what + ": a " + typeName(slot.def.param_type) + " holds no value");
  if (!isKeys(value)) {
    store.setConstant(index, parseOne(slot, what, value));
    return;
  }
  // An extra member beside "keys" is an error and is not ignored. An empty list is refused because
  // a slot without keys counts as constant in effectValueJson.
  if (value.size() != 1 || !value["keys"].is_array() || value["keys"].empty())
    throw EffectValueError(what + ": expected {\"keys\": [[seconds, value], ...]}");
  if ((slot.def.flags & PF_ParamFlag_CANNOT_TIME_VARY) != 0) throw EffectValueError(what + ": cannot be animated");
  std::vector<Keyframe> keys;
  for (const nlohmann::json& k : value["keys"]) {
    if (!k.is_array() || k.size() != 2 || !isNumber(k[0]))
      throw EffectValueError(what + ": each key is [seconds, value], got " + shown(k));
    keys.push_back(Keyframe{k[0].get<double>(), parseOne(slot, what, k[1])});
  }
  // Reached only when each key has parsed, so a bad third key leaves this parameter's earlier
  // value in place.
  store.setKeys(index, std::move(keys));
}

nlohmann::json oneJson(const ParamSlot& slot, const ParamValue& v) {
  switch (slot.def.param_type) {
    case PF_Param_CHECKBOX: return v.x != 0;
    case PF_Param_POPUP: {
      // The stored number is 1-based and choiceName counts from 0. If it yields no name, the
      // number itself is written, a form parseOne also reads.
      const std::string name = choiceName(slot.choices, static_cast<int>(std::lround(v.x)) - 1);
      if (!name.empty()) return name;
      return std::lround(v.x);
    }
    case PF_Param_COLOR: {
      nlohmann::json c = {std::lround(v.r), std::lround(v.g), std::lround(v.b)};
      // Alpha is left out at 255 because parseOne fills in that value for three components.
      if (std::lround(v.a) != 255) c.push_back(std::lround(v.a));
      return c;
    }
    default: return v.x;
  }
}

}  // namespace

void applyEffectValues(ParamStore& store, const nlohmann::json& effect) {
  if (effect.is_null()) return;
  if (!effect.is_object()) throw EffectValueError("\"effect\" must be an object of parameter values");
  // Different keys can lead to one position, such as a name and its "@N" form. Remembering the key
  // lets the error quote both, where otherwise the later one would silently win.
  std::map<PF_ParamIndex, std::string> seen;
  for (const auto& [key, value] : effect.items()) {
    std::vector<PF_ParamIndex> found = store.matches(key);
    if (found.size() > 1) {
      std::vector<PF_ParamIndex> fitting;
      // Narrowing counts only when exactly one candidate fits; with none or several, the key stays
      // ambiguous and is reported below.
      for (PF_ParamIndex i : found)
        if (fits(store.slot(i).def.param_type, value)) fitting.push_back(i);
      if (fitting.size() == 1) found = fitting;
    }
    if (found.size() != 1) {
      std::string error;
      // Called just for its explanation, which covers unknown and ambiguous keys alike.
      store.find(key, &error);
      throw EffectValueError("effect value: " + error);
    }
    const PF_ParamIndex index = found.front();
    if (seen.count(index) != 0)
      throw EffectValueError("effect values \"" + seen[index] + "\" and \"" + key + "\" both name " +
                             store.describe(index));
    seen[index] = key;
    applyOne(store, index, key, value);
  }
}

nlohmann::json effectValueJson(const ParamStore& store, PF_ParamIndex index) {
  const ParamSlot& slot = store.slot(index);
  if (slot.keys.empty()) return oneJson(slot, slot.constant);
  nlohmann::json keys = nlohmann::json::array();
  // The list starts with a number, so nlohmann makes it an array [seconds, value]; the return
  // below starts with a string and becomes an object.
  for (const Keyframe& k : slot.keys) keys.push_back({k.seconds, oneJson(slot, k.value)});
  return {{"keys", keys}};
}

void storeEffectValue(nlohmann::json& effect, const ParamStore& store, PF_ParamIndex index) {
  if (!effect.is_object()) effect = nlohmann::json::object();
  for (auto it = effect.begin(); it != effect.end(); ++it) {
    std::vector<PF_ParamIndex> found = store.matches(it.key());
    if (found.size() > 1) {
      std::vector<PF_ParamIndex> fitting;
      // Tests the old value still in the object, since that is what decided the key's meaning when
      // it was read.
      for (PF_ParamIndex i : found)
        if (fits(store.slot(i).def.param_type, it.value())) fitting.push_back(i);
      found = fitting;
    }
    if (found.size() == 1 && found.front() == index) {
      it.value() = effectValueJson(store, index);
      return;
    }
  }
  const std::string path = store.pathOf(index);
  const std::vector<PF_ParamIndex> byPath = store.matches(path);
  // The path is used only if it leads back to this position alone; otherwise position 4, say, is
  // written as "@4".
  const std::string key = byPath.size() == 1 && byPath.front() == index ? path : "@" + std::to_string(index);
  effect[key] = effectValueJson(store, index);
}

}  // namespace pvh
