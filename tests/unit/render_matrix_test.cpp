/*
 * Checks the matrix steps the renderer chains to place its shapes: translate, skew, scale, rotate
 * and concatenate. Points are put into a matrix as a translation, the steps are applied to it, and
 * the result is read back from its bottom row. Rotation also depends on the host, whose maths
 * suite supplies sine and cosine, so the tests watch the recorded trig calls, the acquisitions and
 * the exceptions raised when the suite can't be had.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "matrix.h"
#include "render_outline_kit.h"

namespace {

using matrixStep = std::function<void(PF_FloatMatrix*)>;

// Where p lands after the steps, read the way the renderer reads points.
A_FloatPoint imageOf(A_FloatPoint p, const std::vector<matrixStep>& steps) {
  // Starting from identity and translating by p puts the point in the bottom row. Each step
  // multiplies onto that, so the row ends up holding the moved point.
  PF_FloatMatrix m;
  SetIdentityMatrix(&m);
  TranslateMatrix(&m, p.x, p.y);
  for (const matrixStep& step : steps) step(&m);
  return A_FloatPoint{m.mat[2][0], m.mat[2][1]};
}

// Different values in the first two columns make swapped rows, columns or factors visible.
PF_FloatMatrix sampleMatrix() {
  PF_FloatMatrix m{};
  const double values[3][3] = {{1, 2, 0}, {3, 4, 0}, {5, 6, 1}};
  std::memcpy(m.mat, values, sizeof values);
  return m;
}

// Compares bytes, so a matrix holding not-a-number can equal its copy, which == on the entries
// would deny.
bool sameBits(const PF_FloatMatrix& a, const PF_FloatMatrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class RenderMatrix : public geometryHostTest {};

TEST_F(RenderMatrix, IdentityOverwritesEveryEntry) {
  PF_FloatMatrix m;
  // Fills the matrix with non-zero bytes first, so an entry that was skipped would show.
  std::memset(&m, 0x7f, sizeof m);
  SetIdentityMatrix(&m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.mat[i][j], i == j ? 1.0 : 0.0) << i << "," << j;
}

TEST_F(RenderMatrix, EachStepMovesPointsAsDocumented) {
  struct stepCase {
    const char* name;
    matrixStep step;
    A_FloatPoint in, out;
  };
  const stepCase cases[] = {
      {"translate", [](PF_FloatMatrix* m) { TranslateMatrix(m, 3, -4); }, {1, 2}, {4, -2}},
      {"skew x by y", [](PF_FloatMatrix* m) { SkewMatrix(m, 0.5, 0); }, {0, 2}, {1, 2}},
      {"skew x keeps the x axis", [](PF_FloatMatrix* m) { SkewMatrix(m, 0.5, 0); }, {2, 0}, {2, 0}},
      {"skew y by x", [](PF_FloatMatrix* m) { SkewMatrix(m, 0, 0.25); }, {4, 0}, {4, 1}},
      {"scale one axis", [](PF_FloatMatrix* m) { ScaleMatrix(m, 1.0, 2.0); }, {3, 3}, {3, 6}},
      {"scale to nothing", [](PF_FloatMatrix* m) { ScaleMatrix(m, 0.0, 0.0); }, {3, 3}, {0, 0}},
  };
  for (const stepCase& c : cases) {
    const A_FloatPoint got = imageOf(c.in, {c.step});
    EXPECT_DOUBLE_EQ(got.x, c.out.x) << c.name;
    EXPECT_DOUBLE_EQ(got.y, c.out.y) << c.name;
  }
}

// Moving by 5 and then doubling gives 10; doubling first leaves the origin alone and gives 5. A
// rotation likewise turns only what was moved before it.
TEST_F(RenderMatrix, StepsApplyInCallingOrder) {
  const matrixStep translate = [](PF_FloatMatrix* m) { TranslateMatrix(m, 5, 0); };
  const matrixStep scale = [](PF_FloatMatrix* m) { ScaleMatrix(m, 2, 1); };
  const matrixStep rotate = [this](PF_FloatMatrix* m) { RotateMatrix(m, &in_data, 90, 0, 0); };

  A_FloatPoint p = imageOf({0, 0}, {translate, scale});
  EXPECT_DOUBLE_EQ(p.x, 10);
  p = imageOf({0, 0}, {scale, translate});
  EXPECT_DOUBLE_EQ(p.x, 5);

  p = imageOf({0, 0}, {translate, rotate});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_DOUBLE_EQ(p.y, 5);
  p = imageOf({0, 0}, {rotate, translate});
  EXPECT_DOUBLE_EQ(p.x, 5);
  EXPECT_DOUBLE_EQ(p.y, 0);
}

TEST_F(RenderMatrix, ScaleByOneLeavesTheMatrixUntouched) {
  PF_FloatMatrix m = sampleMatrix();
  m.mat[0][2] = std::numeric_limits<double>::quiet_NaN();  // would spread through any product
  const PF_FloatMatrix before = m;
  EXPECT_EQ(ScaleMatrix(&m, 1.0, 1.0), PF_Err_NONE);
  EXPECT_TRUE(sameBits(m, before));
}

// Source and destination are the same matrix, so writing entries before all products are formed
// would corrupt later ones. The first entry is 1 x 1 + 2 x 3 = 7.
TEST_F(RenderMatrix, ConcatWithItselfLeavesItsSquare) {
  PF_FloatMatrix m = sampleMatrix();
  CCU_ConcatMatrix(&m, &m);
  const double square[3][3] = {{7, 10, 0}, {15, 22, 0}, {28, 40, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.mat[i][j], square[i][j]) << i << "," << j;
}

TEST_F(RenderMatrix, ZeroTurnTouchesNeitherMatrixNorHost) {
  // Negative zero compares equal to zero and has to take the same shortcut.
  for (double zero : {0.0, -0.0}) {
    PF_FloatMatrix m = sampleMatrix();
    const PF_FloatMatrix before = m;
    const long callsBefore = pvh::core().faults.calls();
    EXPECT_EQ(RotateMatrix(&m, &in_data, zero, 3, 4), PF_Err_NONE);
    EXPECT_TRUE(sameBits(m, before)) << zero;
    EXPECT_EQ(pvh::core().faults.calls(), callsBefore) << "a suite was acquired for " << zero;
  }
  EXPECT_TRUE(geometryTrigLog().empty());

  // Not a number is no zero: the turn goes ahead and spreads into the matrix.
  PF_FloatMatrix m;
  SetIdentityMatrix(&m);
  RotateMatrix(&m, &in_data, std::numeric_limits<double>::quiet_NaN(), 0, 0);
  EXPECT_TRUE(std::isnan(m.mat[0][0]));
}

TEST_F(RenderMatrix, QuarterTurnUsesTheHostsSineThenCosine) {
  const A_FloatPoint p = imageOf({1, 0}, {[this](PF_FloatMatrix* m) { RotateMatrix(m, &in_data, 90, 0, 0); }});
  volatile double quarter = 1.5707963267948966;  // the host's cos at run time, not a folded constant
  // The tiny remainder of the cosine is kept, not rounded to zero, and the comparison is exact.
  EXPECT_EQ(p.x, std::cos(quarter));  // about 6.1e-17, not exactly 0
  EXPECT_NE(p.x, 0.0);
  EXPECT_EQ(p.y, 1.0);
  // The log has one letter per call: one sine, then one cosine.
  EXPECT_EQ(std::string(geometryTrigLog().begin(), geometryTrigLog().end()), "sc");
}

TEST_F(RenderMatrix, TurnsClockwiseAboutThePivot) {
  const A_FloatPoint pivot{10, 20};
  struct turnCase {
    double degrees;
    A_FloatPoint in;
  };
  for (const turnCase& c : {turnCase{90, {11, 20}}, turnCase{30, {10, 12}}, turnCase{-45, {13, 24}}}) {
    const A_FloatPoint got =
        imageOf(c.in, {[&](PF_FloatMatrix* m) { RotateMatrix(m, &in_data, c.degrees, pivot.x, pivot.y); }});
    const double rad = c.degrees * M_PI / 180;
    const double dx = c.in.x - pivot.x, dy = c.in.y - pivot.y;
    // The expected point is the offset from the pivot, turned, with the pivot added back. At 90
    // degrees, (11, 20) about (10, 20) has offset (1, 0), which becomes (0, 1).
    EXPECT_NEAR(got.x, pivot.x + dx * std::cos(rad) - dy * std::sin(rad), 1e-12) << c.degrees;
    EXPECT_NEAR(got.y, pivot.y + dx * std::sin(rad) + dy * std::cos(rad), 1e-12) << c.degrees;
  }
  // One unit right of the pivot goes to one unit below it (y grows downward).
  const A_FloatPoint below = imageOf({11, 20}, {[&](PF_FloatMatrix* m) { RotateMatrix(m, &in_data, 90, 10, 20); }});
  EXPECT_NEAR(below.x, 10, 1e-12);
  EXPECT_NEAR(below.y, 21, 1e-12);
}

TEST_F(RenderMatrix, NullBrokerRaisesWhateverTheAngle) {
  in_data.pica_basicP = nullptr;
  // Zero is included because the broker is checked before the shortcut for a zero turn, so even a
  // rotation that would do nothing raises.
  for (double degrees : {0.0, 90.0}) {
    PF_FloatMatrix m = sampleMatrix();
    const PF_FloatMatrix before = m;
    try {
      RotateMatrix(&m, &in_data, degrees, 0, 0);
      ADD_FAILURE() << "no exception at " << degrees;
    } catch (int err) {
      // The error travels as a thrown int, not as the return value, so callers have to catch it.
      EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_TRUE(sameBits(m, before));
  }
}

TEST_F(RenderMatrix, MissingMathsSuiteRaisesAndHoldsNothing) {
  // The broker itself is present here, but acquiring the suite fails.
  refuseAnsiSuite();
  PF_FloatMatrix m = sampleMatrix();
  const PF_FloatMatrix before = m;
  try {
    RotateMatrix(&m, &in_data, 45, 1, 1);
    ADD_FAILURE() << "no exception";
  } catch (int err) {
    EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
  }
  EXPECT_TRUE(sameBits(m, before));
  // An empty ledger means that nothing acquired on the way is still held after the exception.
  EXPECT_TRUE(pvh::core().ledger.empty()) << pvh::core().ledger.describe();
}

}  // namespace
