// `pvhost render SCENE.json -o OUT.png [--time S | --frame N | --frames A-B] [--bpc 8|32]
//  [--resolution full|half|third|quarter] [--api-version M.m] [--app ae|premiere]
//  [--plugin PATH] [--threads N]`, and the option reading it shares with `pvhost draw`.
#pragma once
#include <string>
#include <vector>

#include "AE_Effect.h"

namespace pvh {

// argv[0] is the command's name ("render"); the options follow.
int runRenderCommand(int argc, char** argv);

// The arguments after the command's name argv[0].
std::vector<std::string> commandArguments(int argc, char** argv);

// The value after an option; throws std::runtime_error when it is missing.
const std::string& optionValue(const std::vector<std::string>& args, size_t& i);
double numberValue(const std::vector<std::string>& args, size_t& i);

}  // namespace pvh
