// transfer_rect: a source rectangle composited at an offset, optionally through a mask world.
#include <algorithm>
#include <type_traits>

#include "imaging.h"
#include "imaging_pixels.h"

namespace pvh {

// Validates everything before the first write, so a bad-parameter error leaves dst untouched. It
// then clips in source space, shifts the result into destination space and clips again, and
// composites row by row. A null mode means over at full opacity.
PF_Err transferRect(PF_Quality /*quality*/, PF_ModeFlags modeFlags, PF_Field /*field*/, const PF_Rect* srcRect,
                    const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask, A_long destX,
                    A_long destY, PF_EffectWorld* dst) {
  if (!src || !dst || !src->data || !dst->data) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_PixelFormat sf = worldFormat(*src), df = worldFormat(*dst);
  px::Mode how;
  if (sf == PF_PixelFormat_INVALID || df == PF_PixelFormat_INVALID) return PF_Err_BAD_CALLBACK_PARAM;
  if (!px::modeFor(mode ? mode->xfer : PF_Xfer_IN_FRONT, &how)) return PF_Err_BAD_CALLBACK_PARAM;
  const px::MaskReader maskAt(mask);
  if (!maskAt.valid()) return PF_Err_BAD_CALLBACK_PARAM;

  const PF_LRect asked = srcRect ? *srcRect : worldRect(*src);
  // Transparent source pixels change nothing in any mode but copy: skip what holds none.
  PF_LRect sr = intersect(asked, how == px::Mode::Copy ? worldRect(*src) : contentBounds(*src));
  if (emptyRect(sr)) return PF_Err_NONE;
  // Measured from the unclipped rectangle, so clipping never moves the image: with asked.left = -5
  // and destX = 10, dx is 15 and source column 0 lands at 15.
  const long dx = destX - asked.left, dy = destY - asked.top;  // destination = source + (dx, dy)
  const PF_LRect target{static_cast<A_long>(sr.left + dx), static_cast<A_long>(sr.top + dy),
                        static_cast<A_long>(sr.right + dx), static_cast<A_long>(sr.bottom + dy)};
  const PF_LRect r = intersect(target, worldRect(*dst));
  if (emptyRect(r)) return PF_Err_NONE;
  const float opacity = px::opacityOf(mode);
  const bool srcPremul = modeFlags == PF_MF_Alpha_PREMUL;

  px::withDepths(sf, df, [&](auto ts, auto td) {
    using S = typename decltype(ts)::type;
    using D = typename decltype(td)::type;
    // Rows may run on several threads; each call writes only its own destination row.
    forRows(r.top, r.bottom, r.right - r.left, [&](long y) {
      const S* in = pixelAt<S>(*src, 0, y - dy);
      D* out = pixelAt<D>(*dst, 0, y);
      for (long x = r.left; x < r.right; ++x) {
        // Needs no bounds test, since r lies inside sr shifted by (dx, dy) and sr lies inside src.
        const S& sp = in[x - dx];
        if (px::transparent(sp) && how != px::Mode::Copy) continue;
        px::Color s = px::load(sp);
        // Must come before alpha is scaled by k, or the colour would be divided by the wrong
        // alpha.
        if (srcPremul && s.a > 0) s = {s.r / s.a, s.g / s.a, s.b / s.a, s.a};
        const float k = opacity * maskAt.at(x, y);
        // Over would return the source unchanged here, so the pixel is copied without the float
        // round trip. The cast is compiled for every depth pair but reached only when S and D
        // match.
        if (std::is_same<S, D>::value && how == px::Mode::Over && k >= 1 && px::opaque(sp) && !srcPremul) {
          out[x] = reinterpret_cast<const D&>(sp);
          continue;
        }
        s.a *= k;
        // Copy still writes here, so a zero mask or opacity clears the destination's alpha.
        if (s.a <= 0 && how != px::Mode::Copy) continue;
        px::store(out[x], px::composite(how, s, px::load(out[x])));
      }
    });
  });
  return PF_Err_NONE;
}

}  // namespace pvh
