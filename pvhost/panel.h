// The Effect Controls panel as the host draws it from the parameter store: nested groups,
// the current names (after PF_UpdateParamUI), disabled controls, and what is hidden (a hidden
// stream, a control without panel UI, or a hidden group around it).
#pragma once
#include <string>
#include <vector>

#include "params.h"

namespace pvh {

struct PanelRow {
  PF_ParamIndex index = 0;
  int depth = 0;         // nesting level, 0 at the top
  std::string name;      // current name; a button's caption when it has no name
  std::string value;     // value text at the panel's time; empty for groups
  bool group = false;
  bool shown = true;     // visible in the panel
  bool ownHidden = false;  // hidden itself (not only by its group)
  bool disabled = false;
  bool collapsed = false;  // a group that starts folded
};

// One row per parameter from position 1 on (group ends left out).
std::vector<PanelRow> panelRows(const ParamStore& store, double seconds);
// True when the parameter is visible in the panel.
bool shownInPanel(const ParamStore& store, PF_ParamIndex index);
// The panel as text: shown rows only, or every row with its state marked when all is set.
std::string panelText(const ParamStore& store, double seconds, bool all);

}  // namespace pvh
