/*
 * Checks the contours that pvh::textOutlines makes from a text layer against measurements that
 * FontRef takes for the same font and size. Each test builds a small scene from JSON, asks for the
 * contours at a given time and compares bounding boxes, curve samples or single points.
 * Coordinates are in composition space with y growing downwards, so the top of a glyph has the
 * smaller y. Contours come in text order, which lets the tests pick out one glyph by its range of
 * indexes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene_helpers.h"
#include "text.h"
#include "transform.h"

using scenetest::Box;
using scenetest::FontRef;
using scenetest::textScene;

namespace {

// Bounds the vertices of contours from up to, but not including, to; the default to is the largest
// size_t, so the size check ends the loop. Tangents are left out, which is why the result is
// compared with onCurveBox and, for round glyphs, only loosely with exactBox.
Box vertexBox(const std::vector<pvh::TextContour>& contours, size_t from = 0, size_t to = ~size_t(0)) {
  Box b;
  for (size_t i = from; i < contours.size() && i < to; ++i)
    for (const PF_PathVertex& v : contours[i].vertices) b.add(v.x, v.y);
  return b;
}

void expectBox(const Box& got, const Box& want, double tol = 1e-9) {
  EXPECT_NEAR(got.left, want.left, tol);
  EXPECT_NEAR(got.top, want.top, tol);
  EXPECT_NEAR(got.right, want.right, tol);
  EXPECT_NEAR(got.bottom, want.bottom, tol);
}

TEST(TextOutlines, GlyphPointsPlacedAtTheBaselineOrigin) {
  // With the anchor at zero and no turn or scale, the baseline origin of the first glyph lands
  // exactly on the layer position.
  pvh::Scene scene = textScene(R"("text": "H", "size": 100, "anchor": [0, 0], "position": [200, 300])");
  const auto contours = pvh::textOutlines(*scene.find("T"), 0);
  FontRef font("DejaVuSans.ttf", 100);
  ASSERT_EQ(contours.size(), 1u);
  expectBox(vertexBox(contours), font.onCurveBox('H', 200, 300));
  for (const PF_PathVertex& v : contours[0].vertices) {  // a straight-sided glyph has no tangents
    EXPECT_EQ(v.tan_in_x, 0);
    EXPECT_EQ(v.tan_out_y, 0);
  }
}

TEST(TextOutlines, OneOutlinePerContourAndAdvancesBetweenGlyphs) {
  pvh::Scene scene = textScene(R"("text": "Hi o", "size": 80, "font": "DejaVuSans-Bold.ttf", "position": [0, 0])");
  const auto contours = pvh::textOutlines(*scene.find("T"), 0);
  FontRef font("DejaVuSans-Bold.ttf", 80);
  // The space adds no contour, though its advance still counts in oAt below.
  ASSERT_EQ(contours.size(), size_t(font.contours('H') + font.contours('i') + font.contours('o')));
  // Pen positions add up advance and kerning pair by pair, with the space treated as a glyph like
  // the others.
  const double iAt = font.advance('H') + font.kerning('H', 'i');
  const double oAt = iAt + font.advance('i') + font.kerning('i', ' ') + font.advance(' ') + font.kerning(' ', 'o');
  // Contour 0 is the H, 1 and 2 are the stem and dot of the i, and the o starts at 3.
  expectBox(vertexBox(contours, 1, 3), font.onCurveBox('i', iAt, 0), 1e-6);
  // The bowl's curves bulge beyond its on-curve points only slightly.
  const Box o = vertexBox(contours, 3), exact = font.exactBox('o', oAt, 0);
  EXPECT_GE(o.left, exact.left - 1e-9);
  EXPECT_LE(o.right, exact.right + 1e-9);
  EXPECT_NEAR(o.left, exact.left, 2.0);
  EXPECT_NEAR(o.bottom, exact.bottom, 2.0);
}

// A quadratic curve can be written as a cubic without changing its shape, by placing both cubic
// handles two thirds of the way from the ends to the quadratic control point. A wrong factor would
// make the samples overshoot the exact bounds or fall short of the top.
TEST(TextOutlines, QuadraticSegmentsBecomeExactCubics) {
  pvh::Scene scene = textScene(R"("text": "o", "size": 200, "position": [0, 0])");
  const auto contours = pvh::textOutlines(*scene.find("T"), 0);
  ASSERT_FALSE(contours.empty());
  // Every curved segment's cubic midpoint lies on the glyph's exact bounds or inside them, and
  // some curve reaches the exact top of the bowl, which no vertex needs to.
  FontRef font("DejaVuSans.ttf", 200);
  const Box exact = font.exactBox('o');
  // y grows downwards, so the highest point is the minimum, and the start value has to be larger
  // than any sample.
  double highest = 1e300;
  int curved = 0;
  for (const auto& c : contours)
    for (size_t i = 0; i < c.vertices.size(); ++i) {
      const PF_PathVertex& a = c.vertices[i];
      // The index wraps round, since the segment after the last vertex closes the contour.
      const PF_PathVertex& b = c.vertices[(i + 1) % c.vertices.size()];
      // A zero outgoing tangent is taken as a straight segment, which has no curve to sample.
      if (a.tan_out_x == 0 && a.tan_out_y == 0) continue;
      ++curved;
      // 0.125 is exact in binary, so the steps add up without error and t = 1 is included: nine
      // samples per curve.
      for (double t = 0; t <= 1; t += 0.125) {
        const double u = 1 - t;
        // Tangents are offsets from their vertex, so they are added to it before use as control
        // points.
        const double y = u * u * u * a.y + 3 * u * u * t * (a.y + a.tan_out_y) + 3 * u * t * t * (b.y + b.tan_in_y) +
                         t * t * t * b.y;
        EXPECT_GE(y, exact.top - 1e-6);
        EXPECT_LE(y, exact.bottom + 1e-6);
        highest = std::min(highest, y);
      }
    }
  // Makes sure the loop really sampled curves instead of skipping everything.
  EXPECT_GT(curved, 4);
  EXPECT_NEAR(highest, exact.top, 0.05);
}

TEST(TextOutlines, EmptyOrBlankTextHasNoOutlines) {
  for (const char* text : {"", "   ", " \n  "}) {
    // A JSON string may not contain a raw line break, so the third case is written with a
    // backslash and n, which the parser turns back into one.
    pvh::Scene scene = textScene(std::string(R"("text": ")") + (std::string(text) == " \n  " ? " \\n  " : text) + "\"");
    EXPECT_TRUE(pvh::textOutlines(*scene.find("T"), 0).empty()) << '"' << text << '"';
  }
}

TEST(TextOutlines, LinesAreLeadingTimesSizeApartAndLeftAligned) {
  pvh::Scene scene = textScene(R"("text": "H\nWH", "size": 50, "leading": 1.5, "position": [10, 20])");
  const auto contours = pvh::textOutlines(*scene.find("T"), 0);
  FontRef font("DejaVuSans.ttf", 50);
  ASSERT_EQ(contours.size(), 3u);
  expectBox(vertexBox(contours, 0, 1), font.onCurveBox('H', 10, 20));
  // The second baseline is 1.5 × 50 = 75 lower and starts at x = 10 again. Contour 1 is its W;
  // contour 2, the last H, is only counted.
  expectBox(vertexBox(contours, 1, 2), font.onCurveBox('W', 10, 20 + 75));
}

TEST(TextOutlines, KerningMovesTheSecondGlyph) {
  FontRef font("DejaVuSans.ttf", 100);
  const double kern = font.kerning('A', 'V');
  // Without a clear kerning value, the box check could pass even if kerning were ignored.
  ASSERT_LT(kern, -1.0);  // the font kerns this pair
  pvh::Scene scene = textScene(R"("text": "AV", "size": 100, "position": [0, 0])");
  const auto contours = pvh::textOutlines(*scene.find("T"), 0);
  // The contours of the A are skipped by the count from the font, not by a fixed number.
  const size_t aContours = font.contours('A');
  expectBox(vertexBox(contours, aContours), font.onCurveBox('V', font.advance('A') + kern, 0), 1e-6);
}

TEST(TextOutlines, FollowTheWholeTransformWithTangentsTurnedAlong) {
  pvh::Scene scene = textScene(
      R"("text": "Go", "size": 60, "anchor": [5, -10], "position": [300, 200], "rotation": 90, "scale": [150, 50],
         "parent": "Rig")",
      R"(, {"name": "Rig", "type": "null", "position": [40, 0], "scale": {"keys": [[0, [100, 100]], [1, [200, 200]]]}})");
  const pvh::Layer& layer = *scene.find("T");
  const auto local = pvh::textOutlinesLocal(layer);
  // At 0.5 s the rig's keyed scale is halfway between 100 and 200 percent, so the parent has to be
  // evaluated at this time too.
  const auto placed = pvh::textOutlines(layer, 0.5);
  const A_Matrix4 m = pvh::layerToWorld(layer, 0.5);
  ASSERT_EQ(local.size(), placed.size());
  for (size_t c = 0; c < local.size(); ++c)
    for (size_t i = 0; i < local[c].vertices.size(); ++i) {
      const PF_PathVertex& l = local[c].vertices[i];
      const PF_PathVertex& p = placed[c].vertices[i];
      const A_FloatPoint at = pvh::apply(m, {l.x, l.y});
      // The tip of the tangent is transformed as a point and compared with vertex plus tangent.
      // The translation then cancels out, as it must for an offset.
      const A_FloatPoint out = pvh::apply(m, {l.x + l.tan_out_x, l.y + l.tan_out_y});
      EXPECT_NEAR(p.x, at.x, 1e-9);
      EXPECT_NEAR(p.y, at.y, 1e-9);
      EXPECT_NEAR(p.x + p.tan_out_x, out.x, 1e-9);
      EXPECT_NEAR(p.y + p.tan_out_y, out.y, 1e-9);
    }
}

TEST(TextOutlines, TurnedByNinetyDegreesTheBaselineRunsDown) {
  pvh::Scene scene = textScene(R"("text": "H", "size": 100, "position": [400, 100], "rotation": 90)");
  FontRef font("DejaVuSans.ttf", 100);
  // Measured at the origin, where the glyph's top has negative y. Negating y therefore makes the
  // top the right edge and the bottom the left one, which gives the order of the expected box.
  const Box upright = font.onCurveBox('H');
  const Box got = vertexBox(pvh::textOutlines(*scene.find("T"), 0));
  // (x, y) turns clockwise to (−y, x): the glyph's height now lies along −x.
  expectBox(got, Box{400 - upright.bottom, 100 + upright.left, 400 - upright.top, 100 + upright.right});
}

}  // namespace
