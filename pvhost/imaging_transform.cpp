// transform_world: a source world composited through a matrix, or averaged along the path
// between matrices (motion blur), onto the destination.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imaging.h"
#include "imaging_pixels.h"

namespace pvh {

namespace {

struct Affine {  // row-vector 3x3: (x, y, 1) * m
  double m[3][3];
};

Affine fromFloat(const PF_FloatMatrix& f) {
  Affine a;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.m[i][j] = f.mat[i][j];
  return a;
}

bool invert(const Affine& a, Affine* out) {
  const auto& m = a.m;
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  const double k = 1 / det;
  auto& r = out->m;
  r[0][0] = c00 * k;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  r[1][0] = c01 * k;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  r[2][0] = c02 * k;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  return true;
}

inline void apply(const Affine& a, double x, double y, double* u, double* v) {
  const double w = x * a.m[0][2] + y * a.m[1][2] + a.m[2][2];
  const double k = (w == 1.0 || w == 0.0) ? 1.0 : 1.0 / w;
  *u = (x * a.m[0][0] + y * a.m[1][0] + a.m[2][0]) * k;
  *v = (x * a.m[0][1] + y * a.m[1][1] + a.m[2][1]) * k;
}

Affine lerp(const Affine& a, const Affine& b, double t) {
  Affine r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] + (b.m[i][j] - a.m[i][j]) * t;
  return r;
}

// Longest distance a source corner travels along the path of matrices, in destination pixels.
double pathLength(const std::vector<Affine>& path, double w, double h) {
  double longest = 0;
  const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  for (const auto& c : corners) {
    double len = 0;
    for (size_t i = 1; i < path.size(); ++i) {
      double x0, y0, x1, y1;
      apply(path[i - 1], c[0], c[1], &x0, &y0);
      apply(path[i], c[0], c[1], &x1, &y1);
      len += std::hypot(x1 - x0, y1 - y0);
    }
    longest = std::max(longest, len);
  }
  return longest;
}

// The matrix a fraction t along the path (piecewise linear between consecutive matrices).
Affine alongPath(const std::vector<Affine>& path, double t) {
  if (path.size() == 1) return path[0];
  const double s = t * static_cast<double>(path.size() - 1);
  const size_t i = std::min(path.size() - 2, static_cast<size_t>(s));
  return lerp(path[i], path[i + 1], s - static_cast<double>(i));
}

constexpr int kMaxBlurSamples = 96;

struct Premul { float r, g, b, a; };

// floor() without a library call; sampled coordinates are bounded by the reach test.
inline long floorToLong(double v) {
  const long i = static_cast<long>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}

// The pixels [x0, x1) of destination row y whose inverse image may fall on the source (one
// pixel of filter included), and for an affine inverse its coordinates u = u0 + du x there.
struct RowSample {
  long x0, x1;
  double u0, v0, du, dv;
};

// Keeps the part of [x0, x1) where c + d x lies strictly between lo and hi (conservatively).
void clampSpan(double c, double d, double lo, double hi, long* x0, long* x1) {
  if (d == 0) {
    if (!(c > lo && c < hi)) *x1 = *x0;
    return;
  }
  double a = (lo - c) / d, b = (hi - c) / d;
  if (a > b) std::swap(a, b);
  if (!(a < 1e9) || !(b > -1e9)) {
    *x1 = *x0;
    return;
  }
  *x0 = std::max(*x0, static_cast<long>(std::floor(std::max(a, -1e9))));
  *x1 = std::min(*x1, static_cast<long>(std::ceil(std::min(b, 1e9))) + 1);
}

RowSample rowSample(const Affine& inv, bool affine, long y, long left, long right, double sw, double sh) {
  RowSample s{left, right, 0, 0, 0, 0};
  if (!affine) return s;
  const double cy = y + 0.5;
  s.du = inv.m[0][0], s.dv = inv.m[0][1];
  s.u0 = 0.5 * s.du + cy * inv.m[1][0] + inv.m[2][0];
  s.v0 = 0.5 * s.dv + cy * inv.m[1][1] + inv.m[2][1];
  clampSpan(s.u0, s.du, -1, sw + 1, &s.x0, &s.x1);
  clampSpan(s.v0, s.dv, -1, sh + 1, &s.x0, &s.x1);
  if (s.x1 < s.x0) s.x1 = s.x0;
  return s;
}

template <typename S>
inline Premul tap(const PF_EffectWorld& src, long i, long j, bool srcPremul) {
  if (i < 0 || j < 0 || i >= src.width || j >= src.height) return {0, 0, 0, 0};
  const px::Color c = px::load(*pixelAt<S>(src, i, j));
  if (srcPremul) return {c.r, c.g, c.b, c.a};
  return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

template <typename P> inline bool samePixel(const P& a, const P& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A pure move: every destination pixel samples the source at the same fraction between four
// pixels, so the weights are computed once.
struct Shift {
  double dx, dy;  // source position = destination position + (dx, dy)
};

// Straight colour of the point between four source pixels with bilinear weights.
template <typename S>
px::Color blend4(const S& a, const S& b, const S& c, const S& d, const float w[4]) {
  const px::Color ca = px::load(a), cb = px::load(b), cc = px::load(c), cd = px::load(d);
  const float wa = w[0] * ca.a, wb = w[1] * cb.a, wc = w[2] * cc.a, wd = w[3] * cd.a;
  const float alpha = wa + wb + wc + wd;
  if (alpha <= 0) return {0, 0, 0, 0};
  const float k = 1 / alpha;
  return {(ca.r * wa + cb.r * wb + cc.r * wc + cd.r * wd) * k, (ca.g * wa + cb.g * wb + cc.g * wc + cd.g * wd) * k,
          (ca.b * wa + cb.b * wb + cc.b * wc + cd.b * wd) * k, std::min(1.0f, alpha)};
}

// What every row of a pure move shares, copied by value into each row's work so that the
// compiler keeps it in registers (stores of 8-bit pixels may alias anything it reads by reference).
struct ShiftRow {
  long ix, iy;
  float w[4];
  bool exact;
  long sw, sh;
  px::Mode how;
  float opacity;
  bool keepClear;     // copy writes transparent pixels too
  bool replaceOpaque;  // an opaque source pixel replaces the destination outright
};

// One destination pixel of a pure move from its four source neighbours.
template <typename S, typename D>
[[gnu::always_inline]] inline void shiftPixel(const ShiftRow& k, const px::MaskReader& maskAt, long x, long y, long i, const S& a,
                       const S& b, const S& c, const S& d, D& out) {
  const bool flat = k.exact || (samePixel(a, b) && samePixel(a, c) && samePixel(a, d));
  if (flat && k.exact && i < 0) return;
  if (!k.keepClear && px::transparent(a) &&
      (flat || (px::transparent(b) && px::transparent(c) && px::transparent(d))))
    return;
  if (flat && k.replaceOpaque && px::opaque(a)) {
    std::memcpy(&out, &a, sizeof a);
    return;
  }
  px::Color s = flat ? px::load(a) : blend4(a, b, c, d, k.w);
  s.a *= k.opacity * maskAt.at(x, y);
  if (s.a <= 0 && !k.keepClear) return;
  px::store(out, px::composite(k.how, s, px::load(out)));
}

template <typename S, typename D>
void shiftRow(const ShiftRow& shared, const PF_EffectWorld& src, const PF_EffectWorld& dst, const PF_LRect& r,
              const px::MaskReader& maskAt, long y) {
  const ShiftRow k = shared;
  const long j = y + k.iy;
  const S* row0 = j >= 0 && j < k.sh ? pixelAt<S>(src, 0, j) : nullptr;
  const S* row1 = !k.exact && j + 1 >= 0 && j + 1 < k.sh ? pixelAt<S>(src, 0, j + 1) : nullptr;
  if (!row0 && !row1 && !k.keepClear) return;
  D* out = pixelAt<D>(dst, 0, y);
  const S none{};
  const long from = std::max<long>(r.left, -k.ix - 1), to = std::min<long>(r.right, k.sw - k.ix);
  // Columns whose four neighbours all lie inside the source need no bounds tests.
  long innerFrom = std::max(from, -k.ix), innerTo = std::min(to, k.sw - 1 - k.ix);
  if (!row0 || (!row1 && !k.exact) || innerTo < innerFrom) innerFrom = innerTo = to;
  auto edge = [&](long x) {
    const long i = x + k.ix;
    const S& a = row0 && i >= 0 ? row0[i] : none;
    const S& b = row0 && i + 1 < k.sw ? row0[i + 1] : none;
    const S& c = row1 && i >= 0 ? row1[i] : none;
    const S& d = row1 && i + 1 < k.sw ? row1[i + 1] : none;
    shiftPixel(k, maskAt, x, y, i, a, b, c, d, out[x]);
  };
  for (long x = from; x < innerFrom; ++x) edge(x);
  if (k.exact) {
    for (long x = innerFrom; x < innerTo; ++x) {
      const long i = x + k.ix;
      shiftPixel(k, maskAt, x, y, i, row0[i], row0[i + 1], none, none, out[x]);
    }
  } else {
    for (long x = innerFrom; x < innerTo; ++x) {
      const long i = x + k.ix;
      shiftPixel(k, maskAt, x, y, i, row0[i], row0[i + 1], row1[i], row1[i + 1], out[x]);
    }
  }
  for (long x = std::max(from, innerTo); x < to; ++x) edge(x);
}

template <typename S, typename D>
void shiftRows(const PF_EffectWorld& src, PF_EffectWorld& dst, const PF_LRect& r, const Shift& shift, px::Mode how,
               float opacity, const px::MaskReader& maskAt) {
  ShiftRow k;
  k.ix = floorToLong(shift.dx);
  k.iy = floorToLong(shift.dy);
  const float ax = static_cast<float>(shift.dx - k.ix), ay = static_cast<float>(shift.dy - k.iy);
  k.exact = ax == 0 && ay == 0;
  k.w[0] = (1 - ax) * (1 - ay);
  k.w[1] = ax * (1 - ay);
  k.w[2] = (1 - ax) * ay;
  k.w[3] = ax * ay;
  k.sw = src.width;
  k.sh = src.height;
  k.how = how;
  k.opacity = opacity;
  k.keepClear = how == px::Mode::Copy;
  k.replaceOpaque = std::is_same<S, D>::value && how == px::Mode::Over && opacity >= 1 && !maskAt.mask;
  forRows(r.top, r.bottom, r.right - r.left, [&](long y) { shiftRow<S, D>(k, src, dst, r, maskAt, y); });
}

}  // namespace

PF_Err transformWorld(PF_Quality quality, PF_ModeFlags modeFlags, PF_Field /*field*/, const PF_EffectWorld* src,
                      const PF_CompositeMode* mode, const PF_MaskWorld* mask, const PF_FloatMatrix* matrices,
                      A_long numMatrices, PF_Boolean src2dst, const PF_Rect* destRect, PF_EffectWorld* dst) {
  if (!src || !dst || !src->data || !dst->data || !matrices || numMatrices < 1) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_PixelFormat sf = worldFormat(*src), df = worldFormat(*dst);
  px::Mode how;
  if (sf == PF_PixelFormat_INVALID || df == PF_PixelFormat_INVALID) return PF_Err_BAD_CALLBACK_PARAM;
  if (!px::modeFor(mode ? mode->xfer : PF_Xfer_IN_FRONT, &how)) return PF_Err_BAD_CALLBACK_PARAM;
  const px::MaskReader maskAt(mask);
  if (!maskAt.valid()) return PF_Err_BAD_CALLBACK_PARAM;

  // Forward (source to destination) matrices along the path.
  std::vector<Affine> path;
  for (A_long i = 0; i < numMatrices; ++i) {
    Affine m = fromFloat(matrices[i]);
    if (!src2dst) {
      Affine f;
      if (!invert(m, &f)) return PF_Err_NONE;
      m = f;
    }
    path.push_back(m);
  }
  const double length = path.size() > 1 ? pathLength(path, src->width, src->height) : 0;
  // One sample per destination pixel travelled keeps a moving edge a smooth ramp.
  const int samples = length < 1e-3 ? 1 : std::min(kMaxBlurSamples, std::max(2, static_cast<int>(std::ceil(length)) + 1));

  std::vector<Affine> inverse;
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (int k = 0; k < samples; ++k) {
    const Affine f = alongPath(path, samples == 1 ? 0.0 : static_cast<double>(k) / (samples - 1));
    Affine inv;
    if (!invert(f, &inv)) continue;
    inverse.push_back(inv);
    const double corners[4][2] = {{0, 0}, {1.0 * src->width, 0}, {0, 1.0 * src->height}, {1.0 * src->width, 1.0 * src->height}};
    for (const auto& c : corners) {
      double x, y;
      apply(f, c[0], c[1], &x, &y);
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  if (inverse.empty() || !std::isfinite(minX + minY + maxX + maxY)) return PF_Err_NONE;

  // Destination pixels the source can reach (one pixel more for the filter), clipped.
  auto clampLong = [](double v) { return static_cast<long>(std::max(-1e9, std::min(1e9, v))); };
  PF_LRect reach{static_cast<A_long>(clampLong(std::floor(minX) - 1)), static_cast<A_long>(clampLong(std::floor(minY) - 1)),
                 static_cast<A_long>(clampLong(std::ceil(maxX) + 1)), static_cast<A_long>(clampLong(std::ceil(maxY) + 1))};
  PF_LRect r = intersect(reach, worldRect(*dst));
  if (destRect) r = intersect(r, *destRect);
  if (emptyRect(r)) return PF_Err_NONE;

  const bool bilinear = quality == PF_Quality_HI;
  const bool srcPremul = modeFlags == PF_MF_Alpha_PREMUL;
  const float opacity = px::opacityOf(mode);
  const float perSample = 1.0f / static_cast<float>(inverse.size());
  const double sw = src->width, sh = src->height;

  bool affine = true;
  for (const Affine& inv : inverse) affine = affine && inv.m[0][2] == 0 && inv.m[1][2] == 0 && inv.m[2][2] == 1;
  const Affine& only = inverse.front();
  if (inverse.size() == 1 && affine && bilinear && !srcPremul && only.m[0][0] == 1 && only.m[1][1] == 1 &&
      only.m[0][1] == 0 && only.m[1][0] == 0) {
    const Shift shift{only.m[2][0], only.m[2][1]};
    px::withDepths(sf, df, [&](auto ts, auto td) {
      shiftRows<typename decltype(ts)::type, typename decltype(td)::type>(*src, *dst, r, shift, how, opacity, maskAt);
    });
    return PF_Err_NONE;
  }

  px::withDepths(sf, df, [&](auto ts, auto td) {
    using S = typename decltype(ts)::type;
    using D = typename decltype(td)::type;
    forRows(r.top, r.bottom, (r.right - r.left) * static_cast<long>(inverse.size()), [&](long y) {
      // Each sample's part of the row that can reach the source, and its coordinates there.
      RowSample spans[kMaxBlurSamples];
      const int n = static_cast<int>(inverse.size());
      long from = r.right, to = r.left;
      for (int k = 0; k < n; ++k) {
        spans[k] = rowSample(inverse[k], affine, y, r.left, r.right, sw, sh);
        from = std::min(from, spans[k].x0), to = std::max(to, spans[k].x1);
      }
      D* out = pixelAt<D>(*dst, 0, y);
      for (long x = from; x < to; ++x) {
        Premul sum{0, 0, 0, 0};
        px::Color exact{0, 0, 0, 0};
        bool single = false;
        for (int k = 0; k < n; ++k) {
          const RowSample& span = spans[k];
          if (x < span.x0 || x >= span.x1) continue;
          double u, v;
          if (affine) {
            u = span.u0 + span.du * x, v = span.v0 + span.dv * x;
          } else {
            apply(inverse[k], x + 0.5, y + 0.5, &u, &v);
          }
          if (!(u > -1 && v > -1 && u < sw + 1 && v < sh + 1)) continue;
          Premul p;
          if (bilinear) {
            const double fu = u - 0.5, fv = v - 0.5;
            const long i = floorToLong(fu), j = floorToLong(fv);
            const float ax = static_cast<float>(fu - i), ay = static_cast<float>(fv - j);
            if (ax == 0 && ay == 0 && n == 1 && !srcPremul && i >= 0 && j >= 0 && i < src->width && j < src->height) {
              // Exactly on a source pixel: its straight colour as it is.
              exact = px::load(*pixelAt<S>(*src, i, j));
              single = true;
              break;
            }
            const Premul p00 = tap<S>(*src, i, j, srcPremul), p10 = tap<S>(*src, i + 1, j, srcPremul);
            const Premul p01 = tap<S>(*src, i, j + 1, srcPremul), p11 = tap<S>(*src, i + 1, j + 1, srcPremul);
            const float w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
            p = {p00.r * w00 + p10.r * w10 + p01.r * w01 + p11.r * w11, p00.g * w00 + p10.g * w10 + p01.g * w01 + p11.g * w11,
                 p00.b * w00 + p10.b * w10 + p01.b * w01 + p11.b * w11, p00.a * w00 + p10.a * w10 + p01.a * w01 + p11.a * w11};
          } else {
            p = tap<S>(*src, floorToLong(u), floorToLong(v), srcPremul);
          }
          sum.r += p.r, sum.g += p.g, sum.b += p.b, sum.a += p.a;
        }
        px::Color s;
        if (single) {
          s = exact;
        } else {
          const float a = sum.a * perSample;
          if (a <= 0) {
            s = {0, 0, 0, 0};
          } else {
            const float k = 1 / sum.a;
            s = {sum.r * k, sum.g * k, sum.b * k, std::min(1.0f, a)};
          }
        }
        s.a *= opacity * maskAt.at(x, y);
        if (s.a <= 0 && how != px::Mode::Copy) continue;
        px::store(out[x], px::composite(how, s, px::load(out[x])));
      }
    });
  });
  return PF_Err_NONE;
}

}  // namespace pvh
