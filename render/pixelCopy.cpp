#include "pixelCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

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

// Every result of a depth's rule, indexed by alpha and colour (alpha 0 unused), computed once
// with the rule itself, so a lookup gives exactly what the arithmetic gives.
template <typename Channel>
struct channelTable {
  Channel alpha[256];
  Channel color[256][256];
};

const channelTable<A_u_char>& table8() {
  // Freed when the module is unloaded.
  static const std::unique_ptr<const channelTable<A_u_char>> t = [] {
    auto made = std::make_unique<channelTable<A_u_char>>();
    for (unsigned a = 1; a < 256; ++a) {
      made->alpha[a] = static_cast<A_u_char>(a);
      for (unsigned c = 0; c < 256; ++c) made->color[a][c] = static_cast<A_u_char>(straightColor8(c, a));
    }
    return std::unique_ptr<const channelTable<A_u_char>>(std::move(made));
  }();
  return *t;
}

constexpr double kScale16 = 128.50196;  // 255 maps to 32767, one below the host's white
A_u_short channel16(unsigned v8) { return static_cast<A_u_short>(static_cast<double>(v8) * kScale16); }

const channelTable<A_u_short>& table16() {
  // Freed when the module is unloaded.
  static const std::unique_ptr<const channelTable<A_u_short>> t = [] {
    auto made = std::make_unique<channelTable<A_u_short>>();
    for (unsigned a = 1; a < 256; ++a) {
      made->alpha[a] = channel16(a);
      for (unsigned c = 0; c < 256; ++c) made->color[a][c] = channel16(straightColor8(c, a));
    }
    return std::unique_ptr<const channelTable<A_u_short>>(std::move(made));
  }();
  return *t;
}

const channelTable<float>& table32() {
  // Freed when the module is unloaded.
  static const std::unique_ptr<const channelTable<float>> t = [] {
    auto made = std::make_unique<channelTable<float>>();
    for (unsigned a = 1; a < 256; ++a) {
      const float alpha = static_cast<float>(a / 255.0);
      made->alpha[a] = alpha;
      for (unsigned c = 0; c < 256; ++c) made->color[a][c] = static_cast<float>((c / 255.0) / alpha);
    }
    return std::unique_ptr<const channelTable<float>>(std::move(made));
  }();
  return *t;
}

template <typename Pixel, typename Channel>
inline void writeFromTable(Pixel& p, const channelTable<Channel>& t, uint32_t s) {
  const unsigned a = s >> 24;
  const Channel* colors = t.color[a];
  p.alpha = t.alpha[a];
  p.red = colors[(s >> 16) & 255u];
  p.green = colors[(s >> 8) & 255u];
  p.blue = colors[s & 255u];
}

struct depth8 {
  using Pixel = PF_Pixel8;
  static const channelTable<A_u_char>& table() { return table8(); }
  // A transparent word clears the alpha byte and keeps the colour bytes.
  static void writeTransparent(Pixel& p) { p.alpha = 0; }
};

struct depth16 {
  using Pixel = PF_Pixel16;
  static const channelTable<A_u_short>& table() { return table16(); }
  static void writeTransparent(Pixel&) {}
};

struct depth32 {
  using Pixel = PF_PixelFloat;
  static const channelTable<float>& table() { return table32(); }
  static void writeTransparent(Pixel&) {}
};

// Runs of equal words (the inside of a flat fill) convert once and repeat the pixel.
template <typename Depth>
A_Err copyRow(void* refconPV, A_long row) {
  using Pixel = typename Depth::Pixel;
  const cairoCopyRefcon* refcon = static_cast<const cairoCopyRefcon*>(refconPV);
  PF_EffectWorld& world = *refcon->world;
  const unsigned char* src = refcon->data + static_cast<std::ptrdiff_t>(row) * refcon->stride;
  Pixel* dst = pixelAt<Pixel>(world, 0, row);
  const auto& table = Depth::table();
  uint32_t last = 0;
  Pixel lastPixel{};
  bool haveLast = false;
  for (A_long x = 0; x < world.width; ++x) {
    uint32_t s;
    std::memcpy(&s, src + 4 * static_cast<std::ptrdiff_t>(x), sizeof s);
    if ((s >> 24) == 0) {
      Depth::writeTransparent(dst[x]);
      continue;
    }
    if (!haveLast || s != last) {
      writeFromTable(lastPixel, table, s);
      last = s;
      haveLast = true;
    }
    dst[x] = lastPixel;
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
