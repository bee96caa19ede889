// Pixel access shared by the compositing files: loads and stores of the three depths as
// straight floats, the composite modes, and dispatch over the depths of two worlds.
#pragma once
#include <cmath>
#include <functional>

#include "AE_Effect.h"
#include "world.h"

namespace pvh {
namespace px {

struct Color { float r, g, b, a; };  // straight, 0..1

template <typename P> struct Depth;
template <> struct Depth<PF_Pixel8> {
  static constexpr float white = 255.0f;
  static A_u_char pack(float v) { return v <= 0 ? 0 : (v >= 1 ? 255 : static_cast<A_u_char>(v * 255.0f + 0.5f)); }
};
template <> struct Depth<PF_Pixel16> {
  static constexpr float white = 32768.0f;
  static A_u_short pack(float v) {
    return v <= 0 ? 0 : (v >= 1 ? 32768 : static_cast<A_u_short>(v * 32768.0f + 0.5f));
  }
};
template <> struct Depth<PF_PixelFloat> {
  static constexpr float white = 1.0f;
  static float pack(float v) { return v; }
};

template <typename P> inline Color load(const P& p) {
  constexpr float k = 1.0f / Depth<P>::white;
  return {p.red * k, p.green * k, p.blue * k, p.alpha * k};
}
template <typename P> inline void store(P& p, const Color& c) {
  using D = Depth<P>;
  p.alpha = D::pack(c.a < 0 ? 0 : (c.a > 1 ? 1 : c.a));
  p.red = D::pack(c.r);
  p.green = D::pack(c.g);
  p.blue = D::pack(c.b);
}
template <typename P> inline bool transparent(const P& p) { return p.alpha == 0; }
template <typename P> inline bool opaque(const P& p) { return p.alpha >= Depth<P>::white; }

// Composites straight colour s whose alpha already carries opacity and mask onto d.
inline Color over(const Color& s, const Color& d) {
  if (s.a <= 0) return d;
  if (s.a >= 1 || d.a <= 0) return s;
  const float rest = d.a * (1 - s.a);
  const float a = s.a + rest;
  const float k = 1 / a;
  return {(s.r * s.a + d.r * rest) * k, (s.g * s.a + d.g * rest) * k, (s.b * s.a + d.b * rest) * k, a};
}

enum class Mode { Over, Behind, Copy, CutAlpha };

// The transfer modes the host knows; false for any other.
inline bool modeFor(PF_TransferMode xfer, Mode* mode) {
  switch (xfer) {
    case PF_Xfer_IN_FRONT: *mode = Mode::Over; return true;
    case PF_Xfer_BEHIND: *mode = Mode::Behind; return true;
    case PF_Xfer_COPY: *mode = Mode::Copy; return true;
    case PF_Xfer_MULTIPLY_NOT_ALPHA: *mode = Mode::CutAlpha; return true;
    default: return false;
  }
}

inline Color composite(Mode mode, const Color& s, const Color& d) {
  switch (mode) {
    case Mode::Over: return over(s, d);
    case Mode::Behind: return over(d, s);
    case Mode::Copy: return s;
    case Mode::CutAlpha: return {d.r, d.g, d.b, d.a * (1 - s.a)};
  }
  return d;
}

template <typename P> struct Tag { using type = P; };

// Calls f(Tag<P>{}) with the pixel type of the format; false for an unknown format.
template <typename F> bool withDepth(PF_PixelFormat format, F&& f) {
  switch (format) {
    case PF_PixelFormat_ARGB32: f(Tag<PF_Pixel8>{}); return true;
    case PF_PixelFormat_ARGB64: f(Tag<PF_Pixel16>{}); return true;
    case PF_PixelFormat_ARGB128: f(Tag<PF_PixelFloat>{}); return true;
    default: return false;
  }
}
template <typename F> bool withDepths(PF_PixelFormat a, PF_PixelFormat b, F&& f) {
  bool ok = false;
  withDepth(a, [&](auto ta) { ok = withDepth(b, [&](auto tb) { f(ta, tb); }); });
  return ok;
}

// Alpha of a mask world at destination pixel (x, y): 1 where no mask is given, 0 outside it.
struct MaskReader {
  const PF_MaskWorld* mask = nullptr;
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  bool invert = false;

  explicit MaskReader(const PF_MaskWorld* m) : mask(m) {
    if (m) {
      format = worldFormat(m->mask);
      invert = (m->what_is_mask & 1) != 0;
    }
  }
  bool valid() const { return !mask || (mask->mask.data && format != PF_PixelFormat_INVALID); }
  float at(long x, long y) const {
    if (!mask) return 1;
    const long mx = x - mask->offset.h, my = y - mask->offset.v;
    float a = 0;
    if (mx >= 0 && my >= 0 && mx < mask->mask.width && my < mask->mask.height) {
      switch (format) {
        case PF_PixelFormat_ARGB32: a = pixelAt<PF_Pixel8>(mask->mask, mx, my)->alpha / 255.0f; break;
        case PF_PixelFormat_ARGB64: a = pixelAt<PF_Pixel16>(mask->mask, mx, my)->alpha / 32768.0f; break;
        default: a = pixelAt<PF_PixelFloat>(mask->mask, mx, my)->alpha; break;
      }
    }
    return invert ? 1 - a : a;
  }
};

inline float opacityOf(const PF_CompositeMode* mode) { return mode ? mode->opacity / 255.0f : 1.0f; }

}  // namespace px

// Rectangles: intersection, and the whole world as a rectangle.
inline PF_LRect intersect(const PF_LRect& a, const PF_LRect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}
inline bool emptyRect(const PF_LRect& r) { return r.left >= r.right || r.top >= r.bottom; }
inline PF_LRect worldRect(const PF_EffectWorld& w) { return {0, 0, w.width, w.height}; }

// Runs rows top..bottom-1 on the iterate pool when the area is worth it, else on this thread.
void forRows(long top, long bottom, long pixelsPerRow, const std::function<void(long row)>& rowWork);

}  // namespace pvh

namespace pvh {
PF_LRect contentBounds(const PF_EffectWorld& world);
}  // namespace pvh
