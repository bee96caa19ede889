// Small worlds for the compositing tests: owned host worlds and pixel helpers.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "imaging.h"
#include "world.h"

// Owns the pixel memory of one world: the constructor allocates it and the destructor frees it.
// Copying is deleted because two owners would free the same pixels twice.
struct OwnedWorld {
  PF_EffectWorld w;
  OwnedWorld(int width, int height, PF_PixelFormat format) : w(pvh::allocateWorld(width, height, format)) {}
  ~OwnedWorld() { pvh::freeWorld(w); }
  OwnedWorld(const OwnedWorld&) = delete;
  OwnedWorld& operator=(const OwnedWorld&) = delete;
  PF_EffectWorld* operator->() { return &w; }
  PF_EffectWorld* get() { return &w; }
  pvh::Rgba at(int x, int y) const { return pvh::readPixel(w, x, y); }
  void set(int x, int y, pvh::Rgba c) { pvh::writePixel(w, x, y, c); }
  // Right and bottom are exclusive, and nothing is clipped here, so the rectangle must lie within
  // the world.
  void paint(const PF_LRect& r, pvh::Rgba c) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) set(x, y, c);
  }
};

inline PF_FloatMatrix translation(double tx, double ty) {
  // Points are row vectors, so the offsets stand in the third row: x' = x + tx and y' = y + ty.
  PF_FloatMatrix m{{{1, 0, 0}, {0, 1, 0}, {tx, ty, 1}}};
  return m;
}

inline PF_CompositeMode modeOf(PF_TransferMode xfer, int opacity = 255) {
  PF_CompositeMode m{};
  m.xfer = xfer;
  // Opacity is narrowed to one byte, so callers must stay within 0 to 255; 256 would wrap to 0.
  m.opacity = static_cast<A_u_char>(opacity);
  return m;
}

inline PF_Err place(const PF_EffectWorld& src, PF_EffectWorld& dst, const PF_FloatMatrix* matrices, int count = 1,
                    PF_CompositeMode mode = modeOf(PF_Xfer_IN_FRONT), const PF_Rect* destRect = nullptr,
                    PF_Quality quality = PF_Quality_HI) {
  return pvh::transformWorld(quality, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, &src, &mode, nullptr, matrices, count,
                             TRUE, destRect, &dst);
}

constexpr pvh::Rgba kRed{1, 0, 0, 1};
constexpr pvh::Rgba kGreen{0, 1, 0, 1};
constexpr pvh::Rgba kBlue{0, 0, 1, 1};
constexpr pvh::Rgba kClear{0, 0, 0, 0};

// Channels are checked separately, so one failure reports all that differ. A tolerance of 0
// demands equality.
inline void expectColor(const pvh::Rgba& got, const pvh::Rgba& want, double tol, const char* where = "") {
  EXPECT_NEAR(got.r, want.r, tol) << where;
  EXPECT_NEAR(got.g, want.g, tol) << where;
  EXPECT_NEAR(got.b, want.b, tol) << where;
  EXPECT_NEAR(got.a, want.a, tol) << where;
}
