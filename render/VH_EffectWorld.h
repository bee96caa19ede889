// Owner of one temporary host world; the owner starts from an all-zero record on its stack.
#pragma once
#include <string>

#include "AE_Suites.h"

struct VH_EffectWorld {
  int err;
  PF_InData* inData;
  PF_OutData* outData;
  PF_ProgPtr effectRef;
  bool success;
  PF_EffectWorld world;
  PF_PixelFormat format;
  int width;
  int height;
  // The world suite the world was made with; it gives the world back when the host refuses
  // the suite to the destructor.
  const PF_WorldSuite2* creatorSuite;

  int ActuallyInit();
  PF_EffectWorld* GetWorld();
  void SendMessage(std::string message, PF_OutData* out);
  ~VH_EffectWorld();
};
