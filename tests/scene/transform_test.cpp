/*
 * Checks how layer transforms are built and taken apart again. pvh::layerToWorld is compared with
 * points moved by hand through each parent in turn, and pvh::decompose with matrices put together
 * from known parts. Matrices use row vectors, so a point stands on the left and the first step
 * applied is the leftmost factor. Angles are degrees in the scene JSON and radians in the matrix
 * parts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene_helpers.h"
#include "transform.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The host's layer step written out by hand: scale about the anchor, turn clockwise, move.
A_FloatPoint byHand(A_FloatPoint p, double ax, double ay, double sx, double sy, double deg, double px, double py) {
  // The anchor is subtracted before scaling, so it stays fixed and ends up exactly at the
  // position. Scale is in percent.
  const double x = (p.x - ax) * sx / 100, y = (p.y - ay) * sy / 100;
  const double r = deg * kPi / 180;
  // With y pointing down this turns clockwise: (1, 0) at 90 degrees becomes (0, 1).
  return {x * std::cos(r) - y * std::sin(r) + px, x * std::sin(r) + y * std::cos(r) + py};
}

TEST(LayerTransform, ChainsParentsAtTheirOwnKeyedValues) {
  pvh::Scene scene = scenetest::sceneFrom(R"({"composition": {}, "layers": [
      {"name": "Child", "type": "null", "anchor": [10, 0], "position": [100, 50], "rotation": 90,
       "scale": [200, 50], "parent": "Rig"},
      {"name": "Rig", "type": "null", "position": {"keys": [[0, [500, 300]], [2, [700, 300]]]},
       "rotation": {"keys": [[0, 0], [2, 90]]}, "scale": [100, -100], "parent": "Root", "in_point": 0.5},
      {"name": "Root", "type": "null", "position": [3, 4]}]})");
  const pvh::Layer& child = *scene.find("Child");
  // Rig starts at 0.5, so 1.5 - 0.5 = 1.0 is halfway between its keys at 0 and 2.
  const double t = 1.5;  // Rig's own time 1.0: position x 600, rotation 45
  const A_Matrix4 m = pvh::layerToWorld(child, t);
  for (A_FloatPoint p : {A_FloatPoint{0, 0}, A_FloatPoint{10, 0}, A_FloatPoint{-7, 33}}) {
    // The steps run from the child outwards, and swapping them would change the result. For its
    // anchor (10, 0), Child gives (100, 50), Rig mirrors y and turns it to about (706.07, 335.36),
    // and Root moves that to (709.07, 339.36).
    A_FloatPoint q = byHand(p, 10, 0, 200, 50, 90, 100, 50);
    q = byHand(q, 0, 0, 100, -100, 45, 600, 300);
    q = byHand(q, 0, 0, 100, 100, 0, 3, 4);
    const A_FloatPoint got = pvh::apply(m, p);
    EXPECT_NEAR(got.x, q.x, 1e-9);
    EXPECT_NEAR(got.y, q.y, 1e-9);
  }
  // Row-vector convention: the translation sits in the last row.
  const A_FloatPoint origin = pvh::apply(m, {0, 0});
  // The image of the origin is the translation itself, as the other rows are multiplied by zero.
  EXPECT_DOUBLE_EQ(m.mat[3][0], origin.x);
  EXPECT_DOUBLE_EQ(m.mat[3][1], origin.y);
  EXPECT_DOUBLE_EQ(m.mat[2][2], 1);
  EXPECT_DOUBLE_EQ(m.mat[3][3], 1);
}

TEST(LayerTransform, ClockwiseOnScreen) {
  pvh::Scene scene = scenetest::sceneFrom(R"({"composition": {}, "layers": [
      {"name": "L", "type": "null", "position": [0, 0], "rotation": 90}]})");
  const A_FloatPoint p = pvh::apply(pvh::layerToWorld(*scene.find("L"), 0), {1, 0});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);  // x axis turns downward
}

// M = S(scale) · H(shear) · R(rotation) · T(position), row vectors.
A_Matrix4 compose(double sx, double sy, double shear, double radians, double px, double py) {
  // Starting from identity leaves z and the last column untouched; only the 2D block and the
  // translation are filled in.
  A_Matrix4 m = pvh::identityMatrix4();
  const double c = std::cos(radians), s = std::sin(radians);
  // rows of S·H: (sx, 0) and (sy·shear, sy); times R rows (c, s), (−s, c)
  m.mat[0][0] = sx * c;
  m.mat[0][1] = sx * s;
  // The second row is sy times the sum of shear × (c, s) and (-s, c), so the y scale also
  // multiplies the shear.
  m.mat[1][0] = sy * shear * c - sy * s;
  m.mat[1][1] = sy * shear * s + sy * c;
  m.mat[3][0] = px;
  m.mat[3][1] = py;
  return m;
}

// For a round trip, sx has to be positive and the angle within half a turn either way. A negative
// sx has an equal form with sy negated, which the test for mirrored x covers.
struct Parts {
  double sx, sy, shear, radians;
};

class Decompose : public ::testing::TestWithParam<Parts> {};

TEST_P(Decompose, RecoversWhatComposedTheMatrix) {
  const Parts in = GetParam();
  const A_Matrix4 m = compose(in.sx, in.sy, in.shear, in.radians, 12.5, -40);
  A_FloatPoint3 pos, scale, shear, rot;
  pvh::decompose(m, &pos, &scale, &shear, &rot);
  EXPECT_DOUBLE_EQ(pos.x, 12.5);
  EXPECT_DOUBLE_EQ(pos.y, -40);
  EXPECT_NEAR(scale.x, in.sx, 1e-12);
  EXPECT_NEAR(scale.y, in.sy, 1e-12);
  EXPECT_NEAR(shear.x, in.shear, 1e-12);
  EXPECT_NEAR(rot.z, in.radians, 1e-12);
  EXPECT_EQ(rot.x, 0);
  EXPECT_EQ(rot.y, 0);
  EXPECT_EQ(scale.z, 1);
}

// The table includes a mirrored y, a very small x scale, and angles near both ends of the range.
INSTANTIATE_TEST_SUITE_P(Table, Decompose,
                         ::testing::Values(Parts{1, 1, 0, 0}, Parts{2, 0.5, 0, kPi / 2}, Parts{1.5, 1.5, 0, -2.5},
                                           Parts{1, 1, 0.25, 0.3}, Parts{3, -2, 0, 1.0},  // mirrored
                                           Parts{0.001, 4, -0.5, 3.0}));

TEST(Decompose, MirroredXReadsAsATurnWithMirroredY) {
  // scale (−100 %, 100 %) at 30 degrees: x stays positive, the mirror goes to y, the turn
  // gains 180 degrees, and the parts still rebuild the same matrix.
  pvh::Scene scene = scenetest::sceneFrom(R"({"composition": {}, "layers": [
      {"name": "L", "type": "null", "position": [5, 6], "rotation": 30, "scale": [-100, 100]}]})");
  const A_Matrix4 m = pvh::layerToWorld(*scene.find("L"), 0);
  A_FloatPoint3 pos, scale, shear, rot;
  pvh::decompose(m, &pos, &scale, &shear, &rot);
  EXPECT_NEAR(scale.x, 1, 1e-12);
  EXPECT_NEAR(scale.y, -1, 1e-12);
  // The first row is (-cos 30°, -sin 30°), which points to -150 degrees, the same as 30 - 180.
  // With the turn changed by half a circle, the second row needs a y scale of -1 to stay as it
  // was.
  EXPECT_NEAR(rot.z, (30.0 - 180.0) * kPi / 180, 1e-12);
  // Other parts could describe the same matrix, so the real proof is that these rebuild it.
  const A_Matrix4 back = compose(scale.x, scale.y, shear.x, rot.z, pos.x, pos.y);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(back.mat[i][j], m.mat[i][j], 1e-12) << i << "," << j;
}

TEST(Decompose, SingularMatricesGiveFiniteParts) {
  A_FloatPoint3 pos, scale, shear, rot;
  // With both scales zero the 2D block is all zeros, so the turn of 1 radian is lost and must be
  // reported as 0.
  pvh::decompose(compose(0, 0, 0, 1, 1, 2), &pos, &scale, &shear, &rot);
  EXPECT_EQ(scale.x, 0);
  EXPECT_EQ(scale.y, 0);
  EXPECT_EQ(rot.z, 0);
  // Only the second row, about (-1.288, 1.530), still carries the turn; its length is the y scale
  // of 2.
  pvh::decompose(compose(0, 2, 0, 0.7, 1, 2), &pos, &scale, &shear, &rot);  // x scale 0 keeps the turn
  EXPECT_EQ(scale.x, 0);
  EXPECT_NEAR(scale.y, 2, 1e-12);
  EXPECT_NEAR(rot.z, 0.7, 1e-12);
}

}  // namespace
