/*
 * Builds affine transforms as 3x3 matrices in which a point is a row and the translation sits in
 * the third row. Each operation forms one step matrix and hands it to CCU_ConcatMatrix, which
 * multiplies it onto the right of the caller's matrix, so the order of calls is the order in which
 * a point meets the steps. The matrix must already hold a transform, such as the identity.
 */
#include "matrix.h"

#include "AEGP_SuiteHandler.h"

namespace {

PF_FloatMatrix makeMatrix(double a00, double a01, double a10, double a11, double a20, double a21) {
  PF_FloatMatrix m{};
  m.mat[0][0] = a00;
  m.mat[0][1] = a01;
  m.mat[1][0] = a10;
  m.mat[1][1] = a11;
  m.mat[2][0] = a20;
  m.mat[2][1] = a21;
  m.mat[2][2] = 1.0;
  return m;
}

}  // namespace

void SetIdentityMatrix(PF_FloatMatrix* m) { *m = makeMatrix(1.0, 0.0, 0.0, 1.0, 0.0, 0.0); }

void CCU_ConcatMatrix(const PF_FloatMatrix* src, PF_FloatMatrix* dst) {
  // The product needs a temporary because each row of dst is read again for every column.
  PF_FloatMatrix tmp;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      tmp.mat[i][j] = dst->mat[i][0] * src->mat[0][j] + dst->mat[i][1] * src->mat[1][j] + dst->mat[i][2] * src->mat[2][j];
    }
  }
  *dst = tmp;
}

PF_Err TranslateMatrix(PF_FloatMatrix* m, double tx, double ty) {
  const PF_FloatMatrix step = makeMatrix(1.0, 0.0, 0.0, 1.0, tx, ty);
  CCU_ConcatMatrix(&step, m);
  return PF_Err_NONE;
}

PF_Err SkewMatrix(PF_FloatMatrix* m, double kx, double ky) {
  const PF_FloatMatrix step = makeMatrix(1.0, ky, kx, 1.0, 0.0, 0.0);
  CCU_ConcatMatrix(&step, m);
  return PF_Err_NONE;
}

PF_Err ScaleMatrix(PF_FloatMatrix* m, double sx, double sy) {
  if (sx == 1.0 && sy == 1.0) return PF_Err_NONE;
  const PF_FloatMatrix step = makeMatrix(sx, 0.0, 0.0, sy, 0.0, 0.0);
  CCU_ConcatMatrix(&step, m);
  return PF_Err_NONE;
}

PF_Err RotateMatrix(PF_FloatMatrix* m, PF_InData* in_data, double degrees, double cx, double cy) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  if (degrees == 0.0) return PF_Err_NONE;
  const PF_ANSICallbacksSuite1* ansi = suites.ANSICallbacksSuite1();
  const double rad = degrees * 0.017453292519943295;
  const double s = ansi->sin(rad);
  const double c = ansi->cos(rad);
  // The last two terms keep (cx, cy) fixed: 90 degrees about (10, 0) gives the translation (10,
  // -10).
  const PF_FloatMatrix step = makeMatrix(c, s, -s, c, s * cy + (1.0 - c) * cx, (1.0 - c) * cy - s * cx);
  CCU_ConcatMatrix(&step, m);
  return PF_Err_NONE;
}
