// 3x3 plane transforms in the row-vector convention; every operation appends its step after
// the steps already in the matrix.
#pragma once
#include "AE_Effect.h"

void SetIdentityMatrix(PF_FloatMatrix* m);
PF_Err TranslateMatrix(PF_FloatMatrix* m, double tx, double ty);
void CCU_ConcatMatrix(const PF_FloatMatrix* src, PF_FloatMatrix* dst);
PF_Err SkewMatrix(PF_FloatMatrix* m, double kx, double ky);
PF_Err ScaleMatrix(PF_FloatMatrix* m, double sx, double sy);
// Turns clockwise on the y-down raster, about (cx, cy); sine and cosine come from the host.
PF_Err RotateMatrix(PF_FloatMatrix* m, PF_InData* in_data, double degrees, double cx, double cy);
