/*
 * Exercises allocating, filling and copying of pixel worlds in 8-bit, 16-bit and float depth. The
 * tests put known pixels into a world, run an operation and read the result back, either as
 * colours through expectColor or as raw bytes. A tolerance of 0 demands an exact match, while
 * depth conversion and transforms are allowed 1e-6. The last test repeats the operations on a
 * hand-made world with marked row padding, where addressing pixels by width instead of rowbytes
 * would show.
 */
#include <cstring>

#include "worlds.h"

namespace {

TEST(Worlds, RowsArePaddedAndNewWorldsCleared) {
  for (PF_PixelFormat f : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
    OwnedWorld w(7, 5, f);
    ASSERT_NE(w->data, nullptr);
    // Strictly greater, so there is always padding. Seven 8-bit pixels take 28 bytes, and with the
    // multiple of 16 below the row is at least 32 bytes long.
    EXPECT_GT(w->rowbytes, 7 * pvh::pixelBytes(f));
    EXPECT_EQ(w->rowbytes % 16, 0) << "rows keep float pixels aligned";
    EXPECT_EQ(pvh::worldFormat(w.w), f);
    const PF_LRect whole{0, 0, 7, 5};
    EXPECT_EQ(std::memcmp(&w->extent_hint, &whole, sizeof whole), 0);
    // The inner loop runs to rowbytes, not to the width, so the padding must be zero as well.
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < w->rowbytes; ++i) ASSERT_EQ(pvh::rowAddress(w.w, y)[i], 0);
  }
  // A refused request is reported by a null data pointer, for an empty size as well as for an
  // invalid format.
  EXPECT_EQ(pvh::allocateWorld(0, 5, PF_PixelFormat_ARGB32).data, nullptr);
  EXPECT_EQ(pvh::allocateWorld(5, 5, PF_PixelFormat_INVALID).data, nullptr);
}

TEST(Worlds, WhitePointsOfTheThreeDepths) {
  OwnedWorld w8(1, 1, PF_PixelFormat_ARGB32), w16(1, 1, PF_PixelFormat_ARGB64), wf(1, 1, PF_PixelFormat_ARGB128);
  const PF_Pixel white{255, 255, 255, 255};
  for (auto* w : {&w8, &w16, &wf}) ASSERT_EQ(pvh::fillWorld(&white, nullptr, w->get()), PF_Err_NONE);
  EXPECT_EQ(pvh::pixelAt<PF_Pixel8>(w8.w, 0, 0)->red, 255);
  // White in 16-bit depth is 32768, not 65535.
  EXPECT_EQ(pvh::pixelAt<PF_Pixel16>(w16.w, 0, 0)->red, 32768);
  EXPECT_EQ(pvh::pixelAt<PF_PixelFloat>(wf.w, 0, 0)->red, 1.0f);
}

TEST(Fill, NoColourClearsAndARectangleIsClipped) {
  OwnedWorld w(6, 4, PF_PixelFormat_ARGB128);
  w.paint({0, 0, 6, 4}, kRed);
  // Clipped to the 6 by 4 world, the rectangle covers columns 4 to 5 and rows 2 to 3. So (5, 3)
  // turns green and (3, 3) stays red.
  const PF_Rect part{4, 2, 100, 100};
  const PF_Pixel green{255, 0, 255, 0};
  ASSERT_EQ(pvh::fillWorld(&green, &part, w.get()), PF_Err_NONE);
  expectColor(w.at(5, 3), kGreen, 0);
  expectColor(w.at(3, 3), kRed, 0);
  // A null colour means transparent black and a null rectangle the whole world.
  ASSERT_EQ(pvh::fillWorld(nullptr, nullptr, w.get()), PF_Err_NONE);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) expectColor(w.at(x, y), kClear, 0);
}

TEST(Copy, ReplacesPixelsTransparentOnesIncluded) {
  OwnedWorld src(5, 3, PF_PixelFormat_ARGB32), dst(5, 3, PF_PixelFormat_ARGB32);
  // One half-transparent red pixel among fully transparent ones: blending instead of replacing
  // would let the blue show through everywhere.
  src.set(1, 1, {1, 0, 0, 0.5});
  dst.paint({0, 0, 5, 3}, kBlue);
  ASSERT_EQ(pvh::copyWorld(src.get(), dst.get(), nullptr, nullptr), PF_Err_NONE);
  // Only the 5 pixels of 4 bytes are compared, since a copy need not carry the padding over.
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(0, std::memcmp(pvh::rowAddress(src.w, y), pvh::rowAddress(dst.w, y), 5 * 4)) << y;
}

TEST(Copy, BetweenDepthsConverts) {
  OwnedWorld src(2, 1, PF_PixelFormat_ARGB32), dst(2, 1, PF_PixelFormat_ARGB128);
  *pvh::pixelAt<PF_Pixel8>(src.w, 0, 0) = {255, 51, 102, 255};
  ASSERT_EQ(pvh::copyWorld(src.get(), dst.get(), nullptr, nullptr), PF_Err_NONE);
  // The source is stored alpha first, so 51 / 255 = 0.2 is red, 102 / 255 = 0.4 green and 255
  // blue.
  expectColor(dst.at(0, 0), {0.2, 0.4, 1, 1}, 1e-6);
}

// A world made by hand with rows far wider than its pixels, the padding holding a marker:
// every operation must step by rowbytes and leave the padding alone.
TEST(PaddedRows, EveryOperationHonoursRowbytes) {
  constexpr int w = 5, h = 4, pad = 36;
  for (PF_PixelFormat f : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB128}) {
    const int ps = pvh::pixelBytes(f);
    // The vector owns the pixels and must outlive the world that points into it. A row takes 5 * 4
    // + 36 = 56 bytes in 8-bit and 5 * 16 + 36 = 116 in float.
    std::vector<unsigned char> memory(static_cast<size_t>(w * ps + pad) * h, 0);
    PF_EffectWorld world{};
    world.data = memory.data();
    world.width = w;
    world.height = h;
    world.rowbytes = w * ps + pad;
    // The pixel format is kept in this field, so a world made by hand has to set it itself.
    world.reserved1 = f;
    world.extent_hint = {0, 0, w, h};
    for (int y = 0; y < h; ++y) std::memset(pvh::rowAddress(world, y) + w * ps, 0xEE, pad);

    OwnedWorld src(w, h, f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.set(x, y, {x / 4.0, y / 4.0, 0.5, 1});
    const PF_FloatMatrix id = translation(0, 0);
    ASSERT_EQ(place(src.w, world, &id), PF_Err_NONE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) expectColor(pvh::readPixel(world, x, y), src.at(x, y), 1e-6, "transform");
    // Clearing first keeps the pixels left by the transform from passing for the result of the
    // copy.
    ASSERT_EQ(pvh::fillWorld(nullptr, nullptr, &world), PF_Err_NONE);
    ASSERT_EQ(pvh::copyWorld(src.get(), &world, nullptr, nullptr), PF_Err_NONE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) expectColor(pvh::readPixel(world, x, y), src.at(x, y), 0, "copy");
    PF_CompositeMode over = modeOf(PF_Xfer_IN_FRONT);
    ASSERT_EQ(pvh::transferRect(PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, src.get(), &over,
                                nullptr, 0, 0, &world),
              PF_Err_NONE);
    // The second matrix moves the image 3 pixels to the right, past the edge of a 5-pixel row,
    // where a missing clip would write into the padding.
    const PF_FloatMatrix path[2] = {translation(0, 0), translation(3, 2)};
    ASSERT_EQ(place(src.w, world, path, 2), PF_Err_NONE);
    // One check at the end is enough, because the marker is never rewritten and damage by any of
    // the operations would remain.
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < pad; ++i) ASSERT_EQ(pvh::rowAddress(world, y)[w * ps + i], 0xEE) << "padding of row " << y;
  }
}

}  // namespace
