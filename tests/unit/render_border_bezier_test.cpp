/*
 * Checks the arithmetic that cuts a cubic curve into pieces. A fixture evaluates the curve by
 * repeated interpolation, and its coefficients go through calcCubicParameters into splitCubicAtT,
 * whose pieces are then evaluated the same way and compared with the original. Since the reference
 * avoids the power form, a mistake in the coefficients can't cancel itself out. A last test covers
 * the clamp for fractions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bezierSplit.h"

namespace {

struct bezierFixture {
  A_FloatPoint p[4] = {{1, 2}, {4, 9}, {11, -3}, {14, 6}};

  // The curve at t by repeated interpolation, independent of the power form.
  A_FloatPoint at(double t) const {
    // Works on a copy, as each round overwrites the points in place. At t = 0.5 the x values 1, 4,
    // 11, 14 become 2.5, 7.5, 12.5, then 5, 10, then 7.5.
    A_FloatPoint q[4] = {p[0], p[1], p[2], p[3]};
    for (int n = 3; n > 0; --n)
      for (int i = 0; i < n; ++i) q[i] = {q[i].x + (q[i + 1].x - q[i].x) * t, q[i].y + (q[i + 1].y - q[i].y) * t};
    return q[0];
  }

  // Needs room for eight values: x and y alternate, from the cubic term down to the constant.
  void coefficients(double* out) const {
    calcCubicParameters(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, out);
  }
};

// Evaluates one returned piece over its own range of 0 to 1.
A_FloatPoint pieceAt(const curveCoords& c, double s) {
  bezierFixture f;
  f.p[0] = c.start;
  f.p[1] = c.c1;
  f.p[2] = c.c2;
  f.p[3] = c.end;
  return f.at(s);
}

TEST(RenderBorderBezier, PowerFormMatchesTheControlPoints) {
  const bezierFixture f;
  double k[8];
  f.coefficients(k);
  EXPECT_EQ(k[6], 1);  // d is the start point
  EXPECT_EQ(k[7], 2);
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    const A_FloatPoint want = f.at(t);
    EXPECT_NEAR(k[0] * t * t * t + k[2] * t * t + k[4] * t + k[6], want.x, 1e-12) << t;
    EXPECT_NEAR(k[1] * t * t * t + k[3] * t * t + k[5] * t + k[7], want.y, 1e-12) << t;
  }
}

TEST(RenderBorderBezier, ThreePiecesMeetAndRetraceTheCurve) {
  const bezierFixture f;
  double k[8];
  f.coefficients(k);
  // Includes windows of no width and windows touching the ends, where one or two pieces shrink to
  // a point.
  const std::pair<double, double> windows[] = {{0.3, 0.7}, {0.0, 1.0}, {0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {0.1, 0.95}};
  for (const auto& [t0, t1] : windows) {
    SCOPED_TRACE(testing::Message() << "[" << t0 << ", " << t1 << "]");
    const std::vector<curveCoords> pieces = splitCubicAtT(k, t0, t1);
    ASSERT_EQ(pieces.size(), 3u);
    const double bounds[4] = {0, t0, t1, 1};
    for (int i = 0; i < 3; ++i) {
      for (double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const A_FloatPoint got = pieceAt(pieces[i], s);
        // Maps the piece's own parameter back to the whole curve: in window [0.3, 0.7], the middle
        // piece at 0.25 is the curve at 0.4.
        const A_FloatPoint want = f.at(bounds[i] + s * (bounds[i + 1] - bounds[i]));
        EXPECT_NEAR(got.x, want.x, 1e-9) << "piece " << i << " at " << s;
        EXPECT_NEAR(got.y, want.y, 1e-9) << "piece " << i << " at " << s;
      }
    }
    EXPECT_NEAR(pieces[0].end.x, pieces[1].start.x, 1e-12);
    EXPECT_NEAR(pieces[0].end.y, pieces[1].start.y, 1e-12);
    EXPECT_NEAR(pieces[1].end.x, pieces[2].start.x, 1e-12);
    EXPECT_NEAR(pieces[1].end.y, pieces[2].start.y, 1e-12);
  }
}

TEST(RenderBorderBezier, EqualParametersGiveAPointPiece) {
  const bezierFixture f;
  double k[8];
  f.coefficients(k);
  const curveCoords middle = splitCubicAtT(k, 0.4, 0.4)[1];
  const A_FloatPoint at = f.at(0.4);
  for (const A_FloatPoint& q : {middle.start, middle.c1, middle.c2, middle.end}) {
    EXPECT_NEAR(q.x, at.x, 1e-12);
    EXPECT_NEAR(q.y, at.y, 1e-12);
  }
}

TEST(RenderBorderBezier, ClampKeepsFractionsInsideTheUnitInterval) {
  const double inf = std::numeric_limits<double>::infinity();
  // Not a number and positive infinity both end up at 1, negative infinity at 0.
  const std::pair<double, double> cases[] = {{std::nan(""), 1}, {inf, 1}, {-inf, 0}, {-0.5, 0}, {0, 0},
                                             {0.25, 0.25},      {1, 1},   {1.5, 1}};
  for (const auto& [in, want] : cases) EXPECT_EQ(clampFloat(in), want) << in;
}

}  // namespace
