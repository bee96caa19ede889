// The error a command must return when one host call fails, worked out from the call that
// failed and where it stands in the command's list of calls (the same command run without a
// fault). Calls whose result the effect does not examine leave the command's result as it was;
// a refused suite raises 516 ("PF World Suite": 13); every other failure is the command's
// result. Some smart-render failures must also leave the output cleared.
#pragma once
#include <string>
#include <vector>

#include "AE_Effect.h"

namespace pv2test {

struct Expectation {
  std::vector<PF_Err> allowed;  // empty: any result (the way out is the effect's own choice)
  bool cleared = false;         // the output must be fully transparent
  bool asBaseline = false;      // the output must equal the one rendered without a fault
  std::string context;          // where the call stands, for messages
};

// log: the call names of the command without a fault; index: 0-based position of the call
// that failed; suite: the suite refused there (AcquireSuite only); injected: what the failing
// call returned; baseline: the command's result without a fault.
Expectation expectSmartRender(const std::vector<std::string>& log, size_t index, const std::string& suite,
                              PF_Err injected, PF_Err baseline);
Expectation expectCommand(const std::vector<std::string>& log, size_t index, const std::string& suite,
                          PF_Err injected, PF_Err baseline);

}  // namespace pv2test
