// Host-side worlds: allocation with padded rows, pixel addressing and the pixel-format tag.
// A world's pixel format travels inside the record (reserved1), so copies of the record
// (a mask world, a world handed back by value) keep it.
#pragma once
#include <cstddef>

#include "AE_Effect.h"

namespace pvh {

// Bytes of one pixel of the format; 0 for a format the host does not know.
int pixelBytes(PF_PixelFormat format);
bool knownFormat(PF_PixelFormat format);

// A world of w x h pixels with rows padded past width x pixel size, extent_hint the whole
// world and origin 0. Pixels are cleared to transparent black when clear is set (padding is
// always zero). An empty record (data null) when the size or the format is refused or the
// memory cannot be had. Not recorded in the ledger: the host's own worlds.
PF_EffectWorld allocateWorld(int width, int height, PF_PixelFormat format, bool clear = true);
// Frees a world from allocateWorld (and only such a world) and empties the record.
void freeWorld(PF_EffectWorld& world);

// The pixel format of a world (PF_PixelFormat_INVALID for a record the host did not make).
PF_PixelFormat worldFormat(const PF_EffectWorld& world);

inline unsigned char* rowAddress(const PF_EffectWorld& w, long y) {
  return static_cast<unsigned char*>(w.data) + y * static_cast<long>(w.rowbytes);
}
template <typename Pixel>
inline Pixel* pixelAt(const PF_EffectWorld& w, long x, long y) {
  return reinterpret_cast<Pixel*>(rowAddress(w, y)) + x;
}

// Straight colour of one pixel as r, g, b, a in 0..1, whatever the depth.
struct Rgba { double r, g, b, a; };
Rgba readPixel(const PF_EffectWorld& world, int x, int y);
void writePixel(PF_EffectWorld& world, int x, int y, const Rgba& c);

// Extra bytes past width x pixel size on every row of a host world.
constexpr int kRowPaddingBytes = 48;

}  // namespace pvh
