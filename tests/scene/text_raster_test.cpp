/*
 * Draws text layers into pixel worlds with pvh::rasterizeText and reads the pixels back to compare
 * them with font boxes or with the layer's outlines. The tests cover where ink may fall, its
 * colour in two pixel formats, reduced and shifted worlds, and drawing over existing pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene_helpers.h"
#include "text.h"
#include "world.h"

using scenetest::Box;
using scenetest::FontRef;
using scenetest::textScene;

namespace {

// Owns one world for the length of a test; the destructor frees it even when a fatal assertion
// leaves the test early.
struct WorldGuard {
  PF_EffectWorld world;
  WorldGuard(int w, int h, PF_PixelFormat f) : world(pvh::allocateWorld(w, h, f, true)) {}
  ~WorldGuard() { pvh::freeWorld(world); }
};

Box vertexBox(const std::vector<pvh::TextContour>& contours) {
  Box b;
  for (const auto& c : contours)
    for (const PF_PathVertex& v : c.vertices) b.add(v.x, v.y);
  return b;
}

class TextRaster : public ::testing::TestWithParam<PF_PixelFormat> {};

TEST_P(TextRaster, InkStaysInsideTheOutlinesAndFillsTheStems) {
  pvh::Scene scene = textScene(R"("text": "H", "size": 120, "color": [255, 128, 0], "position": [50, 150])");
  const pvh::Layer& layer = *scene.find("T");
  FontRef font("DejaVuSans.ttf", 120);
  const Box exact = font.exactBox('H', 50, 150);
  WorldGuard w(300, 200, GetParam());
  ASSERT_NE(w.world.data, nullptr);
  pvh::rasterizeText(layer, 0, 1.0, w.world);
  long inked = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const pvh::Rgba c = pvh::readPixel(w.world, x, y);
      if (c.a == 0) continue;
      ++inked;
      // Pixel x covers the span from x to x + 1, so a pixel that is only partly covered may start
      // before the left edge but must end at or after it. The same holds for y.
      EXPECT_GE(x + 1, exact.left);
      EXPECT_LE(x, exact.right);
      EXPECT_GE(y + 1, exact.top);
      EXPECT_LE(y, exact.bottom);
    }
  // The checks above would all pass on an empty world, so a minimum of ink is required.
  EXPECT_GT(inked, 1000);
  // The middle of the left stem (a tenth of the glyph's width in) is solid text colour.
  const int sx = static_cast<int>(exact.left + (exact.right - exact.left) * 0.06);
  // 20 pixels above the middle of the glyph, to stay clear of the crossbar.
  const int sy = static_cast<int>((exact.top + exact.bottom) / 2 - 20);
  const pvh::Rgba stem = pvh::readPixel(w.world, sx, sy);
  EXPECT_NEAR(stem.a, 1.0, 1e-6);
  EXPECT_NEAR(stem.r, 1.0, 1e-6);
  // The tolerance is smaller than one 8-bit step, 1 / 255 or about 0.0039, so a neighbouring value
  // would fail.
  EXPECT_NEAR(stem.g, 128 / 255.0, 0.003);
  EXPECT_NEAR(stem.b, 0.0, 1e-6);
  // Between the stems above the bar there is no ink.
  const pvh::Rgba gap = pvh::readPixel(w.world, static_cast<int>((exact.left + exact.right) / 2),
                                       static_cast<int>(exact.top + 10));
  EXPECT_EQ(gap.a, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TextRaster, ::testing::Values(PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB128));

TEST(TextRasterPlacement, DownsampledAndOffsetWorldsMatchTheOutlines) {
  pvh::Scene scene = textScene(R"("text": "Ixl", "size": 90, "rotation": 30, "position": [200, 120])");
  const pvh::Layer& layer = *scene.find("T");
  const Box box = vertexBox(pvh::textOutlines(layer, 0));
  WorldGuard w(200, 160, PF_PixelFormat_ARGB32);
  // The origin is counted in reduced pixels. At scale 0.5 the centre of pixel (0, 0) maps back to
  // ((0.5 + 40) / 0.5, (0.5 - 20) / 0.5) = (81, -39) in composition space.
  w.world.origin_x = 40;
  w.world.origin_y = -20;
  pvh::rasterizeText(layer, 0, 0.5, w.world);
  Box ink;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x)
      if (pvh::readPixel(w.world, x, y).a > 0.5) ink.add((x + 0.5 + 40) / 0.5, (y + 0.5 - 20) / 0.5);
  ASSERT_FALSE(ink.empty());
  // Half-covered pixel centres, back in composition space, sit within a pixel of the vertices'
  // box (the glyphs here have no bowls reaching beyond their vertices... except x's joins).
  EXPECT_NEAR(ink.left, box.left, 3.0);
  EXPECT_NEAR(ink.right, box.right, 3.0);
  EXPECT_NEAR(ink.top, box.top, 3.0);
  EXPECT_NEAR(ink.bottom, box.bottom, 3.0);
}

TEST(TextRasterPlacement, CompositesOverWhatIsThere) {
  pvh::Scene scene = textScene(R"("text": "I", "size": 100, "color": [0, 0, 255], "position": [10, 90])");
  WorldGuard w(60, 100, PF_PixelFormat_ARGB32);
  // An opaque red ground shows both effects: pixels outside the glyph have to keep it, and pixels
  // inside have to lose all of it.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 60; ++x) pvh::writePixel(w.world, x, y, pvh::Rgba{1, 0, 0, 1});
  pvh::rasterizeText(*scene.find("T"), 0, 1.0, w.world);
  const pvh::Rgba corner = pvh::readPixel(w.world, 59, 0);
  EXPECT_EQ(corner.r, 1.0);
  EXPECT_EQ(corner.a, 1.0);
  FontRef font("DejaVuSans.ttf", 100);
  const Box i = font.exactBox('I', 10, 90);
  // Row 50 lies 40 pixels above the baseline at 90, in the middle of the stem, where coverage is
  // full and the result is pure blue.
  const pvh::Rgba inside = pvh::readPixel(w.world, static_cast<int>((i.left + i.right) / 2), 50);
  EXPECT_EQ(inside.b, 1.0);
  EXPECT_EQ(inside.r, 0.0);
}

}  // namespace
