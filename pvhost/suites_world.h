// Registers "PF World Suite" 2, "PF World Transform Suite" 1, "PF Handle Suite" 2 and
// "AEGP Iterate Suite" 1 (rows spread over ThreadPool::shared()).
#pragma once
#include "core.h"

namespace pvh {

void registerWorldSuites(SuiteRegistry& registry);

}  // namespace pvh
