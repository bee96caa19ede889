// Registers the host's parameter and UI suites: "PF ANSI Suite" 1, "AEGP PF Interface Suite" 1,
// "AEGP Effect Suite" 2 and 3, "AEGP Stream Suite" 7 and 9, "AEGP Dynamic Stream Suite" 2,
// "AEGP Utility Suite" 7, "PF Param Utils Suite" 3 and "PF ColorParamSuite" 1.
#pragma once
#include "core.h"

namespace pvh {

struct EffectInstance;

void registerUiSuites(SuiteRegistry& registry);

// The ANSI table shared by the suite and in_data->utils->ansi.
const PF_ANSICallbacks& ansiCallbacks();

// The instance whose command runs on this thread: the utility suite's undo groups go to its
// parameter store. Set by the host around every command.
EffectInstance* currentInstance();
void setCurrentInstance(EffectInstance* instance);

}  // namespace pvh
