/*
 * Turns command-line words into host options, picks the effect instance a command acts on, and
 * words parameters and errors for printing. A command hands its body to runGuarded, which builds
 * the argument list and turns exceptions into exit statuses. The option parsers walk that list
 * with the caller's index i and leave it on the last word they consumed. Bad input is reported by
 * throwing UsageError, so callers must be ready to catch it. Choosing an instance needs a host
 * whose scene is already open.
 */
#include "cli_common.h"

#include <cstdio>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "scene.h"

namespace pvh {

#ifndef _WIN32
namespace {

bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace
#endif

// The module built beside the running pvhost, else the one the build configured.
std::string defaultPluginPath() {
#ifndef _WIN32
  char buf[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length n.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    std::string dir(buf, static_cast<size_t>(n));
    // Cuts the program's own name off: /opt/pv/pvhost becomes /opt/pv, and the module is looked
    // for in /opt/pv/plugins.
    dir = dir.substr(0, dir.rfind('/'));
    const std::string beside = dir + "/plugins/Pelvane2.so";
    if (fileExists(beside)) return beside;
  }
#endif
  return PVHOST_DEFAULT_PLUGIN;
}

// Leaves i on the value, so the caller's own ++i moves to the next option. The result refers into
// args and is valid only as long as that vector is.
const std::string& optionArg(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
  return args[++i];
}

bool takeHostOptionArg(const std::vector<std::string>& args, size_t& i, HostOptions& options) {
  const std::string& a = args[i];
  if (a == "--plugin") {
    options.pluginPath = optionArg(args, i);
  } else if (a == "--app") {
    const std::string& v = optionArg(args, i);
    if (v == "ae") options.applId = PF_ApplId_AfterEffects;
    else if (v == "premiere") options.applId = PF_ApplId_Premiere;
    else throw UsageError("unknown --app \"" + v + "\"; known: ae, premiere");
  } else if (a == "--api-version") {
    const std::string& v = optionArg(args, i);
    int major = 0, minor = 0;
    char extra = 0;
    // The trailing %c catches leftovers: "13.28" converts 2 items, "13.28x" 3 and "13" only 1. The
    // character check also refuses signs and spaces, which %d would accept, and the 32767 limit
    // keeps the casts to A_short below from changing the number.
    if (std::sscanf(v.c_str(), "%d.%d%c", &major, &minor, &extra) != 2 || major < 0 || minor < 0 ||
        major > 32767 || minor > 32767 || v.find_first_not_of("0123456789.") != std::string::npos)
      throw UsageError("malformed --api-version \"" + v + "\"; expected MAJOR.MINOR such as 13.28");
    options.apiMajor = static_cast<A_short>(major);
    options.apiMinor = static_cast<A_short>(minor);
  } else {
    // i has not moved here, so the caller can still try args[i] as something else.
    return false;
  }
  return true;
}

EffectInstance& chooseInstance(Host& host, const std::string& layerName) {
  std::string withEffect;
  for (EffectInstance* inst : host.instances()) withEffect += (withEffect.empty() ? "" : ", ") + ("\"" + inst->layer->name + "\"");
  // Without a name the choice must be unambiguous: exactly one instance is returned, none or
  // several is an error.
  if (layerName.empty()) {
    const std::vector<EffectInstance*> all = host.instances();
    if (all.size() == 1) return *all.front();
    if (all.empty()) throw UsageError("no layer of the scene carries the effect");
    throw UsageError("several layers carry the effect (" + withEffect + "); choose one with --layer");
  }
  if (EffectInstance* inst = host.instance(layerName)) return *inst;
  // A layer that exists but lacks the effect gets its own message, apart from a misspelt name.
  if (host.scene().find(layerName) != nullptr)
    throw UsageError("layer \"" + layerName + "\" does not carry the effect; layers with the effect: " +
                     (withEffect.empty() ? "none" : withEffect));
  std::string known;
  for (const auto& layer : host.scene().composition.layers) known += (known.empty() ? "" : ", ") + ("\"" + layer->name + "\"");
  throw UsageError("unknown layer \"" + layerName + "\"; known layers: " + known);
}

std::string paramLabel(const ParamStore& store, PF_ParamIndex index) {
  return "@" + std::to_string(index) + " " + store.pathOf(index);
}

std::string currentValueText(const ParamStore& store, PF_ParamIndex index, double seconds) {
  return valueText(store.slot(index), store.rawAt(index, seconds));
}

// digits is a minimum width filled with zeros: 42 gives 0x0000002A with 8 digits and 0x2A with 1.
std::string hex(unsigned long value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*lX", digits, value);
  return buf;
}

// A code without a known name is printed as the bare number; 513 gives "513 (invalid index)".
std::string errorName(PF_Err err) {
  const char* name = nullptr;
  switch (err) {
    case PF_Err_OUT_OF_MEMORY: name = "out of memory"; break;
    case PF_Err_INTERNAL_STRUCT_DAMAGED: name = "internal structure damaged"; break;
    case PF_Err_INVALID_INDEX: name = "invalid index"; break;
    case PF_Err_UNRECOGNIZED_PARAM_TYPE: name = "unrecognized parameter type"; break;
    case PF_Err_INVALID_CALLBACK: name = "invalid callback"; break;
    case PF_Err_BAD_CALLBACK_PARAM: name = "bad callback parameter"; break;
    case A_Err_MISSING_SUITE: name = "missing suite"; break;
    default: break;
  }
  return std::to_string(err) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

int runGuarded(const char* command, int (*body)(const std::vector<std::string>&), int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 because argv[0] is the command's name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  try {
    return body(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "pvhost %s: %s\n", command, e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pvhost %s: %s\n", command, e.what());
    return 1;
  }
}

}  // namespace pvh
