// Shared pieces of the info, panel and press commands: options, layer choice, value texts.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "host.h"

namespace pvh {

// A fault in what the user typed or gave: one line, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The plug-in beside the running pvhost (plugins/Pelvane2.so), else the one it was built with.
std::string defaultPluginPath();

// Takes --plugin, --app ae|premiere and --api-version MAJOR.MINOR at args[i] (advancing i
// past the value). False when args[i] is none of them. Throws UsageError on a bad value.
bool takeHostOptionArg(const std::vector<std::string>& args, size_t& i, HostOptions& options);
const std::string& optionArg(const std::vector<std::string>& args, size_t& i);

// The instance a command acts on: the named layer's, or the only one in the scene. Throws
// UsageError naming the known layers (or those with the effect).
EffectInstance& chooseInstance(Host& host, const std::string& layerName);

// "@N Group/Name" as the panel names it.
std::string paramLabel(const ParamStore& store, PF_ParamIndex index);
std::string currentValueText(const ParamStore& store, PF_ParamIndex index, double seconds);

// Runs a command body: prints "pvhost CMD: message" on stderr for any error, returns the
// exit status (2 for usage errors, 1 otherwise).
int runGuarded(const char* command, int (*body)(const std::vector<std::string>&), int argc, char** argv);

std::string hex(unsigned long value, int digits);
std::string errorName(PF_Err err);

}  // namespace pvh
