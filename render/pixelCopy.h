// Converts a finished cairo surface (premultiplied native-endian ARGB32) into a host world of
// straight pixels at the world's depth, one row per call on the host's iterate threads.
#pragma once
#include <cairo.h>

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "VH_EffectWorld.h"

struct cairoCopyRefcon {
  PF_EffectWorld* world;
  unsigned char* data;
  int stride;
};

// Row callbacks of AEGP_IterateGeneric; refcon is a cairoCopyRefcon*. Always A_Err_NONE.
A_Err cairoCopy8(void* refcon, A_long thread_index, A_long row, A_long iterations);
A_Err cairoCopy16(void* refcon, A_long thread_index, A_long row, A_long iterations);
A_Err cairoCopy32(void* refcon, A_long thread_index, A_long row, A_long iterations);

PF_Pixel8* sampleIntegral8(PF_EffectWorld& world, int x, int y);
PF_Pixel16* sampleIntegral16(PF_EffectWorld& world, int x, int y);
PF_PixelFloat* sampleIntegral32(PF_EffectWorld& world, int x, int y);

// Copies the surface into the created temporary world; a format without a row callback is
// reported on standard output and copies nothing.
void copySurfaceToWorld(VH_EffectWorld& tempWorld, cairo_surface_t* surface, PF_PixelFormat format,
                        AEGP_SuiteHandler& suites);
