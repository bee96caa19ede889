/*
 * Creates a temporary host world, reports trouble through the host's message buffer and gives the
 * world back on destruction. The input fields must be filled before ActuallyInit() runs; the
 * success flag it sets then governs GetWorld() and the destructor.
 */
#include "VH_EffectWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AEFX_SuiteScoper.h"

int VH_EffectWorld::ActuallyInit() {
#ifndef PV2_WINDOWS_DELIVERABLE
  // A refused size or format leaves success false but returns PF_Err_NONE, so a caller has to test
  // success and not just the result.
  if (width <= 0 || height <= 0) {
    SendMessage("VH_EffectWorld passed illegal or no dimensions", outData);
    return PF_Err_NONE;
  }
#endif
  AEFX_SuiteScoper<PF_WorldSuite2> worldSuite(inData, kPFWorldSuite, kPFWorldSuiteVersion2, outData);
#ifndef PV2_WINDOWS_DELIVERABLE
  if (format != PF_PixelFormat_ARGB128 && format != PF_PixelFormat_ARGB32) {
    SendMessage("VH_EffectWorld failed to init, illegal PF_PixelFormat " + std::to_string(format), outData);
    return PF_Err_NONE;
  }
#endif
  const PF_Err e = worldSuite->PF_NewWorld(effectRef, width, height, TRUE, format, &world);
  if (e != PF_Err_NONE) {
#ifndef PV2_WINDOWS_DELIVERABLE
    SendMessage("VH_EffectWorld failed to init world of dims: " + std::to_string(width) + " " + std::to_string(height),
                outData);
#endif
    err = e;
    return e;
  }
  // From here on the destructor owes the host a dispose call.
  success = true;
  creatorSuite = worldSuite.get();
  return PF_Err_NONE;
}

// The pointer is never null: after a failed init it still leads to the record, with no created
// world in it.
PF_EffectWorld* VH_EffectWorld::GetWorld() {
  if (!success) {
#ifdef PV2_WINDOWS_DELIVERABLE
    std::fputs("Warning: returned uninitialised world\n", stdout);
#else
    SendMessage("Warning: VH_EffectWorld called GetWorld() but success = false; returned uninitialised world", outData);
#endif
  }
  return &world;
}

void VH_EffectWorld::SendMessage(std::string message, PF_OutData* out) {
  if (out == nullptr) return;
  // Longer messages are cut; the terminator at index n still fits because return_msg has one
  // character more than the limit.
  const size_t n = std::min<size_t>(message.size(), PF_MAX_EFFECT_MSG_LEN);
  std::memcpy(out->return_msg, message.data(), n);
  out->return_msg[n] = '\0';
}

// Only a created world is given back. A destructor must not raise: when the host refuses the
// world suite here, the suite the world was made with gives it back.
VH_EffectWorld::~VH_EffectWorld() {
  if (!success) return;
  try {
    AEFX_SuiteScoper<PF_WorldSuite2> worldSuite(inData, kPFWorldSuite, kPFWorldSuiteVersion2, outData);
    worldSuite->PF_DisposeWorld(effectRef, &world);
    success = false;
    return;
  } catch (...) {
  }
  if (creatorSuite != nullptr) creatorSuite->PF_DisposeWorld(effectRef, &world);
  success = false;
}
