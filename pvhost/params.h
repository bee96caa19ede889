// The host's parameter store for one effect instance: its own copy of every definition the
// effect added, the values by position (constant or keyframed), the UI state the effect set
// (names, flags, UI flags, hidden streams), name paths for scenes and the command line, and
// undo groups.
//
// Values are kept in the control's own units: float sliders as doubles, popups 1-based,
// checkboxes 0/1, colours as 8-bit pixels, angles in degrees (handed out as 16.16 fixed).
// Keyframes interpolate linearly per component; popups, checkboxes and buttons hold the
// earlier key's value.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AE_Suites.h"

namespace pvh {

// One value in control units. Scalars use x; colours use r, g, b, a (0-255 each).
struct ParamValue {
  double x = 0;
  double r = 0, g = 0, b = 0, a = 255;
};

struct Keyframe {
  double seconds = 0;
  ParamValue value;
};

struct ParamSlot {
  PF_ParamDef def{};        // the definition as added; its text pointers are null (see choices)
  std::string choices;      // popup choices or button caption, owned by the host
  std::string addedName;    // the name as added (before any UI update)
  std::vector<Keyframe> keys;  // empty: constant value held in constant
  ParamValue constant;
  bool hidden = false;      // AEGP_DynStreamFlag_HIDDEN
  bool streamDisabled = false;  // AEGP_DynStreamFlag_DISABLED
};

// One write to a value, with what it held before, for undo.
struct ValueWrite {
  PF_ParamIndex index = 0;
  ParamSlot before;
};

struct UndoStep {
  std::string name;
  std::vector<ValueWrite> writes;
};

class ParamStore {
 public:
  // Records one definition added at PARAMS_SETUP. Returns the position it got. The layer
  // parameter (position 0) is added by the host itself.
  PF_ParamIndex add(const PF_ParamDef& def);
  void clear();

  A_long count() const { return static_cast<A_long>(slots_.size()); }
  bool valid(PF_ParamIndex index) const { return index >= 0 && index < count(); }
  const ParamSlot& slot(PF_ParamIndex index) const { return slots_.at(static_cast<size_t>(index)); }

  // A copy of the definition (with the current UI name and flags) holding the value at the
  // time given in ticks of scale ticks per second.
  PF_ParamDef valueAt(PF_ParamIndex index, A_long time, A_u_long scale) const;
  PF_ParamDef valueAtSeconds(PF_ParamIndex index, double seconds) const;
  ParamValue rawAt(PF_ParamIndex index, double seconds) const;

  // A stream write (one_d in control units, colours as four doubles 0-1), clamped to the valid
  // range, replacing any keys. Recorded in the open undo group, or as an undo step of its own
  // when none is open. False for a parameter without a value (groups, buttons, the layer).
  bool setValue(PF_ParamIndex index, const AEGP_StreamVal2& value);
  // The host's own writes (a scene being opened): not undoable.
  void setConstant(PF_ParamIndex index, const ParamValue& value);
  void setKeys(PF_ParamIndex index, std::vector<Keyframe> keys);
  // True for parameters that hold a value.
  bool hasValue(PF_ParamIndex index) const;

  // UI overrides from PF_UpdateParamUI and the dynamic stream flags.
  void updateUI(PF_ParamIndex index, const PF_ParamDef& def);
  void setHidden(PF_ParamIndex index, bool hidden);
  bool hidden(PF_ParamIndex index) const { return slot(index).hidden; }
  void setDisabledStream(PF_ParamIndex index, bool disabled);

  // Name paths: "Group/Name" (groups by their names as added, nested), "@N" position or "#N"
  // disk id. A path names the parameters whose full path is exactly it, or else those whose
  // full path ends with it ("Enable" names five). Group ends and the layer are never named.
  std::vector<PF_ParamIndex> matches(const std::string& path) const;
  // The one parameter a path names, or nullopt with an error naming the candidates (or, for
  // an unknown name, the known names that come closest).
  std::optional<PF_ParamIndex> find(const std::string& path, std::string* error) const;
  // "@N Group/Name (type)" for messages.
  std::string describe(PF_ParamIndex index) const;
  std::string pathOf(PF_ParamIndex index) const;  // "Group/Sub/Name"
  PF_ParamIndex groupOf(PF_ParamIndex index) const;  // enclosing group start, or -1
  PF_ParamIndex byId(A_long id) const;  // -1 when unknown

  // Undo groups: nested groups join the outermost; ending without a start is ignored (and
  // reported false). A group that wrote nothing leaves no step. undo() restores every write
  // of the newest step, newest write first, and drops the step.
  void beginGroup(const std::string& name);
  bool endGroup();
  // Closes every open group (a command that returned with one open).
  void closeGroups();
  int openGroups() const { return depth_; }
  const std::vector<UndoStep>& undoSteps() const { return steps_; }
  bool undo();

  // Incremented by every value write; lets the host know to send the UI update.
  long changeCount() const { return changes_; }

 private:
  void recordWrite(PF_ParamIndex index);
  std::vector<ParamSlot> slots_;
  std::vector<UndoStep> steps_;
  UndoStep open_;
  int depth_ = 0;
  long changes_ = 0;
};

// The value of a slot at a time (keys interpolated as the store does).
ParamValue slotValueAt(const ParamSlot& slot, double seconds);

// Value text in the units the panel shows ("12.5", "100.0%", "on", "Polygon",
// "(255, 0, 0)", "45.0°", a button's caption in brackets).
std::string valueText(const ParamSlot& slot, const ParamValue& value);
std::string typeName(PF_ParamType type);
// The i-th (0-based) of "A|B|C"; empty when out of range.
std::string choiceName(const std::string& choices, int index);
std::vector<std::string> splitChoices(const std::string& choices);

}  // namespace pvh
