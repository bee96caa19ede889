// The host's suite broker: suites are acquired and released by name and version.
#pragma once
#include <cstddef>

#include "AE_Types.h"

typedef A_long SPErr;
enum : SPErr { kSPNoError = 0, kSPSuiteNotFoundError = 0x53214e46 };

struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, A_long version);
  A_Boolean (*IsEqual)(const char* token1, const char* token2);
  SPErr (*AllocateBlock)(size_t size, void** block);
  SPErr (*FreeBlock)(void* block);
  SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newblock);
  SPErr (*Undefined)(void);
};
