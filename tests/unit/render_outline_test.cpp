/*
 * Checks box and polygon outlines at three levels: the computed coordinates, the cairo path drawn
 * from them, and the coverage after filling that path. The calc functions turn sizes and
 * parameters into points, and the draw functions turn those points into a path, so a test computes
 * first and then draws with the same values. Expected paths are written out by hand from the
 * computed points, which means the numeric tests carry the proof that the points themselves are
 * right. Polygon calculations take in_data because they get their sine and cosine from the maths
 * suite that the fixture registers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "outlines.h"
#include "render_outline_kit.h"

namespace {

class RenderOutline : public geometryHostTest {};

// Both checks are non-fatal, so one wrong point reports both coordinates and the test goes on to
// the next point.
void expectPoint(A_FloatPoint got, A_FloatPoint want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

// The point lying distance units from from on the line to to: from (0,0) towards (3,4), a distance
// of 10 gives (6,8). The two points must differ, because the direction is divided by their
// distance.
A_FloatPoint towards(A_FloatPoint from, A_FloatPoint to, double distance) {
  const double dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
  return A_FloatPoint{from.x + dx / len * distance, from.y + dy / len * distance};
}

// A 100 x 40 box, a different factor on every corner, half a stroke of 3.
TEST_F(RenderOutline, BoxCornersAndEdgesFollowTheirFactors) {
  myParams p = boxParams(0.5, 3);
  p.cornerBR = 0.25;
  p.cornerBL = 0.1;
  p.cornerTL = 0;
  const boxCoords box = calcBoxCoords(boxGeometry(100, 40), p);

  // A radius is the corner's factor times half the shorter side, here 20: 0.5 gives 10, 0.25 gives
  // 5, 0.1 gives 2. The order is TR, BR, BL, TL, as in the corner array.
  const double radius[4] = {10, 5, 2, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(box.corner[k].radius, radius[k]) << k;
    EXPECT_DOUBLE_EQ(box.corner[k].handle, radius[k] * 0.572) << k;
    EXPECT_DOUBLE_EQ(box.corner[k].arcLength, radius[k] * 0.5 * M_PI) << k;
  }
  // Edge k ends where corner k begins, so each length is the side minus the radii at its two ends:
  // 100 - 0 - 10 = 90, 40 - 10 - 5 = 25, 100 - 5 - 2 = 93, 40 - 2 - 0 = 38.
  const double length[4] = {90, 25, 93, 38};
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(box.edge[k].length, length[k]) << k;

  expectPoint(box.edge[0].start, {3, 3}, "top start");
  expectPoint(box.edge[0].end, {93, 3}, "top end");
  // Control points are measured from the ends of the arc, not from the box corner. With radius 10
  // the handle is 5.72, so c1 is at 93 + 5.72 = 98.72 and c2 at 13 - 5.72 = 7.28.
  expectPoint(box.corner[0].c1, {98.72, 3}, "TR c1");
  expectPoint(box.corner[0].c2, {103, 7.28}, "TR c2");
  expectPoint(box.corner[0].end, {103, 13}, "TR end");
  expectPoint(box.edge[1].start, {103, 13}, "right start");
  expectPoint(box.edge[1].end, {103, 38}, "right end");
  expectPoint(box.corner[1].c1, {103, 40.86}, "BR c1");
  expectPoint(box.corner[1].c2, {100.86, 43}, "BR c2");
  expectPoint(box.corner[1].end, {98, 43}, "BR end");
  expectPoint(box.edge[2].start, {98, 43}, "bottom start");
  expectPoint(box.edge[2].end, {5, 43}, "bottom end");
  expectPoint(box.corner[2].c1, {3.856, 43}, "BL c1");
  expectPoint(box.corner[2].c2, {3, 42.144}, "BL c2");
  expectPoint(box.corner[2].end, {3, 41}, "BL end");
  expectPoint(box.edge[3].start, {3, 41}, "left start");
  expectPoint(box.edge[3].end, {3, 3}, "left end");
  // With factor 0 all points of the corner collapse onto the box corner, which the half stroke of
  // 3 moves to (3,3).
  for (const A_FloatPoint& q : {box.corner[3].c1, box.corner[3].c2, box.corner[3].end}) expectPoint(q, {3, 3}, "TL");
}

// Two radii of 0.999 * 20 = 19.98 use up 39.96 of the 40 units, leaving 0.04. The comparison of
// end.y with start.y shows that the edge still runs downwards and has not flipped.
TEST_F(RenderOutline, HighestRoundnessKeepsAStraightPartOnTheShortSides) {
  const boxCoords box = calcBoxCoords(boxGeometry(100, 40), boxParams(0.999, 0));
  EXPECT_NEAR(box.edge[1].length, 0.001 * 40, 1e-12);
  EXPECT_NEAR(box.edge[3].length, 0.001 * 40, 1e-12);
  EXPECT_GT(box.edge[1].end.y, box.edge[1].start.y);
  EXPECT_NEAR(box.edge[0].length, 100 - 0.999 * 40, 1e-12);
}

TEST_F(RenderOutline, OpenAndClosedBoxShareTheirPoints) {
  const boxCoords box = calcBoxCoords(boxGeometry(60, 30), boxParams(0.5, 2));
  const pathSteps open = pathOf([&](cairo_t* cr) { drawBoxPath(cr, box, boxPathOpen); });
  pathSteps closed = pathOf([&](cairo_t* cr) { drawBoxPath(cr, box, boxPathClosed); });

  EXPECT_SAME_PATH(open, pathOf([&](cairo_t* cr) {
                     moveTo(cr, box.edge[0].start);
                     for (int k = 0; k < 4; ++k) {
                       lineTo(cr, box.edge[k].end);
                       curveTo(cr, box.corner[k].c1, box.corner[k].c2, box.corner[k].end);
                     }
                   }));
  // Fatal on purpose: the next line indexes one past the open path's length, which must exist.
  // After a close cairo also reports a move to the start point, so the test asks for a longer
  // path, not for exactly one more step.
  ASSERT_GT(closed.size(), open.size());
  EXPECT_EQ(closed[open.size()].type, CAIRO_PATH_CLOSE_PATH);
  // Drops the close step and whatever follows it, leaving the part that both variants must have in
  // common.
  closed.resize(open.size());
  EXPECT_SAME_PATH(closed, open);
}

// Fills the closed box on a surface and reads the coverage.
struct filledBox {
  explicit filledBox(const boxCoords& box, int w, int h) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    drawBoxPath(cr, box, boxPathClosed);
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  ~filledBox() { cairo_surface_destroy(surface); }
  // The destructor destroys the surface, so a copy would destroy it a second time.
  filledBox(const filledBox&) = delete;
  filledBox& operator=(const filledBox&) = delete;
  cairo_surface_t* surface;
};

// The box spans x 2 to 22 and y 2 to 12. Its edges fall on pixel boundaries, so no pixel is partly
// covered and the alpha can be compared exactly with 0 or 255.
TEST_F(RenderOutline, CornerFactorZeroGivesASharpRectangleInsideTheMargin) {
  const boxCoords box = calcBoxCoords(boxGeometry(20, 10), boxParams(0, 2));
  for (const boxCorner& c : box.corner) {
    EXPECT_EQ(c.radius, 0);
    EXPECT_EQ(c.handle, 0);
    EXPECT_EQ(c.arcLength, 0);
  }
  filledBox fill(box, 24, 14);
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 24; ++x) {
      const bool inside = x >= 2 && x < 22 && y >= 2 && y < 12;
      ASSERT_EQ(alphaAt(fill.surface, x, y), inside ? 255 : 0) << x << "," << y;
    }
  }
}

TEST_F(RenderOutline, RoundedCornersLeaveTheBoxCornersEmpty) {
  const boxCoords box = calcBoxCoords(boxGeometry(40, 20), boxParams(0.8, 2));  // radius 8
  filledBox fill(box, 44, 24);
  // The box spans 2 to 42 by 2 to 22. The inner corner of pixel (2,2) is (3,3), about 9.9 from the
  // arc centre at (10,10), which is more than the radius of 8, so the pixel gets no coverage at
  // all.
  for (const auto& corner : {std::pair<int, int>{2, 2}, {41, 2}, {41, 21}, {2, 21}})
    EXPECT_EQ(alphaAt(fill.surface, corner.first, corner.second), 0) << corner.first << "," << corner.second;
  // These pixels touch the straight parts: the short sides are straight from y = 10 to 14, so row
  // 12 is fully covered.
  for (const auto& edgeMiddle : {std::pair<int, int>{22, 2}, {41, 12}, {22, 21}, {2, 12}})
    EXPECT_EQ(alphaAt(fill.surface, edgeMiddle.first, edgeMiddle.second), 255)
        << edgeMiddle.first << "," << edgeMiddle.second;
}

// Surface size and box size are kept apart because they decide different things: the polygon's
// centre is the middle of the surface, its circumradius half of maxSide.
coords polygonGeometry(int surfaceW, int surfaceH, double maxSide) {
  coords g{};
  g.surfaceW = surfaceW;
  g.surfaceH = surfaceH;
  g.maxSide = maxSide;
  g.minSide = maxSide;
  g.w = g.h = maxSide;
  return g;
}

myParams polygonParams(int sides, double roundness) {
  myParams p = boxParams(0.2, 5);  // corner factors and margin the polygon must ignore
  p.mode = 3;
  p.sides = sides;
  // boxParams has also written 0.2 here, so the polygon's own roundness has to be set after that
  // call.
  p.roundness = roundness;
  return p;
}

TEST_F(RenderOutline, PolygonVerticesRunClockwiseFromTheTop) {
  std::vector<A_FloatPoint> vertices;
  std::vector<handleCoords> corners;
  const double h = 30 * std::sqrt(3.0) / 2;  // 30 sin 120

  // The radius is 30 and the centre (50.5, 50.5). The vertices sit at 0, 120 and 240 degrees from
  // the top, so the lower two are 30 * 0.5 = 15 below the centre, at y = 65.5.
  calcPolygonHandles(&in_data, polygonGeometry(101, 101, 60), polygonParams(3, 0.5), vertices, corners);
  ASSERT_EQ(vertices.size(), 3u);
  ASSERT_EQ(corners.size(), 3u);
  EXPECT_EQ(vertices[0].x, 50.5);  // odd surface: centre on a half pixel
  EXPECT_EQ(vertices[0].y, 20.5);
  expectPoint(vertices[1], {50.5 + h, 65.5}, "lower right");
  expectPoint(vertices[2], {50.5 - h, 65.5}, "lower left");

  // The vectors still hold the triangle, so a size of 4 also proves that the call replaces old
  // contents instead of appending. The centre is (40,30) and the radius 20.
  calcPolygonHandles(&in_data, polygonGeometry(80, 60, 40), polygonParams(4, 0.5), vertices, corners);
  ASSERT_EQ(vertices.size(), 4u);
  expectPoint(vertices[0], {40, 10}, "top");
  expectPoint(vertices[1], {60, 30}, "right");
  expectPoint(vertices[2], {40, 50}, "bottom");
  expectPoint(vertices[3], {20, 30}, "left");
}

TEST_F(RenderOutline, PolygonCornersSitOnTheirTwoEdges) {
  for (int n : {3, 4, 7}) {
    std::vector<A_FloatPoint> v;
    std::vector<handleCoords> c;
    const double roundness = 0.6;
    calcPolygonHandles(&in_data, polygonGeometry(120, 100, 80), polygonParams(n, roundness), v, c);
    ASSERT_EQ(c.size(), static_cast<size_t>(n));
    // A corner reaches back from its vertex by roundness times half a side. For n = 4 the side is
    // 56.57 and d is 16.97. One side is enough to measure, since the polygon is regular. Below
    // roundness 1 neighbouring corners cannot meet.
    const double d = roundness * std::hypot(v[0].x - v[1].x, v[0].y - v[1].y) / 2;
    for (int i = 0; i < n; ++i) {
      const A_FloatPoint prev = v[(i + n - 1) % n], next = v[(i + 1) % n];
      SCOPED_TRACE(testing::Message() << n << " sides, corner " << i);
      expectPoint(c[i].start, towards(v[i], prev, d), "start");
      // Unlike the box handles, these are measured from the vertex, at 0.45 of the corner's reach.
      expectPoint(c[i].c1, towards(v[i], prev, 0.45 * d), "c1");
      expectPoint(c[i].c2, towards(v[i], next, 0.45 * d), "c2");
      expectPoint(c[i].end, towards(v[i], next, d), "end");
    }
  }
}

TEST_F(RenderOutline, PolygonIsStraightUpToRoundnessOneThousandth) {
  std::vector<A_FloatPoint> v;
  std::vector<handleCoords> c;
  const coords g = polygonGeometry(101, 81, 70);

  myParams p = polygonParams(5, 0.001);
  calcPolygonHandles(&in_data, g, p, v, c);
  EXPECT_SAME_PATH(pathOf([&](cairo_t* cr) { drawPolygonPath(cr, p, v, c); }), pathOf([&](cairo_t* cr) {
                     moveTo(cr, v[0]);
                     for (int i = 1; i < 5; ++i) lineTo(cr, v[i]);
                     cairo_close_path(cr);
                   }));

  // Just above the limit the path changes shape: it begins at the first corner's start instead of
  // the vertex, and each corner becomes a curve followed by a line to the next corner.
  p = polygonParams(5, 0.0011);
  calcPolygonHandles(&in_data, g, p, v, c);
  const pathSteps curved = pathOf([&](cairo_t* cr) { drawPolygonPath(cr, p, v, c); });
  EXPECT_SAME_PATH(curved, pathOf([&](cairo_t* cr) {
                     moveTo(cr, c[0].start);
                     for (int i = 0; i < 5; ++i) {
                       curveTo(cr, c[i].c1, c[i].c2, c[i].end);
                       lineTo(cr, c[(i + 1) % 5].start);
                     }
                     cairo_close_path(cr);
                   }));
  // The corners reach only about 0.0011 * 41.1 / 2 = 0.023 pixels here. Counting the curves rules
  // out that both paths agree merely because such tiny segments were dropped from each.
  int curves = 0;
  for (const pathStep& s : curved) curves += s.type == CAIRO_PATH_CURVE_TO;
  EXPECT_EQ(curves, 5);
}

TEST_F(RenderOutline, FilledDiamondCoversItsCentreAndNotTheSurfaceCorners) {
  std::vector<A_FloatPoint> v;
  std::vector<handleCoords> c;
  const myParams p = polygonParams(4, 0.3);
  calcPolygonHandles(&in_data, polygonGeometry(41, 41, 36), p, v, c);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 41, 41);
  cairo_t* cr = cairo_create(surface);
  drawPolygonPath(cr, p, v, c);
  cairo_fill(cr);
  cairo_destroy(cr);
  EXPECT_EQ(alphaAt(surface, 20, 20), 255);
  EXPECT_EQ(alphaAt(surface, 20, 5), 255);  // inside near the top vertex
  // The vertex is at y = 2.5, but with a reach of 3.8 along the sides the curve peaks near y =
  // 4.1.
  EXPECT_EQ(alphaAt(surface, 20, 2), 0);    // the rounded tip stops short of the vertex
  // Pixels (8,8) and (32,32) lie inside the diamond's bounding square but outside its slanted
  // sides: their centres are 12 + 12 = 24 from the middle, against a limit of 18.
  for (int x : {0, 8, 32, 40}) EXPECT_EQ(alphaAt(surface, x, x < 20 ? 8 : 32), 0) << x;
  cairo_surface_destroy(surface);
}

TEST_F(RenderOutline, PolygonWithoutMathsSuiteRaisesAndHoldsNothing) {
  // Replaces the registration with null for this test alone; the fixture's TearDown puts the saved
  // suite back.
  refuseAnsiSuite();
  std::vector<A_FloatPoint> v;
  std::vector<handleCoords> c;
  try {
    calcPolygonHandles(&in_data, polygonGeometry(50, 50, 40), polygonParams(6, 0.5), v, c);
    // Reached when the call returns normally. Without it a missing exception would let the test
    // pass.
    ADD_FAILURE() << "no exception";
  } catch (int err) {
    EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
  }
  EXPECT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe();
}

}  // namespace
