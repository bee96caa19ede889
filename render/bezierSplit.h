// Cutting a cubic Bezier between two curve parameters.
#pragma once
#include <vector>

#include "AE_Types.h"

struct curveCoords {
  A_FloatPoint start;
  A_FloatPoint c1;
  A_FloatPoint c2;
  A_FloatPoint end;
};

// Power form of the cubic P0..P3 into out[8]: a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y with
// P(t) = a t^3 + b t^2 + c t + d.
void calcCubicParameters(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                         double* out);

// The pieces of the power-form cubic over [0, t0], [t0, t1] and [t1, 1].
std::vector<curveCoords> splitCubicAtT(const double* coeffs, double t0, double t1);

// min(x, 1), then max(that, 0); not a number gives 1.
double clampFloat(double x);
