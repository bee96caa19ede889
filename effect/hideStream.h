// Hides or shows one parameter of the effect in the host's Effect Controls panel.
#pragma once
#include "AEGP_SuiteHandler.h"

// hide = 1 hides, hide = 0 shows. A null effect handle does nothing and reports success.
A_Err hideStream(AEGP_SuiteHandler* suites, int position, AEGP_EffectRefH* effect, unsigned char hide);
