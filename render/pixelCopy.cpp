#include "pixelCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

template <typename Pixel>
Pixel* pixelAt(PF_EffectWorld& world, int x, int y) {
  unsigned char* base = static_cast<unsigned char*>(world.data);
  return reinterpret_cast<Pixel*>(base + static_cast<std::ptrdiff_t>(y) * world.rowbytes +
                                  static_cast<std::ptrdiff_t>(x) * static_cast<std::ptrdiff_t>(sizeof(Pixel)));
}

// Un-premultiplies one colour channel to 0..255; cairo never stores a colour above its alpha,
// the clamp only guards words that do.
inline unsigned straightColor8(unsigned c, unsigned a) {
  const unsigned v = (c * 255u) / a;
  return v > 255u ? 255u : v;
}

struct depth8 {
  using Pixel = PF_Pixel8;
  static void write(Pixel& p, unsigned a, unsigned r, unsigned g, unsigned b) {
    if (a == 0) {
      p.alpha = 0;
      return;
    }
    p.alpha = static_cast<A_u_char>(a);
    p.red = static_cast<A_u_char>(straightColor8(r, a));
    p.green = static_cast<A_u_char>(straightColor8(g, a));
    p.blue = static_cast<A_u_char>(straightColor8(b, a));
  }
};

struct depth16 {
  using Pixel = PF_Pixel16;
  static constexpr double kScale = 128.50196;  // 255 maps to 32767, one below the host's white
  static A_u_short channel(unsigned v8) { return static_cast<A_u_short>(static_cast<double>(v8) * kScale); }
  static void write(Pixel& p, unsigned a, unsigned r, unsigned g, unsigned b) {
    if (a == 0) return;
    p.alpha = channel(a);
    p.red = channel(straightColor8(r, a));
    p.green = channel(straightColor8(g, a));
    p.blue = channel(straightColor8(b, a));
  }
};

struct depth32 {
  using Pixel = PF_PixelFloat;
  static void write(Pixel& p, unsigned a, unsigned r, unsigned g, unsigned b) {
    if (a == 0) return;
    const float alpha = static_cast<float>(a / 255.0);
    p.alpha = alpha;
    p.red = static_cast<float>((r / 255.0) / alpha);
    p.green = static_cast<float>((g / 255.0) / alpha);
    p.blue = static_cast<float>((b / 255.0) / alpha);
  }
};

template <typename Depth>
A_Err copyRow(void* refconPV, A_long row) {
  const cairoCopyRefcon* refcon = static_cast<const cairoCopyRefcon*>(refconPV);
  PF_EffectWorld& world = *refcon->world;
  const unsigned char* src = refcon->data + static_cast<std::ptrdiff_t>(row) * refcon->stride;
  typename Depth::Pixel* dst = pixelAt<typename Depth::Pixel>(world, 0, row);
  for (A_long x = 0; x < world.width; ++x) {
    uint32_t s;
    std::memcpy(&s, src + 4 * static_cast<std::ptrdiff_t>(x), sizeof s);
    Depth::write(dst[x], s >> 24, (s >> 16) & 255u, (s >> 8) & 255u, s & 255u);
  }
  return A_Err_NONE;
}

}  // namespace

A_Err cairoCopy8(void* refcon, A_long, A_long row, A_long) { return copyRow<depth8>(refcon, row); }
A_Err cairoCopy16(void* refcon, A_long, A_long row, A_long) { return copyRow<depth16>(refcon, row); }
A_Err cairoCopy32(void* refcon, A_long, A_long row, A_long) { return copyRow<depth32>(refcon, row); }

PF_Pixel8* sampleIntegral8(PF_EffectWorld& world, int x, int y) { return pixelAt<PF_Pixel8>(world, x, y); }
PF_Pixel16* sampleIntegral16(PF_EffectWorld& world, int x, int y) { return pixelAt<PF_Pixel16>(world, x, y); }
PF_PixelFloat* sampleIntegral32(PF_EffectWorld& world, int x, int y) { return pixelAt<PF_PixelFloat>(world, x, y); }

void copySurfaceToWorld(VH_EffectWorld& tempWorld, cairo_surface_t* surface, PF_PixelFormat format,
                        AEGP_SuiteHandler& suites) {
  PF_EffectWorld* world = tempWorld.GetWorld();
  // Pixel data of a surface in an error state must not be read; nor may rows or columns
  // beyond the surface's own.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) < world->width ||
      cairo_image_surface_get_height(surface) < world->height) {
    return;
  }
  cairo_surface_flush(surface);
  cairoCopyRefcon refcon = {world, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface)};
  if (refcon.data == nullptr) return;

  A_Err (*rowCallback)(void*, A_long, A_long, A_long) = nullptr;
  if (format == PF_PixelFormat_ARGB128) {
    rowCallback = cairoCopy32;
  } else if (format == PF_PixelFormat_ARGB64) {
    rowCallback = cairoCopy16;
  } else if (format == PF_PixelFormat_ARGB32) {
    rowCallback = cairoCopy8;
  } else {
    std::fputs("Error: Cairo Copy passed bad PF_PixelFormat\n", stdout);
    return;
  }
  suites.IterateSuite1()->AEGP_IterateGeneric(world->height, &refcon, rowCallback);
}
