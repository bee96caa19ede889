/*
 * Turns the parameter store into indented panel text in two stages: panelRows walks the positions
 * once and builds rows with state, and panelText filters and formats them. Hidden rows are still
 * built, so the listing of everything can say why a row is missing from the panel. Nesting is not
 * stored anywhere; it comes from the order of group starts and ends.
 */
#include "panel.h"

namespace pvh {

namespace {

bool ownHidden(const ParamSlot& slot) {
  return slot.hidden || (slot.def.ui_flags & (PF_PUI_NO_ECW_UI | PF_PUI_INVISIBLE)) != 0;
}

}  // namespace

bool shownInPanel(const ParamStore& store, PF_ParamIndex index) {
  if (!store.valid(index) || index < 1) return false;
  // Climbs from the parameter through its enclosing groups; groupOf returns -1 at the top, which
  // ends the loop, and one hidden level hides everything inside it.
  for (PF_ParamIndex i = index; i >= 1; i = store.groupOf(i))
    if (ownHidden(store.slot(i))) return false;
  return true;
}

std::vector<PanelRow> panelRows(const ParamStore& store, double seconds) {
  std::vector<PanelRow> rows;
  int depth = 0;
  for (PF_ParamIndex i = 1; i < store.count(); ++i) {
    const ParamSlot& slot = store.slot(i);
    const PF_ParamType type = slot.def.param_type;
    if (type == PF_Param_GROUP_END) {
      // A group end without a start must not push the depth below zero, since it is later
      // converted to an unsigned width.
      if (depth > 0) --depth;
      continue;
    }
    PanelRow row;
    row.index = i;
    row.depth = depth;
    row.name = slot.def.name;
    row.group = type == PF_Param_GROUP_START;
    row.shown = shownInPanel(store, i);
    row.ownHidden = ownHidden(slot);
    row.disabled = (slot.def.ui_flags & PF_PUI_DISABLED) != 0 || slot.streamDisabled;
    row.collapsed = row.group && (slot.def.flags & PF_ParamFlag_START_COLLAPSED) != 0;
    if (!row.group) row.value = valueText(slot, store.rawAt(i, seconds));
    rows.push_back(row);
    // Raised after the row is stored, so a group's heading sits one level above its contents.
    if (row.group) ++depth;
  }
  return rows;
}

std::string panelText(const ParamStore& store, double seconds, bool all) {
  std::string out;
  for (const PanelRow& row : panelRows(store, seconds)) {
    if (!row.shown && !all) continue;
    // Two spaces per level plus a margin of two: depth 2 is indented by six.
    std::string line(static_cast<size_t>(row.depth) * 2 + 2, ' ');
    if (row.group) {
      line += (row.collapsed ? "> " : "v ") + row.name;
    } else if (row.name.empty()) {
      line += row.value;
    } else {
      line += row.name + ": " + row.value;
    }
    if (row.disabled) line += "  (disabled)";
    if (all && !row.shown) line += row.ownHidden ? "  (hidden)" : "  (hidden by its group)";
    if (all) line += "  @" + std::to_string(row.index);
    out += line + "\n";
  }
  return out;
}

}  // namespace pvh
