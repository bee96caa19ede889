/*
 * Checks pvh::transformWorld, which draws a source world through one matrix, or through a path of
 * matrices for motion blur. Most tests go through place(), which fixes the arguments they don't
 * vary, and compare the result with coverage worked out by hand from pixel centres. The
 * parameterised tests repeat this at three pixel depths, while the plain ones cover refused
 * arguments, conversion between depths and the memory that a draw touches. For the last of these,
 * a destination is mapped so that stray access faults.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "worlds.h"

namespace {

class TransformByDepth : public ::testing::TestWithParam<PF_PixelFormat> {};

// A source with distinct colours and partial alpha in every pixel.
void paintPattern(OwnedWorld& w) {
  // Alpha runs from 0.2 to 1 and is never zero, so every pixel carries a colour that matters.
  // Pixel (1, 0), for example, gets alpha (7 % 5 + 1) / 5 = 0.6. Colour stays within 1 as long as
  // the world is at most 17 pixels wide and high.
  for (int y = 0; y < w->height; ++y)
    for (int x = 0; x < w->width; ++x)
      w.set(x, y, {x / 16.0, y / 16.0, (x + y) % 3 / 2.0, ((x * 7 + y * 3) % 5 + 1) / 5.0});
}

TEST_P(TransformByDepth, IdentityCopiesEveryPixelExactly) {
  OwnedWorld src(13, 9, GetParam()), dst(13, 9, GetParam());
  paintPattern(src);
  const PF_FloatMatrix id = translation(0, 0);
  ASSERT_EQ(place(src.w, dst.w, &id), PF_Err_NONE);
  // Only the 13 visible pixels of a row are compared, as a row may end in padding whose bytes mean
  // nothing.
  const size_t rowBytes = 13 * static_cast<size_t>(pvh::pixelBytes(GetParam()));
  for (int y = 0; y < 9; ++y)
    EXPECT_EQ(0, std::memcmp(pvh::rowAddress(src.w, y), pvh::rowAddress(dst.w, y), rowBytes)) << "row " << y;
}

TEST_P(TransformByDepth, HalfPixelShiftSplitsCoverageAndKeepsStraightColour) {
  OwnedWorld src(1, 1, GetParam()), dst(4, 1, GetParam());
  src.set(0, 0, kRed);
  // The source pixel lands on x 1.5 to 2.5, half in pixel 1 and half in pixel 2. Alpha halves but
  // red must stay 1, since the worlds hold straight colour. A result with red at 0.5 would mean
  // that the colour was left multiplied by alpha.
  const PF_FloatMatrix m = translation(1.5, 0);
  ASSERT_EQ(place(src.w, dst.w, &m), PF_Err_NONE);
  expectColor(dst.at(1, 0), {1, 0, 0, 0.5}, 0.01, "left half");
  expectColor(dst.at(2, 0), {1, 0, 0, 0.5}, 0.01, "right half");
  EXPECT_EQ(dst.at(0, 0).a, 0);
  EXPECT_EQ(dst.at(3, 0).a, 0);
}

TEST_P(TransformByDepth, OpacityScalesTheSourceAlphaOverWhatLiesBeneath) {
  OwnedWorld src(2, 2, GetParam()), dst(2, 2, GetParam());
  src.paint({0, 0, 2, 2}, kRed);
  dst.set(0, 0, kBlue);
  const PF_FloatMatrix id = translation(0, 0);
  // Opacity 102 of 255 is 0.4, so opaque blue keeps a share of 0.6. Over an empty pixel the 0.4
  // goes into alpha alone and the colour stays full red.
  ASSERT_EQ(place(src.w, dst.w, &id, 1, modeOf(PF_Xfer_IN_FRONT, 102)), PF_Err_NONE);
  expectColor(dst.at(0, 0), {0.4, 0, 0.6, 1}, 0.01, "over blue");
  expectColor(dst.at(1, 1), {1, 0, 0, 0.4}, 0.01, "over nothing");
}

TEST_P(TransformByDepth, MultiplyNotAlphaCutsTheSourceOutOfTheDestination) {
  OwnedWorld src(3, 1, GetParam()), dst(3, 1, GetParam());
  src.set(0, 0, {1, 1, 1, 1});
  src.set(1, 0, {1, 1, 1, 0.5});
  dst.paint({0, 0, 3, 1}, kGreen);
  const PF_FloatMatrix id = translation(0, 0);
  // Destination alpha is multiplied by one minus the source alpha: 1 leaves 0 and 0.5 leaves 0.5.
  // The third source pixel was not painted, so its destination must stay exactly as it was.
  ASSERT_EQ(place(src.w, dst.w, &id, 1, modeOf(PF_Xfer_MULTIPLY_NOT_ALPHA)), PF_Err_NONE);
  expectColor(dst.at(0, 0), {0, 1, 0, 0}, 0.005, "fully cut");
  expectColor(dst.at(1, 0), {0, 1, 0, 0.5}, 0.005, "half cut, colour kept");
  expectColor(dst.at(2, 0), kGreen, 0, "untouched");
}

TEST_P(TransformByDepth, ClipsToTheDestinationRectangle) {
  OwnedWorld src(10, 10, GetParam()), dst(10, 10, GetParam());
  src.paint({0, 0, 10, 10}, kRed);
  dst.paint({0, 0, 10, 10}, kBlue);
  const PF_FloatMatrix id = translation(0, 0);
  // Right and bottom are exclusive, so drawing is allowed in 3 by 4 pixels. The tolerance of 0
  // below also demands that pixels outside keep their exact value.
  const PF_Rect clip{2, 3, 5, 7};
  ASSERT_EQ(place(src.w, dst.w, &id, 1, modeOf(PF_Xfer_IN_FRONT), &clip), PF_Err_NONE);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 3 && y < 7;
      expectColor(dst.at(x, y), inside ? kRed : kBlue, 0, "clip");
    }
}

TEST_P(TransformByDepth, QuarterTurnMapsPixelsOntoPixels) {
  OwnedWorld src(3, 2, GetParam()), dst(4, 4, GetParam());
  src.set(0, 0, kRed);
  src.set(2, 1, kGreen);
  // Clockwise quarter turn (x, y) -> (-y, x), then moved right by 2.
  const PF_FloatMatrix m{{{0, 1, 0}, {-1, 0, 0}, {2, 0, 1}}};
  // Pixel centres are what the matrix moves. Source pixel (0, 0) has its centre at (0.5, 0.5),
  // which goes to (1.5, 0.5), inside pixel (1, 0). Pixel (2, 1) goes from (2.5, 1.5) to (0.5,
  // 2.5), inside pixel (0, 2).
  ASSERT_EQ(place(src.w, dst.w, &m), PF_Err_NONE);
  expectColor(dst.at(1, 0), kRed, 0.002, "red corner");
  expectColor(dst.at(0, 2), kGreen, 0.002, "green corner");
  EXPECT_EQ(dst.at(0, 0).a, 0);
}

TEST_P(TransformByDepth, ScalingInterpolatesStraightColourBetweenPixels) {
  OwnedWorld src(2, 1, GetParam()), dst(4, 1, GetParam());
  src.set(0, 0, kRed);
  src.set(1, 0, {0, 0, 1, 0.5});
  const PF_FloatMatrix m{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // twice as wide
  ASSERT_EQ(place(src.w, dst.w, &m), PF_Err_NONE);
  // Pixel 1 samples a quarter of the way from the red pixel to the half-transparent blue one:
  // alpha 0.875, colour weighted by alpha (0.75 : 0.125).
  expectColor(dst.at(1, 0), {0.75 / 0.875, 0, 0.125 / 0.875, 0.875}, 0.01, "between");
  // The centre of pixel 0 maps back to 0.25 in the source, a quarter pixel outside the centre of
  // the red pixel. The filter therefore takes 0.75 red and 0.25 of the emptiness beyond the edge.
  expectColor(dst.at(0, 0), {1, 0, 0, 0.75}, 0.01, "the left edge fades out");
}

TEST_P(TransformByDepth, GeneralAndPureMovePathsAgree) {
  OwnedWorld src(9, 7, GetParam()), viaMove(16, 12, GetParam()), viaGeneral(16, 12, GetParam());
  paintPattern(src);
  // Fractional offsets make both paths interpolate. The moved source ends at x 12.25 and y 9.5, so
  // all its edges lie inside the destination and are compared as well.
  const PF_FloatMatrix move = translation(3.25, 2.5);
  PF_FloatMatrix almost = move;
  almost.mat[0][0] = 1 + 1e-12;  // not a pure move any more: the general sampler runs
  ASSERT_EQ(place(src.w, viaMove.w, &move), PF_Err_NONE);
  ASSERT_EQ(place(src.w, viaGeneral.w, &almost), PF_Err_NONE);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) expectColor(viaGeneral.at(x, y), viaMove.at(x, y), 2.5 / 255, "paths differ");
}

TEST_P(TransformByDepth, DraftQualityTakesTheNearestPixel) {
  OwnedWorld src(1, 1, GetParam()), dst(3, 1, GetParam());
  src.set(0, 0, kRed);
  const PF_FloatMatrix m = translation(1.4, 0);
  // Low quality must not blend. The centre of pixel 1 maps back to 0.1, inside the source, while
  // that of pixel 2 maps back to 1.1, outside it, so one pixel is full and its neighbour empty.
  ASSERT_EQ(place(src.w, dst.w, &m, 1, modeOf(PF_Xfer_IN_FRONT), nullptr, PF_Quality_LO), PF_Err_NONE);
  expectColor(dst.at(1, 0), kRed, 0.002, "nearest");
  EXPECT_EQ(dst.at(2, 0).a, 0);
}

TEST_P(TransformByDepth, MotionBlurSmearsAnEdgeIntoARampNotCopies) {
  OwnedWorld src(10, 4, GetParam()), dst(40, 4, GetParam());
  src.paint({0, 0, 10, 4}, {1, 1, 1, 1});
  // A shape 10 pixels wide travels 20 pixels, so a point is covered for at most 10 / 20 = 0.5 of
  // the time. Alpha climbs by about 1 / 20 = 0.05 per pixel from x 5 to 15, stays level to 25 and
  // falls to 35. The limits below follow from these numbers, and each row still sums to 10.
  const PF_FloatMatrix path[2] = {translation(5, 0), translation(25, 0)};
  ASSERT_EQ(place(src.w, dst.w, path, 2), PF_Err_NONE);
  std::vector<double> alpha;
  double total = 0;
  for (int x = 0; x < 40; ++x) alpha.push_back(dst.at(x, 2).a), total += alpha.back();
  EXPECT_NEAR(total, 10.0, 0.3) << "the smear keeps the shape's area";
  size_t peak = 0;
  // The strict comparison keeps the first of equal maxima, so the rising check stops where the
  // level part begins. The falling check starts at x 21, within that level part.
  for (size_t x = 0; x < alpha.size(); ++x)
    if (alpha[x] > alpha[peak]) peak = x;
  EXPECT_NEAR(alpha[peak], 0.5, 0.05);
  for (size_t x = 1; x < alpha.size(); ++x) {
    EXPECT_LE(std::fabs(alpha[x] - alpha[x - 1]), 0.08) << "a step at " << x << ": copies, not a ramp";
    if (x <= peak) {
      EXPECT_GE(alpha[x] + 1e-3, alpha[x - 1]) << "rising edge at " << x;
    }
    if (x > 20) {
      EXPECT_LE(alpha[x], alpha[x - 1] + 1e-3) << "falling edge at " << x;
    }
  }
  EXPECT_NEAR(alpha[10], 0.25, 0.05) << "halfway up the leading ramp";
  expectColor(dst.at(15, 2), {1, 1, 1, 0.5}, 0.05, "colour of the smear stays white");
}

TEST_P(TransformByDepth, EqualMatricesDrawOneSharpCopy) {
  OwnedWorld src(4, 1, GetParam()), dst(8, 1, GetParam());
  src.paint({0, 0, 4, 1}, kRed);
  // Two equal matrices describe no travel, so the edges must be as hard as in a single draw, with
  // whole pixels on or off.
  const PF_FloatMatrix path[2] = {translation(2, 0), translation(2, 0)};
  ASSERT_EQ(place(src.w, dst.w, path, 2), PF_Err_NONE);
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(dst.at(x, 0).a, x >= 2 && x < 6 ? 1 : 0, 1e-6) << x;
}

INSTANTIATE_TEST_SUITE_P(Depths, TransformByDepth,
                         ::testing::Values(PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128));

TEST(Transform, RefusesAnUnknownModeAndMissingWorlds) {
  OwnedWorld src(2, 2, PF_PixelFormat_ARGB32), dst(2, 2, PF_PixelFormat_ARGB32);
  const PF_FloatMatrix id = translation(0, 0);
  EXPECT_EQ(place(src.w, dst.w, &id, 1, modeOf(77)), PF_Err_BAD_CALLBACK_PARAM);
  PF_CompositeMode mode = modeOf(PF_Xfer_IN_FRONT);
  // Called directly because place() takes its worlds by reference and cannot pass a null source.
  // The last check in this test covers an empty matrix list.
  EXPECT_EQ(pvh::transformWorld(PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, &mode, nullptr, &id, 1,
                                TRUE, nullptr, dst.get()),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(place(src.w, dst.w, &id, 0), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(Transform, FloatSourceOntoEightBitDestinationConverts) {
  OwnedWorld src(2, 1, PF_PixelFormat_ARGB128), dst(2, 1, PF_PixelFormat_ARGB32);
  src.set(0, 0, {0.5, 0.25, 1, 1});
  const PF_FloatMatrix id = translation(0, 0);
  ASSERT_EQ(place(src.w, dst.w, &id), PF_Err_NONE);
  // The stored bytes are read, not the colour from 0 to 1, to pin the rounding: 0.5 * 255 = 127.5
  // becomes 128 and 0.25 * 255 = 63.75 becomes 64.
  const PF_Pixel8 p = *pvh::pixelAt<PF_Pixel8>(dst.w, 0, 0);
  EXPECT_EQ(p.alpha, 255);
  EXPECT_EQ(p.red, 128);
  EXPECT_EQ(p.green, 64);
  EXPECT_EQ(p.blue, 255);
}

// A destination whose memory is readable and writable only where the source can reach: any
// touch elsewhere ends the test with a fault.
class GuardedWorld {
 public:
  GuardedWorld(int width, int height, const PF_LRect& open) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    w_.width = width;
    w_.height = height;
    // Rows are padded to whole pages because mprotect works on page boundaries, and every row must
    // start on one. With 4096-byte pages, 12000 pixels take 48000 bytes and are padded to 49152.
    w_.rowbytes = static_cast<A_long>(((width * 4 + page_ - 1) / page_) * page_);
    w_.reserved1 = PF_PixelFormat_ARGB32;
    w_.extent_hint = {0, 0, width, height};
    size_ = static_cast<size_t>(w_.rowbytes) * height;
    base_ = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    w_.data = base_;
    for (int y = open.top; y < open.bottom; ++y) {
      unsigned char* row = pvh::rowAddress(w_, y);
      // The open span is widened outwards to whole pages, so faults are precise to the page and
      // not to the pixel. With 4096-byte pages, pixels 4999 to 5010 open the bytes from 16384 up
      // to 20480 of each row.
      const size_t first = (open.left * 4) / page_ * page_;
      const size_t last = ((open.right * 4 + page_ - 1) / page_) * page_;
      mprotect(row + first, last - first, PROT_READ | PROT_WRITE);
    }
  }
  ~GuardedWorld() { munmap(base_, size_); }
  PF_EffectWorld& world() { return w_; }

 private:
  PF_EffectWorld w_{};
  void* base_ = nullptr;
  size_t size_ = 0, page_ = 4096;
};

TEST(Transform, TouchesOnlyThePixelsTheSourceCanReach) {
  OwnedWorld src(10, 10, PF_PixelFormat_ARGB32);
  src.paint({0, 0, 10, 10}, kRed);
  // Source at x 5000..5010, y 40..50 (plus one pixel of filter) on a 12000-pixel-wide frame.
  GuardedWorld dst(12000, 200, {4999, 39, 5011, 51});
  const PF_FloatMatrix m = translation(5000.25, 40.5);
  ASSERT_EQ(place(src.w, dst.world(), &m), PF_Err_NONE);
  EXPECT_EQ(pvh::pixelAt<PF_Pixel8>(dst.world(), 5005, 45)->alpha, 255);
  // The motion blur path is held to the same limits. Its travel ends at x 5010.5 and y 50.25,
  // still inside the opened rectangle.
  const PF_FloatMatrix path[2] = {translation(5000, 40), translation(5000.5, 40.25)};
  ASSERT_EQ(place(src.w, dst.world(), path, 2), PF_Err_NONE);
}

}  // namespace
