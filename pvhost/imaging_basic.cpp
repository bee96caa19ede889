// fill, copy, the render protocol's "over", content bounds and the row scheduler.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <map>
#include <mutex>
#include <vector>

#include "imaging.h"
#include "imaging_pixels.h"
#include "thread_pool.h"

namespace pvh {

void forRows(long top, long bottom, long pixelsPerRow, const std::function<void(long)>& rowWork) {
  const long rows = bottom - top;
  if (rows <= 0) return;
  if (rows * pixelsPerRow < 64 * 1024 || rows < 4) {
    for (long y = top; y < bottom; ++y) rowWork(y);
    return;
  }
  // Bands of rows keep each task big enough to outweigh the hand-over.
  const long band = std::max(1L, rows / (ThreadPool::shared().threads() * 4));
  const long bands = (rows + band - 1) / band;
  ThreadPool::shared().run(bands, [&](int, long b) {
    const long end = std::min(bottom, top + (b + 1) * band);
    for (long y = top + b * band; y < end; ++y) rowWork(y);
  });
}

PF_Err fillWorld(const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world) {
  if (!world || !world->data) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_PixelFormat format = worldFormat(*world);
  if (format == PF_PixelFormat_INVALID) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_LRect r = rect ? intersect(*rect, worldRect(*world)) : worldRect(*world);
  if (emptyRect(r)) return PF_Err_NONE;
  const int bytes = pixelBytes(format);
  const bool zero = !color || (color->alpha == 0 && color->red == 0 && color->green == 0 && color->blue == 0);
  if (zero) {
    forRows(r.top, r.bottom, r.right - r.left, [&](long y) {
      std::memset(rowAddress(*world, y) + r.left * bytes, 0, static_cast<size_t>(r.right - r.left) * bytes);
    });
    return PF_Err_NONE;
  }
  const px::Color c{color->red / 255.0f, color->green / 255.0f, color->blue / 255.0f, color->alpha / 255.0f};
  px::withDepth(format, [&](auto tag) {
    using P = typename decltype(tag)::type;
    P value;
    px::store(value, c);
    // One row of the colour, copied into every row of the rectangle.
    const std::vector<P> line(static_cast<size_t>(r.right - r.left), value);
    forRows(r.top, r.bottom, r.right - r.left, [&](long y) {
      std::memcpy(pixelAt<P>(*world, r.left, y), line.data(), line.size() * sizeof(P));
    });
  });
  return PF_Err_NONE;
}

PF_Err copyWorld(const PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect* srcRect, const PF_Rect* dstRect) {
  if (!src || !dst || !src->data || !dst->data) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_PixelFormat sf = worldFormat(*src), df = worldFormat(*dst);
  if (sf == PF_PixelFormat_INVALID || df == PF_PixelFormat_INVALID) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_LRect sr = srcRect ? *srcRect : worldRect(*src);
  const PF_LRect dr = dstRect ? *dstRect : sr;
  if (emptyRect(sr) || emptyRect(dr)) return PF_Err_NONE;
  const long sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const long dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  const PF_LRect clip = intersect(dr, worldRect(*dst));
  if (emptyRect(clip)) return PF_Err_NONE;
  const bool sameSize = sw == dw && sh == dh;
  // Source pixel of a destination pixel: the same offset, or the nearest one when stretching.
  auto sx = [&](long x) { return sr.left + (sameSize ? x - dr.left : (x - dr.left) * sw / dw); };
  auto sy = [&](long y) { return sr.top + (sameSize ? y - dr.top : (y - dr.top) * sh / dh); };
  px::withDepths(sf, df, [&](auto ts, auto td) {
    using S = typename decltype(ts)::type;
    using D = typename decltype(td)::type;
    forRows(clip.top, clip.bottom, clip.right - clip.left, [&](long y) {
      const long srcY = sy(y);
      D* out = pixelAt<D>(*dst, 0, y);
      if (srcY < 0 || srcY >= src->height) {
        std::memset(out + clip.left, 0, sizeof(D) * (clip.right - clip.left));
        return;
      }
      const S* in = pixelAt<S>(*src, 0, srcY);
      long x = clip.left;
      if (std::is_same<S, D>::value && sameSize) {
        // Straight row copy of the part inside the source; transparent beyond it.
        const long first = std::max<long>(clip.left, static_cast<long>(dr.left) - sr.left);
        const long last = std::min<long>(clip.right, static_cast<long>(dr.left) - sr.left + src->width);
        for (; x < std::min<long>(first, clip.right); ++x) out[x] = D{};
        if (last > first) {
          std::memcpy(out + first, in + sx(first), sizeof(D) * (last - first));
          x = last;
        }
        for (; x < clip.right; ++x) out[x] = D{};
        return;
      }
      for (; x < clip.right; ++x) {
        const long srcX = sx(x);
        if (srcX < 0 || srcX >= src->width) {
          out[x] = D{};
        } else {
          px::store(out[x], px::load(in[srcX]));
        }
      }
    });
  });
  return PF_Err_NONE;
}

namespace {

// When "over" of the straight source pixel s onto a destination whose alpha is da gives s
// itself, bit for bit, at full opacity and the same depth: an opaque source, or a clear
// destination, within the range a store keeps unchanged.
inline bool overKeepsSource(const PF_Pixel8& s, A_u_char da) { return s.alpha == 255 || da == 0; }
inline bool overKeepsSource(const PF_PixelFloat& s, float da) {
  return s.alpha == 1.0f || (da <= 0 && s.alpha > 0 && s.alpha <= 1.0f);
}
inline bool overKeepsSource(const PF_Pixel16&, A_u_short) { return false; }

// Whether any of the n pixels has alpha: a scan without early exit, which the compiler
// vectorises, so that the rows an output leaves empty cost little.
template <typename P>
bool anyVisible(const P* pixels, long n) {
  bool any = false;
  for (long x = 0; x < n; ++x) any |= !px::transparent(pixels[x]);
  return any;
}

}  // namespace

void compositeOver(const PF_EffectWorld& src, PF_EffectWorld& dst, double opacity) {
  const PF_LRect r = intersect(worldRect(src), worldRect(dst));
  const float k = static_cast<float>(opacity);
  px::withDepths(worldFormat(src), worldFormat(dst), [&](auto ts, auto td) {
    using S = typename decltype(ts)::type;
    using D = typename decltype(td)::type;
    constexpr bool sameDepth = std::is_same<S, D>::value;
    const bool fullOpacity = k == 1.0f;
    forRows(r.top, r.bottom, r.right - r.left, [&, k, fullOpacity](long y) {
      const S* in = pixelAt<S>(src, 0, y);
      if (!anyVisible(in + r.left, r.right - r.left)) return;
      D* out = pixelAt<D>(dst, 0, y);
      for (long x = r.left; x < r.right; ++x) {
        if (px::transparent(in[x])) continue;
        if constexpr (sameDepth) {
          if (fullOpacity && overKeepsSource(in[x], out[x].alpha)) {
            std::memcpy(&out[x], &in[x], sizeof(D));
            continue;
          }
        }
        px::Color s = px::load(in[x]);
        s.a *= k;
        if (sameDepth && s.a >= 1) {
          px::store(out[x], s);
          continue;
        }
        px::store(out[x], px::over(s, px::load(out[x])));
      }
    });
  });
}

namespace {
std::mutex boundsMutex;
std::map<const void*, PF_LRect>& boundsTable() {
  static std::map<const void*, PF_LRect> table;
  return table;
}
}  // namespace

void setContentBounds(const PF_EffectWorld& world, const PF_LRect& bounds) {
  std::lock_guard<std::mutex> lock(boundsMutex);
  boundsTable()[world.data] = bounds;
}

void forgetContentBounds(const PF_EffectWorld& world) {
  std::lock_guard<std::mutex> lock(boundsMutex);
  boundsTable().erase(world.data);
}

// The part of the world that may hold visible pixels (the whole world unless told otherwise).
PF_LRect contentBounds(const PF_EffectWorld& world) {
  std::lock_guard<std::mutex> lock(boundsMutex);
  auto it = boundsTable().find(world.data);
  return it == boundsTable().end() ? worldRect(world) : intersect(it->second, worldRect(world));
}

}  // namespace pvh
