// Owner of one temporary host world; the owner starts from an all-zero record on its stack.
#pragma once
#include <string>

#include "AE_Effect.h"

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

  int ActuallyInit();
  PF_EffectWorld* GetWorld();
  void SendMessage(std::string message, PF_OutData* out);
  ~VH_EffectWorld();
};
