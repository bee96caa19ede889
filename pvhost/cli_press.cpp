// `pvhost press`: presses a button of the effect through the command protocol, shows what the
// undo step holds and can save the changed scene.
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli_common.h"
#include "cli_host.h"
#include "effect_values.h"
#include "panel.h"
#include "scene.h"

namespace pvh {

namespace {

// An empty outPath means that nothing is saved, and seconds counts in composition time.
struct PressSettings {
  HostOptions host;
  std::string scenePath, caption, layerName, outPath;
  bool undo = false;
  double seconds = 0;
};

// Exactly two positional arguments are needed, the scene first and the caption second. A caption
// that begins with "-" would be read as an option; such a button can be named by its position, as
// in "@12".
PressSettings parse(const std::vector<std::string>& args) {
  PressSettings s;
  s.host.pluginPath = defaultPluginPath();
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (takeHostOptionArg(args, i, s.host)) continue;
    if (a == "--layer") s.layerName = optionArg(args, i);
    else if (a == "-o" || a == "--output") s.outPath = optionArg(args, i);
    else if (a == "--undo") s.undo = true;
    else if (a == "--time") {
      const std::string& v = optionArg(args, i);
      char* end = nullptr;
      s.seconds = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0') throw UsageError("--time takes seconds, not \"" + v + "\"");
    } else if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option \"" + a + "\"");
    else positional.push_back(a);
  }
  if (positional.size() != 2)
    throw UsageError("usage: pvhost press SCENE.json \"CAPTION\" [--layer NAME] [-o NEW.json] [--undo]");
  s.scenePath = positional[0];
  s.caption = positional[1];
  return s;
}

// Looks for a button by caption or by "@" and its index, and returns the first match. Buttons
// passed on the way are collected, so the error can list every valid caption.
PF_ParamIndex findButton(const ParamStore& store, const std::string& caption) {
  std::string known;
  // Index 0 is the effect's input layer, so the search starts at 1.
  for (PF_ParamIndex i = 1; i < store.count(); ++i) {
    const ParamSlot& slot = store.slot(i);
    if (slot.def.param_type != PF_Param_BUTTON) continue;
    // The "@" form tells apart buttons that share a caption. "@12" matches only if parameter 12 is
    // itself a button, because other types were skipped above.
    if (slot.choices == caption || "@" + std::to_string(i) == caption) return i;
    known += (known.empty() ? "" : ", ") + ("\"" + slot.choices + "\"");
  }
  throw UsageError("unknown button \"" + caption + "\"; known buttons: " + known);
}

// Every value of the store, to tell what a press changed.
std::vector<ParamSlot> snapshot(const ParamStore& store) {
  // Slot 0 is copied too, so that a position in the snapshot equals the parameter index. These are
  // copies, which a later press or undo does not alter.
  std::vector<ParamSlot> slots;
  for (PF_ParamIndex i = 0; i < store.count(); ++i) slots.push_back(store.slot(i));
  return slots;
}

// The comparison is exact, without a tolerance, so even the smallest change counts as a change.
bool sameValue(const ParamValue& a, const ParamValue& b) {
  return a.x == b.x && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool sameValues(const ParamSlot& a, const ParamSlot& b) {
  // The sizes are compared first, which keeps the index loop below within both lists. The constant
  // counts even when the slot has keyframes.
  if (a.keys.size() != b.keys.size() || !sameValue(a.constant, b.constant)) return false;
  for (size_t k = 0; k < a.keys.size(); ++k)
    if (a.keys[k].seconds != b.keys[k].seconds || !sameValue(a.keys[k].value, b.keys[k].value)) return false;
  return true;
}

// A value as the panel shows it; keyframed values at the command's time.
std::string slotText(const ParamSlot& slot, double seconds) {
  // Without keyframes the constant holds at any time, so seconds is used only for keyframed slots.
  if (slot.keys.empty()) return valueText(slot, slot.constant);
  return valueText(slot, slotValueAt(slot, seconds)) + " (keyframed)";
}

// Prints each value that differs between the two snapshots; returns the positions.
std::vector<PF_ParamIndex> printChanges(const ParamStore& store, const std::vector<ParamSlot>& before,
                                        const std::vector<ParamSlot>& after, double seconds) {
  std::vector<PF_ParamIndex> changed;
  for (PF_ParamIndex i = 1; i < store.count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    // Both snapshots must come from this store, since i indexes all three. Parameters without a
    // value are neither compared nor reported, and so never reach saveScene.
    if (!store.hasValue(i) || sameValues(before[k], after[k])) continue;
    changed.push_back(i);
    std::printf("  %s: %s -> %s\n", paramLabel(store, i).c_str(), slotText(before[k], seconds).c_str(),
                slotText(after[k], seconds).c_str());
  }
  if (changed.empty()) std::printf("  (no value changed)\n");
  return changed;
}

// Returns a reference into doc, so what the caller changes through it is changed in the document.
// If several layers share the name, the first one is used.
nlohmann::json& layerObject(nlohmann::json& doc, const std::string& name) {
  for (nlohmann::json& layer : doc["layers"])
    if (layer.is_object() && layer.value("name", std::string()) == name) return layer;
  throw std::runtime_error("layer \"" + name + "\" not found in the scene file");
}

// Writes the scene file with the effect values of the pressed layer updated, through a
// temporary file so that a failed write leaves nothing behind.
void saveScene(const PressSettings& s, const ParamStore& store, const std::string& layerName,
               const std::vector<PF_ParamIndex>& changed) {
  // Reads the original file again instead of writing out the loaded scene, so entries that the
  // press does not concern are carried over. This JSON type sorts object keys, so their order in
  // the new file may differ.
  std::ifstream in(s.scenePath);
  nlohmann::json doc = nlohmann::json::parse(in);
  nlohmann::json& layer = layerObject(doc, layerName);
  for (PF_ParamIndex i : changed) storeEffectValue(layer["effect"], store, i);
  // The temporary file lies beside the target, so the rename stays within one folder. With -o
  // naming the scene itself, the old contents remain until that rename.
  const std::string temp = s.outPath + ".tmp";
  {
    // The stream lives only in this inner block, so the file is closed before it gets its final
    // name.
    std::ofstream out(temp);
    out << doc.dump(2) << "\n";
    if (!out) {
      std::remove(temp.c_str());
      throw std::runtime_error("cannot write " + s.outPath);
    }
  }
  if (std::rename(temp.c_str(), s.outPath.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("cannot write " + s.outPath);
  }
}

// Runs one press from start to end: choose the instance, check the button, take a snapshot, press,
// report, then save and undo if asked. The order matters, since store refers to live values that
// both the press and the undo change in place.
int press(const std::vector<std::string>& args) {
  const PressSettings s = parse(args);
  Scene scene = loadScene(s.scenePath);
  Host host(s.host);
  host.setCurrentTime(s.seconds);
  host.openScene(std::move(scene));
  EffectInstance& instance = chooseInstance(host, s.layerName);
  ParamStore& store = instance.params;
  const PF_ParamIndex button = findButton(store, s.caption);
  // A hidden or disabled button is refused before the effect is called, because a user could not
  // press it in the panel either.
  if (!shownInPanel(store, button))
    throw UsageError("button \"" + s.caption + "\" is hidden in the Effect Controls panel now");
  if ((store.slot(button).def.ui_flags & PF_PUI_DISABLED) != 0)
    throw UsageError("button \"" + s.caption + "\" is disabled now");
  const double layerSeconds = instance.layer->layerSeconds(s.seconds);
  // Must come before userChanged, or there would be nothing to compare the new values with.
  const std::vector<ParamSlot> before = snapshot(store);
  std::string undoName;
  const PF_Err err = host.userChanged(instance, button, &undoName);
  // A failed press ends here with an exception, so no changes are printed and no file is written.
  if (err != PF_Err_NONE) {
    std::string message = host.lastMessage();
    throw std::runtime_error("pressing \"" + s.caption + "\" failed with error " + errorName(err) +
                             (message.empty() ? "" : ": " + message));
  }
  std::printf("pressed \"%s\" (@%d) on layer \"%s\"\n", s.caption.c_str(), button, instance.layer->name.c_str());
  if (undoName.empty()) std::printf("no undo step\n");
  else std::printf("undo step \"%s\"\n", undoName.c_str());
  const std::vector<ParamSlot> after = snapshot(store);
  const std::vector<PF_ParamIndex> changed = printChanges(store, before, after, layerSeconds);
  // Saving comes before the undo, so with both -o and --undo the file holds the values after the
  // press, not the restored ones.
  if (!s.outPath.empty()) {
    saveScene(s, store, instance.layer->name, changed);
    std::printf("saved %s\n", s.outPath.c_str());
  }
  if (s.undo) {
    if (!host.undo(instance)) {
      std::printf("undo: nothing to undo\n");
      return 0;
    }
    std::printf("undo \"%s\":\n", undoName.c_str());
    // Here the state after the press is the "before" side, so a press shown as 1 -> 5 should read
    // 5 -> 1 when undone.
    printChanges(store, after, snapshot(store), layerSeconds);
    const std::vector<ParamSlot> restored = snapshot(store);
    bool all = true;
    // Compares with the values from before the press, not with the list of changes, so a value
    // that the undo itself altered is noticed too. A difference makes the exit status 1.
    for (PF_ParamIndex i = 1; i < store.count(); ++i)
      if (!sameValues(before[static_cast<size_t>(i)], restored[static_cast<size_t>(i)])) all = false;
    std::printf(all ? "one undo restored every value\n" : "undo left values changed\n");
    if (!all) return 1;
  }
  return 0;
}

}  // namespace

int runPressCommand(int argc, char** argv) { return runGuarded("press", press, argc, argv); }

}  // namespace pvh
