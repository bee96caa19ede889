/*
 * Holds a parameter list with values, keys and undo history, and converts between the SDK's tagged
 * unions and a plain value struct. Values enter through add, setValue, setConstant or setKeys,
 * each of which clamps them to the control; they leave through slotValueAt, which both the
 * definition copies and the panel text rely on. Only setValue records undo data, so scene loading
 * leaves no steps. Name lookup rebuilds paths from the order of group markers, using names as
 * first added so that later renames do not break them.
 */
#include "params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace pvh {

namespace {

bool isStepped(PF_ParamType type) { return type == PF_Param_POPUP || type == PF_Param_CHECKBOX; }

double lerp(double a, double b, double t) { return a + (b - a) * t; }

ParamValue interpolate(const ParamValue& a, const ParamValue& b, double t) {
  ParamValue v;
  v.x = lerp(a.x, b.x, t);
  v.r = lerp(a.r, b.r, t);
  v.g = lerp(a.g, b.g, t);
  v.b = lerp(a.b, b.b, t);
  v.a = lerp(a.a, b.a, t);
  return v;
}

// Clamping comes before the narrowing so that values cannot wrap: 300 becomes 255 and -4 becomes
// 0. Halves round away from zero, so 127.5 gives 128.
A_u_char toByte(double v) { return static_cast<A_u_char>(std::lround(std::clamp(v, 0.0, 255.0))); }

// The length is bounded by the array, so a name that fills it without a terminator is not read
// past its end.
std::string nameOf(const PF_ParamDef& def) { return std::string(def.name, strnlen(def.name, sizeof def.name)); }

// The value a definition carries, in control units.
ParamValue valueOfDef(const PF_ParamDef& def) {
  ParamValue v;
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: v.x = def.u.fs_d.value; break;
    case PF_Param_POPUP: v.x = def.u.pd.value; break;
    case PF_Param_CHECKBOX: v.x = def.u.bd.value != 0 ? 1 : 0; break;
    // Angles are 16.16 fixed point: a stored 2949120 is 45 degrees. putValue does the reverse.
    case PF_Param_ANGLE: v.x = def.u.ad.value / 65536.0; break;
    case PF_Param_COLOR:
      v.r = def.u.cd.value.red;
      v.g = def.u.cd.value.green;
      v.b = def.u.cd.value.blue;
      v.a = def.u.cd.value.alpha;
      break;
    default: break;
  }
  return v;
}

// Keeps a value inside what the control accepts.
ParamValue clampToControl(const PF_ParamDef& def, ParamValue v) {
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER:
      v.x = std::clamp(v.x, static_cast<double>(def.u.fs_d.valid_min), static_cast<double>(def.u.fs_d.valid_max));
      break;
    case PF_Param_POPUP:
      // std::clamp needs its low bound not above its high one, so a popup reporting no choices is
      // treated as having one. With three choices, 4.6 rounds to 5 and is held at 3.
      v.x = std::clamp(std::round(v.x), 1.0, static_cast<double>(std::max<A_short>(def.u.pd.num_choices, 1)));
      break;
    case PF_Param_CHECKBOX: v.x = v.x != 0 ? 1 : 0; break;
    case PF_Param_COLOR:
      v.r = toByte(v.r);
      v.g = toByte(v.g);
      v.b = toByte(v.b);
      v.a = toByte(v.a);
      break;
    default: break;
  }
  return v;
}

void putValue(PF_ParamDef& def, const ParamValue& v) {
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: def.u.fs_d.value = v.x; break;
    case PF_Param_POPUP: def.u.pd.value = static_cast<A_long>(std::lround(v.x)); break;
    case PF_Param_CHECKBOX: def.u.bd.value = v.x != 0 ? 1 : 0; break;
    case PF_Param_ANGLE: def.u.ad.value = static_cast<PF_Fixed>(std::lround(v.x * 65536.0)); break;
    // PF_Pixel lists alpha first, so the order here differs from the r, g, b, a of ParamValue.
    case PF_Param_COLOR: def.u.cd.value = PF_Pixel{toByte(v.a), toByte(v.r), toByte(v.g), toByte(v.b)}; break;
    default: break;
  }
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/')) parts.push_back(part);
  return parts;
}

// Accepts digits only, so signs and spaces are refused. The limit of nine digits keeps the value
// within a 32-bit long, so std::stol cannot throw.
bool parseNumber(const std::string& text, long* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::stol(text);
  return true;
}

}  // namespace

PF_ParamIndex ParamStore::add(const PF_ParamDef& def) {
  ParamSlot slot;
  slot.def = def;
  slot.def.name[sizeof slot.def.name - 1] = '\0';
  slot.addedName = nameOf(slot.def);
  const char* text = nullptr;
  // The definition is a union, so the type must be tested before a text pointer is read; another
  // type's bytes would be taken for an address.
  if (def.param_type == PF_Param_POPUP) text = def.u.pd.u.namesptr;
  if (def.param_type == PF_Param_BUTTON) text = def.u.button_d.u.namesptr;
  if (def.param_type == PF_Param_CHECKBOX) text = def.u.bd.u.nameptr;
  slot.choices = text != nullptr ? text : "";
  // The plug-in's texts are not kept: copies handed out point at the host's own.
  if (def.param_type == PF_Param_POPUP) slot.def.u.pd.u.namesptr = nullptr;
  if (def.param_type == PF_Param_BUTTON) slot.def.u.button_d.u.namesptr = nullptr;
  if (def.param_type == PF_Param_CHECKBOX) slot.def.u.bd.u.nameptr = nullptr;
  // Defaults pass through the same clamp as later writes, so a slot never starts outside its
  // control's range.
  slot.constant = clampToControl(slot.def, valueOfDef(def));
  slots_.push_back(std::move(slot));
  return count() - 1;
}

void ParamStore::clear() {
  slots_.clear();
  steps_.clear();
  open_ = UndoStep();
  depth_ = 0;
  // Counted up and not reset, so a caller comparing counts still sees that the contents changed.
  ++changes_;
}

bool ParamStore::hasValue(PF_ParamIndex index) const {
  if (!valid(index)) return false;
  switch (slot(index).def.param_type) {
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_POPUP:
    case PF_Param_CHECKBOX:
    case PF_Param_ANGLE:
    case PF_Param_COLOR: return true;
    default: return false;
  }
}

ParamValue slotValueAt(const ParamSlot& s, double seconds) {
  if (s.keys.empty()) return s.constant;
  if (seconds <= s.keys.front().seconds) return s.keys.front().value;
  if (seconds >= s.keys.back().seconds) return s.keys.back().value;
  // The checks above leave a time strictly between the first and last key, so this finds the first
  // segment whose end is not before it.
  for (size_t i = 1; i < s.keys.size(); ++i) {
    const Keyframe& a = s.keys[i - 1];
    const Keyframe& b = s.keys[i];
    if (seconds > b.seconds) continue;
    if (isStepped(s.def.param_type) || b.seconds <= a.seconds) return a.value;
    // With keys of 10 at 1 s and 30 at 3 s, 1.5 s gives a fraction of 0.25 and the value 15.
    return interpolate(a.value, b.value, (seconds - a.seconds) / (b.seconds - a.seconds));
  }
  return s.keys.back().value;
}

ParamValue ParamStore::rawAt(PF_ParamIndex index, double seconds) const { return slotValueAt(slot(index), seconds); }

// The returned text pointers borrow the slot's own string, so they are valid only while the slot
// stays in place; add may move the slots and clear destroys them.
PF_ParamDef ParamStore::valueAtSeconds(PF_ParamIndex index, double seconds) const {
  const ParamSlot& s = slot(index);
  PF_ParamDef def = s.def;
  // The texts live in the host's copy, not in the plug-in's memory.
  if (def.param_type == PF_Param_POPUP) def.u.pd.u.namesptr = s.choices.c_str();
  if (def.param_type == PF_Param_BUTTON) def.u.button_d.u.namesptr = s.choices.c_str();
  if (def.param_type == PF_Param_CHECKBOX) def.u.bd.u.nameptr = s.choices.c_str();
  putValue(def, rawAt(index, seconds));
  return def;
}

PF_ParamDef ParamStore::valueAt(PF_ParamIndex index, A_long time, A_u_long scale) const {
  // The time becomes a double before dividing, so 12 ticks at scale 24 give 0.5 s and not 0. A
  // scale of zero reads the value at time 0.
  return valueAtSeconds(index, scale == 0 ? 0.0 : static_cast<double>(time) / scale);
}

bool ParamStore::setValue(PF_ParamIndex index, const AEGP_StreamVal2& value) {
  if (!hasValue(index)) return false;
  const PF_ParamDef& def = slot(index).def;
  ParamValue v;
  if (def.param_type == PF_Param_COLOR) {
    // Stream colours run from 0 to 1 and are scaled to bytes: 0.5 becomes 127.5 here and 128 once
    // clampToControl rounds it.
    v.r = std::clamp(value.color.red, 0.0, 1.0) * 255.0;
    v.g = std::clamp(value.color.green, 0.0, 1.0) * 255.0;
    v.b = std::clamp(value.color.blue, 0.0, 1.0) * 255.0;
    v.a = std::clamp(value.color.alpha, 0.0, 1.0) * 255.0;
  } else {
    // Infinity and NaN are refused before anything is recorded, so a failed write leaves neither a
    // change nor an undo step.
    if (!std::isfinite(value.one_d)) return false;
    v.x = value.one_d;
  }
  // Must run before the keys are cleared, because it copies the slot as it stands and undo
  // restores that copy.
  recordWrite(index);
  ParamSlot& s = slots_[static_cast<size_t>(index)];
  s.keys.clear();
  s.constant = clampToControl(s.def, v);
  ++changes_;
  return true;
}

// Does not check that the parameter holds a value; an index outside the list throws
// std::out_of_range from at().
void ParamStore::setConstant(PF_ParamIndex index, const ParamValue& value) {
  ParamSlot& s = slots_.at(static_cast<size_t>(index));
  s.keys.clear();
  s.constant = clampToControl(s.def, value);
  ++changes_;
}

void ParamStore::setKeys(PF_ParamIndex index, std::vector<Keyframe> keys) {
  ParamSlot& s = slots_.at(static_cast<size_t>(index));
  // Lookup relies on ascending times. The stable sort keeps keys with equal times in the order
  // they were given.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.seconds < b.seconds; });
  for (Keyframe& k : keys) k.value = clampToControl(s.def, k.value);
  s.keys = std::move(keys);
  // An empty list removes the keys and leaves the previous constant in force.
  if (!s.keys.empty()) s.constant = s.keys.front().value;
  ++changes_;
}

// Copies only the name and flags. The value, choices and addedName stay, so paths still work after
// a rename, and changeCount does not move.
void ParamStore::updateUI(PF_ParamIndex index, const PF_ParamDef& def) {
  ParamSlot& s = slots_.at(static_cast<size_t>(index));
  std::memcpy(s.def.name, def.name, sizeof s.def.name);
  s.def.name[sizeof s.def.name - 1] = '\0';
  s.def.flags = def.flags;
  s.def.ui_flags = def.ui_flags;
}

void ParamStore::setHidden(PF_ParamIndex index, bool hidden) { slots_.at(static_cast<size_t>(index)).hidden = hidden; }

void ParamStore::setDisabledStream(PF_ParamIndex index, bool disabled) {
  slots_.at(static_cast<size_t>(index)).streamDisabled = disabled;
}

// Scans backwards, counting group ends so that closed sibling groups are skipped. With a group at
// 1, its end at 3 and a slider at 4, the end raises depth to 1, the start lowers it again, and the
// slider gets -1.
PF_ParamIndex ParamStore::groupOf(PF_ParamIndex index) const {
  int depth = 0;
  for (PF_ParamIndex i = index - 1; i >= 1; --i) {
    const PF_ParamType type = slot(i).def.param_type;
    if (type == PF_Param_GROUP_END) ++depth;
    if (type == PF_Param_GROUP_START) {
      if (depth == 0) return i;
      --depth;
    }
  }
  return -1;
}

std::string ParamStore::pathOf(PF_ParamIndex index) const {
  std::string path = slot(index).addedName;
  // A button may carry only a caption, which then serves as its name in paths.
  if (slot(index).def.param_type == PF_Param_BUTTON && path.empty()) path = slot(index).choices;
  for (PF_ParamIndex g = groupOf(index); g >= 0; g = groupOf(g)) path = slot(g).addedName + "/" + path;
  return path;
}

// Starts after the layer, and the first match wins if an id occurs twice.
PF_ParamIndex ParamStore::byId(A_long id) const {
  for (PF_ParamIndex i = 1; i < count(); ++i)
    if (slot(i).def.uu.id == id) return i;
  return -1;
}

std::string ParamStore::describe(PF_ParamIndex index) const {
  return "@" + std::to_string(index) + " " + pathOf(index) + " (" + typeName(slot(index).def.param_type) + ")";
}

// A leading @ or # counts only when digits follow; otherwise the text is matched as an ordinary
// name.
std::vector<PF_ParamIndex> ParamStore::matches(const std::string& path) const {
  long number = 0;
  if (path.size() > 1 && path[0] == '@' && parseNumber(path.substr(1), &number)) {
    if (number >= 1 && number < count() && slot(static_cast<PF_ParamIndex>(number)).def.param_type != PF_Param_GROUP_END)
      return {static_cast<PF_ParamIndex>(number)};
    return {};
  }
  if (path.size() > 1 && path[0] == '#' && parseNumber(path.substr(1), &number)) {
    const PF_ParamIndex i = byId(static_cast<A_long>(number));
    if (i > 0 && slot(i).def.param_type != PF_Param_GROUP_END) return {i};
    return {};
  }
  const std::vector<std::string> want = splitPath(path);
  std::vector<PF_ParamIndex> exact, suffix;
  for (PF_ParamIndex i = 1; i < count(); ++i) {
    if (slot(i).def.param_type == PF_Param_GROUP_END) continue;
    const std::vector<std::string> full = splitPath(pathOf(i));
    // Whole path parts are compared from the end, so "Fill/Enable" matches "Style/Fill/Enable" but
    // not "Style/Refill/Enable".
    if (full == want) exact.push_back(i);
    else if (want.size() < full.size() && std::equal(want.rbegin(), want.rend(), full.rbegin()))
      suffix.push_back(i);
  }
  // Exact matches win, so a top-level "Enable" can be reached even when groups contain others of
  // that name.
  return exact.empty() ? suffix : exact;
}

std::optional<PF_ParamIndex> ParamStore::find(const std::string& path, std::string* error) const {
  const std::vector<PF_ParamIndex> found = matches(path);
  if (found.size() == 1) return found.front();
  if (error != nullptr) {
    std::string text;
    if (found.empty()) {
      // Offer the parameters whose own name matches the last part, else every top-level name.
      const std::vector<std::string> parts = splitPath(path);
      const std::string last = parts.empty() ? path : parts.back();
      for (PF_ParamIndex i = 1; i < count(); ++i) {
        if (slot(i).def.param_type == PF_Param_GROUP_END) continue;
        if (slot(i).addedName == last || (groupOf(i) < 0 && last.empty()))
          text += (text.empty() ? "" : ", ") + pathOf(i);
      }
      if (text.empty())
        for (PF_ParamIndex i = 1; i < count(); ++i)
          if (groupOf(i) < 0 && slot(i).def.param_type != PF_Param_GROUP_END)
            text += (text.empty() ? "" : ", ") + pathOf(i);
      *error = "unknown parameter \"" + path + "\"; known: " + text;
    } else {
      // Each candidate is listed with its position, since two parameters can share the same full
      // path and only @ or # separates them.
      for (PF_ParamIndex i : found) text += (text.empty() ? "" : ", ") + describe(i);
      *error = "ambiguous parameter \"" + path + "\" names " + text + "; use a longer path, @position or #id";
    }
  }
  return std::nullopt;
}

void ParamStore::recordWrite(PF_ParamIndex index) {
  // Takes a full copy of the slot, so the caller must not have changed it yet.
  ValueWrite write{index, slot(index)};
  if (depth_ > 0) {
    open_.writes.push_back(std::move(write));
    return;
  }
  UndoStep step;
  step.name = "Change " + (slot(index).addedName.empty() ? pathOf(index) : slot(index).addedName);
  step.writes.push_back(std::move(write));
  steps_.push_back(std::move(step));
}

void ParamStore::beginGroup(const std::string& name) {
  // Only the outermost call sets the name; nested names are dropped.
  if (depth_++ == 0) open_ = UndoStep{name, {}};
}

bool ParamStore::endGroup() {
  if (depth_ == 0) return false;
  // Begin A, begin B, one write and two ends give a single step named A. Nothing is stored until
  // the outermost group ends.
  if (--depth_ == 0 && !open_.writes.empty()) steps_.push_back(std::move(open_));
  if (depth_ == 0) open_ = UndoStep();
  return true;
}

void ParamStore::closeGroups() {
  while (depth_ > 0) endGroup();
}

// Works on finished steps only: writes in a group that is still open are untouched. The step is
// discarded, so there is no redo.
bool ParamStore::undo() {
  if (steps_.empty()) return false;
  UndoStep step = std::move(steps_.back());
  steps_.pop_back();
  // Reverse order matters when one parameter was written twice: going 10, 20, 30 saves 10 and then
  // 20, and undoing backwards ends at 10.
  for (auto it = step.writes.rbegin(); it != step.writes.rend(); ++it) {
    ParamSlot& s = slots_.at(static_cast<size_t>(it->index));
    // Only the value is put back; names, flags and hidden state set since the write remain.
    s.keys = it->before.keys;
    s.constant = it->before.constant;
  }
  ++changes_;
  return true;
}

std::string typeName(PF_ParamType type) {
  switch (type) {
    case PF_Param_LAYER: return "layer";
    case PF_Param_FLOAT_SLIDER: return "float slider";
    case PF_Param_POPUP: return "popup";
    case PF_Param_CHECKBOX: return "checkbox";
    case PF_Param_COLOR: return "color";
    case PF_Param_ANGLE: return "angle";
    case PF_Param_BUTTON: return "button";
    case PF_Param_GROUP_START: return "group";
    case PF_Param_GROUP_END: return "group end";
    case PF_Param_SLIDER: return "slider";
    case PF_Param_FIX_SLIDER: return "fixed slider";
    case PF_Param_POINT: return "point";
    default: return "type " + std::to_string(type);
  }
}

// Empty entries in the middle are kept, so later choices keep their numbers, but a trailing
// separator adds none: "A||B" gives three names and "A|" gives one.
std::vector<std::string> splitChoices(const std::string& choices) {
  std::vector<std::string> names;
  std::string name;
  std::istringstream in(choices);
  while (std::getline(in, name, '|')) names.push_back(name);
  return names;
}

std::string choiceName(const std::string& choices, int index) {
  const std::vector<std::string> names = splitChoices(choices);
  return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)] : std::string();
}

std::string valueText(const ParamSlot& slot, const ParamValue& v) {
  char buf[96];
  switch (slot.def.param_type) {
    case PF_Param_FLOAT_SLIDER: {
      const bool percent = (slot.def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) != 0;
      // The precision comes from the plug-in, so it is held between 0 and 6 decimals.
      std::snprintf(buf, sizeof buf, "%.*f%s", std::clamp<int>(slot.def.u.fs_d.precision, 0, 6), v.x,
                    percent ? "%" : "");
      return buf;
    }
    case PF_Param_POPUP: {
      const int i = static_cast<int>(std::lround(v.x));
      // Popup values count from 1 and the list from 0: value 2 of "A|B|C" shows "B". A missing or
      // empty name falls back to the number.
      const std::string name = choiceName(slot.choices, i - 1);
      return name.empty() ? std::to_string(i) : name;
    }
    case PF_Param_CHECKBOX: return v.x != 0 ? "on" : "off";
    case PF_Param_ANGLE: std::snprintf(buf, sizeof buf, "%.1f\xC2\xB0", v.x); return buf;
    // Alpha is left out of the text, so two colours differing only in alpha look the same.
    case PF_Param_COLOR:
      std::snprintf(buf, sizeof buf, "(%d, %d, %d)", static_cast<int>(v.r), static_cast<int>(v.g),
                    static_cast<int>(v.b));
      return buf;
    case PF_Param_BUTTON: return "[" + slot.choices + "]";
    default: return "";
  }
}

}  // namespace pvh
