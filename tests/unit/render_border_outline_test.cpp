/*
 * Checks which path DrawLinesBorder appends for a box or polygon border, and how trimming cuts it.
 * The fixture derives the box's corners and edges from geometry and params, then a table of where
 * each piece lies as a fraction of the outline; expected paths are built from these and compared
 * with the recorded one. Trim positions are such fractions, with the offset added to both ends. A
 * window running past 1 takes two drawing calls with wrapTrimWindow between them, which rewrites
 * the params.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bezierSplit.h"
#include "borderOutline.h"
#include "outlines.h"
#include "render_outline_kit.h"

namespace {

// Positions along the box outline: where each of the eight pieces (E0 C0 E1 C1 E2 C2 E3 C3)
// begins and how much of the whole it is.
struct outlineTable {
  double before[8];
  double fraction[8];
  double total;
};

// Sides and corners alternate, side k at index 2k and its corner at 2k + 1. The box must have some
// length, because each fraction is divided by the total.
outlineTable tableOf(const boxCoords& box) {
  outlineTable t{};
  double lengths[8];
  for (int k = 0; k < 4; ++k) {
    lengths[2 * k] = box.edge[k].length;
    lengths[2 * k + 1] = box.corner[k].arcLength;
  }
  for (double l : lengths) t.total += l;
  double end = 0;
  for (int i = 0; i < 8; ++i) {
    // Stored before adding the piece's own share, so before[0] is 0 and each entry is where that
    // piece starts.
    t.before[i] = end;
    t.fraction[i] = lengths[i] / t.total;
    end += t.fraction[i];
  }
  return t;
}

// Evaluates corner k by repeated interpolation, independently of the splitting code. The curve
// begins where side k ends.
A_FloatPoint cornerAt(const boxCoords& box, int k, double t) {
  A_FloatPoint q[4] = {box.edge[k].end, box.corner[k].c1, box.corner[k].c2, box.corner[k].end};
  for (int n = 3; n > 0; --n)
    for (int i = 0; i < n; ++i) q[i] = {q[i].x + (q[i + 1].x - q[i].x) * t, q[i].y + (q[i + 1].y - q[i].y) * t};
  return q[0];
}

void wholeCorner(cairo_t* cr, const boxCoords& box, int k) {
  moveTo(cr, box.edge[k].end);
  curveTo(cr, box.corner[k].c1, box.corner[k].c2, box.corner[k].end);
}

void wholeSide(cairo_t* cr, const boxCoords& box, int k) {
  moveTo(cr, box.edge[k].start);
  lineTo(cr, box.edge[k].end);
}

// A 60 x 30 box with corners of radius 7.5 and half a stroke of 2.
class RenderBorderOutline : public geometryHostTest {
 protected:
  // The order matters: the box is computed from geometry and params, and the table from the box. A
  // test that replaces geometry or the roundness has to recompute whatever it uses of these.
  void SetUp() override {
    geometryHostTest::SetUp();
    geometry = boxGeometry(60, 30);
    params = boxParams(0.5, 2);
    box = calcBoxCoords(geometry, params);
    table = tableOf(box);
  }

  void trim(double start, double end, double offset) {
    params.trimOn = true;
    params.trimStart = start;
    params.trimEnd = end;
    params.trimOffset = offset;
  }

  pathSteps border() {
    return pathOf([&](cairo_t* cr) { DrawLinesBorder(&in_data, &params, &geometry, cr); });
  }

  // Both calls of a border pass whose trim window may wrap past the end of the outline.
  pathSteps wrappedBorder() {
    // The second call draws what lies past 1, moved to the start of the outline. A wrap leaves
    // params changed, so trim has to be called again before another window is tried.
    return pathOf([&](cairo_t* cr) {
      DrawLinesBorder(&in_data, &params, &geometry, cr);
      if (wrapTrimWindow(&params)) DrawLinesBorder(&in_data, &params, &geometry, cr);
    });
  }

  // Turns a fraction of the whole outline into a point on the top side. This works without an
  // offset because the top side starts at 0, and holds only up to table.before[1].
  A_FloatPoint topAt(double position) const {
    return {box.edge[0].start.x + position * table.total, box.edge[0].start.y};
  }

  coords geometry{};
  myParams params{};
  boxCoords box{};
  outlineTable table{};
};

TEST_F(RenderBorderOutline, WithoutTrimEachSideCarriesTheCornerAfterIt) {
  const bool patterns[][4] = {{true, true, true, true},
                              {false, true, true, true},
                              {true, false, true, false},
                              {false, false, false, false}};
  params.mode = 2;  // Square draws the same box outline as Auto
  for (const auto& sides : patterns) {
    std::memcpy(params.sidesOn, sides, sizeof params.sidesOn);
    SCOPED_TRACE(testing::Message() << sides[0] << sides[1] << sides[2] << sides[3]);
    EXPECT_SAME_PATH(border(), pathOf([&](cairo_t* cr) {
                       for (int k = 0; k < 4; ++k) {
                         if (sides[k]) {
                           wholeSide(cr, box, k);
                         } else {
                           // A hidden side is replaced by a move to its end, so that the corner
                           // after it still starts in the right place.
                           moveTo(cr, box.edge[k].end);
                         }
                         curveTo(cr, box.corner[k].c1, box.corner[k].c2, box.corner[k].end);
                       }
                     }));
  }
}

// A wrapped border passes the same records to a second call, so the first must not alter them.
TEST_F(RenderBorderOutline, LeavesItsRecordsAsTheyWere) {
  trim(0.1, 0.9, 0.05);
  params.sidesOn[2] = false;
  const myParams paramsBefore = params;
  const coords geometryBefore = geometry;
  border();
  EXPECT_EQ(std::memcmp(&params, &paramsBefore, sizeof params), 0);
  EXPECT_EQ(std::memcmp(&geometry, &geometryBefore, sizeof geometry), 0);
}

TEST_F(RenderBorderOutline, FullTrimWindowGivesEightPiecesCornersFirst) {
  trim(0, 1, 0);
  const pathSteps path = border();
  // Under trim the top side comes first, then the four corners, then the other three sides. This
  // differs from the untrimmed order, where each corner follows its side.
  EXPECT_SAME_PATH(path, pathOf([&](cairo_t* cr) {
                     wholeSide(cr, box, 0);
                     for (int k = 0; k < 4; ++k) wholeCorner(cr, box, k);
                     for (int k = 1; k < 4; ++k) wholeSide(cr, box, k);
                   }));
  int moves = 0;
  for (const pathStep& s : path) moves += s.type == CAIRO_PATH_MOVE_TO;
  // Every piece opens with its own move, so the pieces are separate subpaths.
  EXPECT_EQ(moves, 8);
}

TEST_F(RenderBorderOutline, TrimWindowCutsSidesAndCorners) {
  struct windowCase {
    const char* name;
    double start, end;
    std::function<void(cairo_t*)> expected;
  };
  // Index 3 is the bottom right corner and index 2 the right side, so halfRight lies in the middle
  // of that side.
  const double inC1 = table.before[3];
  const double halfRight = table.before[2] + 0.5 * table.fraction[2];
  const windowCase cases[] = {
      {"inside the top side", 0.05, 0.15,
       [&](cairo_t* cr) {
         moveTo(cr, topAt(0.05));
         lineTo(cr, topAt(0.15));
       }},
      {"from the top side to the middle of the right side", 0.2, halfRight,
       [&](cairo_t* cr) {
         moveTo(cr, topAt(0.2));
         lineTo(cr, box.edge[0].end);
         wholeCorner(cr, box, 0);
         moveTo(cr, box.edge[1].start);
         lineTo(cr, {box.edge[1].end.x, box.edge[1].start.y + 0.5 * box.edge[1].length});
       }},
      {"a piece that begins exactly at the end is left out", 0.2, table.before[1],
       [&](cairo_t* cr) {
         moveTo(cr, topAt(0.2));
         lineTo(cr, box.edge[0].end);
       }},
      {"inside the bottom right corner", inC1 + 0.25 * table.fraction[3], inC1 + 0.75 * table.fraction[3],
       [&](cairo_t* cr) {
         // A position within a corner is used directly as the curve parameter: a quarter of the
         // corner's share means t = 0.25. The expected piece is the middle one of the split.
         double k[8];
         calcCubicParameters(box.edge[1].end.x, box.edge[1].end.y, box.corner[1].c1.x, box.corner[1].c1.y,
                             box.corner[1].c2.x, box.corner[1].c2.y, box.corner[1].end.x, box.corner[1].end.y, k);
         const curveCoords middle = splitCubicAtT(k, 0.25, 0.75)[1];
         moveTo(cr, middle.start);
         curveTo(cr, middle.c1, middle.c2, middle.end);
       }},
  };
  for (const windowCase& c : cases) {
    SCOPED_TRACE(c.name);
    trim(c.start, c.end, 0);
    const pathSteps path = border();
    EXPECT_SAME_PATH(path, pathOf(c.expected));
  }

  // The corner piece follows the curve itself: its ends are the curve at 0.25 and 0.75.
  trim(inC1 + 0.25 * table.fraction[3], inC1 + 0.75 * table.fraction[3], 0);
  const pathSteps corner = border();
  ASSERT_EQ(corner.size(), 2u);
  const A_FloatPoint from = cornerAt(box, 1, 0.25), to = cornerAt(box, 1, 0.75);
  // Cairo stores path coordinates in steps of 1/256, so the tolerance allows two steps.
  EXPECT_NEAR(corner[0].points[0].x, from.x, 1.0 / 128);
  EXPECT_NEAR(corner[0].points[0].y, from.y, 1.0 / 128);
  EXPECT_NEAR(corner[1].points[2].x, to.x, 1.0 / 128);
  EXPECT_NEAR(corner[1].points[2].y, to.y, 1.0 / 128);
}

TEST_F(RenderBorderOutline, EmptyWindowAppendsNothing) {
  // Each pair is a position and an offset; the position serves as both start and end. With 0.6 and
  // 0.5 the empty window sits at 1.1, so it has to stay empty after wrapping too.
  for (const auto& window : {std::pair<double, double>{0.4, 0.3}, {0.6, 0.5}, {0, 0}}) {
    trim(window.first, window.first, window.second);
    EXPECT_TRUE(wrappedBorder().empty()) << window.first << " offset " << window.second;
  }
}

TEST_F(RenderBorderOutline, SidesSwitchedOffUnderTrimKeepTheCorners) {
  trim(0, 1, 0);
  for (bool& on : params.sidesOn) on = false;
  EXPECT_SAME_PATH(border(), pathOf([&](cairo_t* cr) {
                     for (int k = 0; k < 4; ++k) wholeCorner(cr, box, k);
                   }));
  params.sidesOn[1] = true;
  // Covers the middle half of the right side and touches no corner, so switching that side off
  // leaves nothing to draw.
  trim(table.before[2] + 0.25 * table.fraction[2], table.before[2] + 0.75 * table.fraction[2], 0);
  const boxEdge& right = box.edge[1];
  EXPECT_SAME_PATH(border(), pathOf([&](cairo_t* cr) {
                     moveTo(cr, {right.start.x, right.start.y + 0.25 * right.length});
                     lineTo(cr, {right.end.x, right.start.y + 0.75 * right.length});
                   }));
  params.sidesOn[1] = false;
  EXPECT_TRUE(border().empty());
}

TEST_F(RenderBorderOutline, WindowPastTheEndWrapsToTheStart) {
  // S 0.9, E 1.1: the end of the left side and the top left corner, then the start of the top.
  trim(0.1, 0.3, 0.8);
  // The left side runs upwards, so y falls as the position grows.
  const double leftFrom = box.edge[3].start.y - (0.9 - table.before[6]) * table.total;
  // The first call draws up to the end of the outline, with the corner ahead of the side; the
  // second adds the top side from 0 to 0.1.
  EXPECT_SAME_PATH(wrappedBorder(), pathOf([&](cairo_t* cr) {
                     wholeCorner(cr, box, 3);
                     moveTo(cr, {box.edge[3].start.x, leftFrom});
                     lineTo(cr, box.edge[3].end);
                     moveTo(cr, box.edge[0].start);
                     lineTo(cr, topAt(0.1));
                   }));
  // After wrapping, the offset is folded into the window: 0.9 to 1.1 becomes 0 to 0.1 with offset
  // 0.
  EXPECT_EQ(params.trimStart, 0.0);
  EXPECT_NEAR(params.trimEnd, 0.1, 1e-12);
  EXPECT_EQ(params.trimOffset, 0.0);

  // S 1.2, E 1.4: the first call appends nothing, the second [0.2, 0.4].
  trim(0.3, 0.5, 0.9);
  EXPECT_TRUE(border().empty());
  const double rightTo = box.edge[1].start.y + (0.4 - table.before[2]) * table.total;
  EXPECT_SAME_PATH(wrappedBorder(), pathOf([&](cairo_t* cr) {
                     moveTo(cr, topAt(0.2));
                     lineTo(cr, box.edge[0].end);
                     wholeCorner(cr, box, 0);
                     moveTo(cr, box.edge[1].start);
                     lineTo(cr, {box.edge[1].end.x, rightTo});
                   }));
  EXPECT_NEAR(params.trimStart, 0.2, 1e-12);
  EXPECT_NEAR(params.trimEnd, 0.4, 1e-12);
  EXPECT_EQ(params.trimOffset, 0.0);
}

// An end of exactly 1, as in 0.5 + 0.5, is still inside the outline. Wrapping there would add a
// needless second pass, so the function returns false and leaves params untouched.
TEST_F(RenderBorderOutline, WindowEndingAtOneDoesNotWrap) {
  for (const auto& window : {std::pair<double, double>{0.5, 0.5}, {1.0, 0.0}, {0.3, 0.0}}) {
    trim(0.2, window.first, window.second);
    const myParams before = params;
    EXPECT_FALSE(wrapTrimWindow(&params)) << window.first << " + " << window.second;
    EXPECT_EQ(std::memcmp(&params, &before, sizeof params), 0);
  }
}

// A corner of no length sits at a single position, here 40 / 120. It is drawn when the window ends
// exactly there, but not when the window starts there. The table still describes the 60 x 30 box,
// so the points are worked out by hand: 2 + 0.1 x 120 = 14.
TEST_F(RenderBorderOutline, ZeroLengthCornerCountsOnlyInsideTheWindow) {
  geometry = boxGeometry(40, 20);
  params = boxParams(0, 2);  // sharp corners, total nominal length 120
  box = calcBoxCoords(geometry, params);
  const double corner = 40.0 / 120.0;  // where the top right corner sits

  trim(0.1, corner, 0);
  EXPECT_SAME_PATH(border(), pathOf([&](cairo_t* cr) {
                     moveTo(cr, {14, 2});
                     lineTo(cr, box.edge[0].end);
                     wholeCorner(cr, box, 0);
                   }));
  trim(0.1, 0.3, 0);
  EXPECT_SAME_PATH(border(), pathOf([&](cairo_t* cr) {
                     moveTo(cr, {14, 2});
                     lineTo(cr, {38, 2});
                   }));
  trim(corner, 0.45, 0);  // the window starts at the corner: it is not inside
  EXPECT_SAME_PATH(border(), pathOf([&](cairo_t* cr) {
                     moveTo(cr, box.edge[1].start);
                     // The right side takes 20 / 120 of the outline, so 0.45 is 0.7 of the way
                     // down it, at y = 16.
                     lineTo(cr, {box.edge[1].end.x, 2 + 20.0 * (0.45 - corner) / (20.0 / 120.0)});
                   }));
}

// The total length is zero here, so there are no fractions to compare with the window.
TEST_F(RenderBorderOutline, BoxWithoutSizeAppendsNothingUnderTrim) {
  geometry = boxGeometry(0, 0);
  trim(0, 1, 0);
  EXPECT_TRUE(border().empty());
}

TEST_F(RenderBorderOutline, PolygonIgnoresSidesAndTrim) {
  geometry.surfaceW = 81;
  geometry.surfaceH = 70;
  geometry.maxSide = 60;
  params.mode = 3;
  params.sides = 6;
  params.roundness = 0.4;
  trim(0.2, 0.3, 0.1);
  for (bool& on : params.sidesOn) on = false;

  // The expected path comes from the same two steps called directly, with sides and trim still set
  // to values that would cut a box.
  std::vector<A_FloatPoint> v;
  std::vector<handleCoords> c;
  calcPolygonHandles(&in_data, geometry, params, v, c);
  const pathSteps polygon = pathOf([&](cairo_t* cr) { drawPolygonPath(cr, params, v, c); });
  const pathSteps path = border();
  EXPECT_SAME_PATH(path, polygon);
  ASSERT_FALSE(path.empty());
  bool closed = false;
  for (const pathStep& s : path) closed = closed || s.type == CAIRO_PATH_CLOSE_PATH;
  EXPECT_TRUE(closed);
}

TEST_F(RenderBorderOutline, StrokedTrimWindowInksOnlyItsStretch) {
  // The caller owns the returned surface and destroys it. Butt caps keep ink from reaching past
  // the ends of the window.
  auto stroke = [&] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 34);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    DrawLinesBorder(&in_data, &params, &geometry, cr);
    cairo_set_line_width(cr, params.strokeWidth);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return surface;
  };
  cairo_surface_t* full = stroke();
  trim(0.05, 0.15, 0);  // x from about 17.9 to 34.6 on the top side
  cairo_surface_t* trimmed = stroke();
  // These columns lie on the top side but outside the trimmed stretch: inked in the full border,
  // empty in the trimmed one.
  for (int x : {12, 45}) EXPECT_EQ(alphaAt(full, x, 1), 255) << x;
  EXPECT_EQ(alphaAt(full, 62, 17), 255);
  EXPECT_EQ(alphaAt(trimmed, 26, 1), 255);
  for (int x : {12, 45}) EXPECT_EQ(alphaAt(trimmed, x, 1), 0) << x;
  EXPECT_EQ(alphaAt(trimmed, 62, 17), 0);
  cairo_surface_destroy(full);
  cairo_surface_destroy(trimmed);
}

}  // namespace
