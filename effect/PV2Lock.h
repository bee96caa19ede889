/*
 * Shares one recursive mutex, defined in PV2.cpp, across source files.
 */
#pragma once
#include <mutex>
extern std::recursive_mutex globalMutex;
