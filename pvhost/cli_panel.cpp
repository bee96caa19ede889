// `pvhost panel`: the Effect Controls panel of a scene's layers after the UI update.
#include <cstdio>

#include "cli_common.h"
#include "cli_host.h"
#include "panel.h"
#include "scene.h"

namespace pvh {

namespace {

// Opens the scene at one composition time and prints one panel per chosen effect instance. The
// time is given to the host before the scene is opened, and converted again for each layer when
// its values are printed.
int panel(const std::vector<std::string>& args) {
  HostOptions options;
  options.pluginPath = defaultPluginPath();
  std::string scenePath, layerName;
  bool all = false;
  double seconds = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (takeHostOptionArg(args, i, options)) continue;
    if (a == "--layer") layerName = optionArg(args, i);
    else if (a == "--all") all = true;
    else if (a == "--time") {
      const std::string& v = optionArg(args, i);
      char* end = nullptr;
      seconds = std::strtod(v.c_str(), &end);
      // Empty text leaves end on the terminator just as a full number does, so it is tested
      // separately.
      if (v.empty() || *end != '\0') throw UsageError("--time takes seconds, not \"" + v + "\"");
    } else if (!a.empty() && a[0] == '-') throw UsageError("unknown option \"" + a + "\"");
    else if (scenePath.empty()) scenePath = a;
    else throw UsageError("unexpected argument \"" + a + "\"");
  }
  if (scenePath.empty()) throw UsageError("usage: pvhost panel SCENE.json [--layer NAME] [--all] [--time S]");
  Scene scene = loadScene(scenePath);
  Host host(options);
  host.setCurrentTime(seconds);
  host.openScene(std::move(scene));
  std::vector<EffectInstance*> shown;
  // A given name, or a scene with at most one instance, goes through chooseInstance, which
  // therefore also handles the scene with none. Only two or more instances without a name lead to
  // a list of several panels.
  if (!layerName.empty() || host.instances().size() <= 1) shown.push_back(&chooseInstance(host, layerName));
  else shown = host.instances();
  for (EffectInstance* inst : shown) {
    // --time counts in the composition, but the panel is asked for values in the layer's own time,
    // so the same --time can mean a different moment on each layer.
    const double layerSeconds = inst->layer->layerSeconds(seconds);
    std::printf("%s on layer \"%s\"\n", host.registration().name.c_str(), inst->layer->name.c_str());
    std::printf("%s", panelText(inst->params, layerSeconds, all).c_str());
  }
  return 0;
}

}  // namespace

int runPanelCommand(int argc, char** argv) { return runGuarded("panel", panel, argc, argv); }

}  // namespace pvh
