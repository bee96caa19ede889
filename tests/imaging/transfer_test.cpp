/*
 * Checks pvh::transferRect, which composites one world onto another at a whole-pixel offset. The
 * parameterised tests run once for each of three pixel formats and share the transfer() helper.
 * They paint small worlds, make one call and read the destination back as colours from 0 to 1, so
 * the same expected numbers serve all depths. Destination pixels outside the drawn area are
 * checked too, because a wrong clip or offset shows up there.
 */
#include "worlds.h"

namespace {

PF_Err transfer(const PF_EffectWorld& src, PF_EffectWorld& dst, int dx, int dy, PF_CompositeMode mode,
                const PF_MaskWorld* mask = nullptr, const PF_Rect* rect = nullptr) {
  return pvh::transferRect(PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, rect, &src, &mode, mask, dx, dy,
                           &dst);
}

class TransferByDepth : public ::testing::TestWithParam<PF_PixelFormat> {};

TEST_P(TransferByDepth, PlacesTheSourceAtTheOffsetClipped) {
  OwnedWorld src(4, 4, GetParam()), dst(6, 6, GetParam());
  src.paint({0, 0, 4, 4}, kRed);
  // The source would cover x 3 to 6 and y 4 to 7, so the 6 by 6 destination keeps just the part at
  // x 3 to 5 and y 4 to 5.
  ASSERT_EQ(transfer(src.w, dst.w, 3, 4, modeOf(PF_Xfer_IN_FRONT)), PF_Err_NONE);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, y).a, x >= 3 && y >= 4 ? 1 : 0) << x << "," << y;
}

TEST_P(TransferByDepth, MaskAlphaAtTheSameDestinationPixelScalesTheSource) {
  OwnedWorld src(4, 1, GetParam()), dst(6, 1, GetParam()), matte(6, 1, GetParam());
  src.paint({0, 0, 4, 1}, kRed);
  dst.paint({0, 0, 6, 1}, kBlue);
  // The matte is indexed by destination pixel, not source pixel: with the offset of 1, matte pixel
  // 2 governs source pixel 1. Matte pixels 1 and 4 are left as allocated and must act as
  // transparent.
  matte.set(2, 0, {0, 0, 0, 1});
  matte.set(3, 0, {0, 0, 0, 0.5});
  PF_MaskWorld mask{};
  mask.mask = matte.w;
  ASSERT_EQ(transfer(src.w, dst.w, 1, 0, modeOf(PF_Xfer_IN_FRONT), &mask), PF_Err_NONE);
  expectColor(dst.at(1, 0), kBlue, 0, "mask transparent: nothing shows");
  expectColor(dst.at(2, 0), kRed, 0.003, "mask opaque: the source");
  expectColor(dst.at(3, 0), {0.5, 0, 0.5, 1}, 0.01, "mask half");
  expectColor(dst.at(4, 0), kBlue, 0, "mask transparent");
}

TEST_P(TransferByDepth, MultiplyNotAlphaCutsAndLeavesColour) {
  OwnedWorld src(2, 1, GetParam()), dst(2, 1, GetParam());
  src.set(0, 0, {0.3, 0.3, 0.3, 0.75});
  dst.paint({0, 0, 2, 1}, kGreen);
  ASSERT_EQ(transfer(src.w, dst.w, 0, 0, modeOf(PF_Xfer_MULTIPLY_NOT_ALPHA)), PF_Err_NONE);
  // The destination keeps 1 - 0.75 = 0.25 of its alpha. The source's grey of 0.3 must not reach
  // the colour.
  expectColor(dst.at(0, 0), {0, 1, 0, 0.25}, 0.005);
  expectColor(dst.at(1, 0), kGreen, 0);
}

TEST_P(TransferByDepth, SourceRectangleSelectsThePart) {
  OwnedWorld src(4, 4, GetParam()), dst(4, 4, GetParam());
  src.paint({0, 0, 2, 4}, kRed);
  src.paint({2, 0, 4, 4}, kGreen);
  // Edges are left, top, right, bottom, with the last two exclusive, so this picks a 2 by 2 block
  // of the green half.
  const PF_Rect right{2, 1, 4, 3};
  ASSERT_EQ(transfer(src.w, dst.w, 0, 0, modeOf(PF_Xfer_IN_FRONT), nullptr, &right), PF_Err_NONE);
  expectColor(dst.at(0, 0), kGreen, 0.003, "the rectangle's corner lands at the offset");
  expectColor(dst.at(1, 1), kGreen, 0.003);
  EXPECT_EQ(dst.at(2, 0).a, 0);
  EXPECT_EQ(dst.at(0, 2).a, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TransferByDepth,
                         ::testing::Values(PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128));

TEST(Transfer, ContentBoundsSkipOnlyTransparentPixels) {
  OwnedWorld src(8, 8, PF_PixelFormat_ARGB32), dst(8, 8, PF_PixelFormat_ARGB32);
  src.paint({2, 2, 4, 4}, kRed);
  pvh::setContentBounds(src.w, {2, 2, 4, 4});
  ASSERT_EQ(transfer(src.w, dst.w, 1, 0, modeOf(PF_Xfer_IN_FRONT)), PF_Err_NONE);
  // The bounds were registered for src's world, so they are withdrawn before its destructor frees
  // that world.
  pvh::forgetContentBounds(src.w);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y).a, x >= 3 && x < 5 && y >= 2 && y < 4 ? 1 : 0);
}

}  // namespace
