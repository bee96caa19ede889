/*
 * Turns a cubic Bezier into polynomial form and cuts it at two parameters. calcCubicParameters()
 * makes the eight coefficients that splitCubicAtT() needs, and each piece comes back as ordinary
 * control points.
 */
#include "bezierSplit.h"

#include <cmath>

void calcCubicParameters(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                         double* out) {
  const double cx = 3.0 * (x1 - x0), cy = 3.0 * (y1 - y0);
  const double bx = 3.0 * (x2 - x1) - cx, by = 3.0 * (y2 - y1) - cy;
  const double ax = ((x3 - x0) - cx) - bx, ay = ((y3 - y0) - cy) - by;
  const double values[8] = {ax, ay, bx, by, cx, cy, x0, y0};
  for (int i = 0; i < 8; ++i) out[i] = values[i];
}

namespace {

// The cubic over [u, v] re-expressed from its power form and turned back into control points.
curveCoords pieceBetween(const double* k, double u, double v) {
  // Substitutes t = u + d * s, so s from 0 to 1 covers the piece. For x values 0, 1, 2, 3 cut over
  // [0.5, 1], q0x and cx are both 1.5, giving 1.5, 2, 2.5, 3.
  const double d = v - u;
  curveCoords piece{};
  const double q0x = k[0] * u * u * u + k[2] * u * u + k[4] * u + k[6];
  const double q0y = k[1] * u * u * u + k[3] * u * u + k[5] * u + k[7];
  const double cx = d * (3.0 * k[0] * u * u + 2.0 * k[2] * u + k[4]);
  const double cy = d * (3.0 * k[1] * u * u + 2.0 * k[3] * u + k[5]);
  const double bx = d * d * (3.0 * k[0] * u + k[2]);
  const double by = d * d * (3.0 * k[1] * u + k[3]);
  const double ax = d * d * d * k[0];
  const double ay = d * d * d * k[1];
  piece.start = {q0x, q0y};
  piece.c1 = {q0x + cx / 3.0, q0y + cy / 3.0};
  piece.c2 = {piece.c1.x + (bx + cx) / 3.0, piece.c1.y + (by + cy) / 3.0};
  piece.end = {q0x + cx + bx + ax, q0y + cy + by + ay};
  return piece;
}

}  // namespace

std::vector<curveCoords> splitCubicAtT(const double* coeffs, double t0, double t1) {
  const double bounds[4] = {0.0, t0, t1, 1.0};
  std::vector<curveCoords> pieces;
  pieces.reserve(3);
  // There are three pieces even when a cut falls on 0 or 1; such a piece shrinks to a point, so
  // index 1 is the middle one regardless.
  for (int i = 0; i < 3; ++i) pieces.push_back(pieceBetween(coeffs, bounds[i], bounds[i + 1]));
  return pieces;
}

double clampFloat(double x) {
  if (std::isnan(x)) return 1.0;
  const double upper = x < 1.0 ? x : 1.0;
  return upper > 0.0 ? upper : 0.0;
}
