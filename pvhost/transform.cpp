/*
 * Builds the 2D matrix that places a layer at a given composition time, and takes such a matrix
 * apart again. Each transform step becomes its own 4x4 matrix, and multiply() chains them in the
 * order they reach a point; layerToWorld() carries the result on up the parent chain. Points are
 * rows on the left of the matrix, so translation sits in row 3, which applyLinear() leaves out.
 */
#include "transform.h"

#include <cmath>

#include "scene.h"

namespace pvh {
namespace {

constexpr double kPi = 3.14159265358979323846;

A_Matrix4 translation(double x, double y) {
  A_Matrix4 m = identityMatrix4();
  m.mat[3][0] = x;
  m.mat[3][1] = y;
  return m;
}

A_Matrix4 scaling(double sx, double sy) {
  A_Matrix4 m = identityMatrix4();
  m.mat[0][0] = sx;
  m.mat[1][1] = sy;
  return m;
}

// Clockwise on screen (y down): (1, 0) turns toward (0, 1).
A_Matrix4 rotation(double degrees) {
  const double r = degrees * kPi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  A_Matrix4 m = identityMatrix4();
  m.mat[0][0] = c;
  m.mat[0][1] = s;
  m.mat[1][0] = -s;
  m.mat[1][1] = c;
  return m;
}

}  // namespace

A_Matrix4 identityMatrix4() {
  A_Matrix4 m{};
  for (int i = 0; i < 4; ++i) m.mat[i][i] = 1;
  return m;
}

// A point sent through the result meets first before then, so swapping the arguments changes the
// outcome.
A_Matrix4 multiply(const A_Matrix4& first, const A_Matrix4& then) {
  A_Matrix4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += first.mat[i][k] * then.mat[k][j];
      r.mat[i][j] = sum;
    }
  return r;
}

// Keys run in the layer's own time (seconds since its in-point), as the host keeps them.
A_Matrix4 layerOwnMatrix(const Layer& layer, double compSeconds) {
  const double t = layer.layerSeconds(compSeconds);
  const auto anchor = layer.anchor.valueAt(t);
  const auto position = layer.position.valueAt(t);
  const auto scale = layer.scale.valueAt(t);
  const double turn = layer.rotation.valueAt(t);
  // The anchor goes to the origin first, so scale and rotation pivot on it, and it lands on
  // position. With anchor (50, 50), scale 200, no rotation and position (100, 100), the point (60,
  // 50) becomes (10, 0), (20, 0) and then (120, 100).
  A_Matrix4 m = translation(-anchor[0], -anchor[1]);
  m = multiply(m, scaling(scale[0] / 100.0, scale[1] / 100.0));
  m = multiply(m, rotation(turn));
  return multiply(m, translation(position[0], position[1]));
}

A_Matrix4 layerToWorld(const Layer& layer, double compSeconds) {
  A_Matrix4 m = layerOwnMatrix(layer, compSeconds);
  int depth = 0;
  // Each parent is given composition time and converts it to its own layer time. The depth limit
  // ends the walk even if the chain loops.
  for (const Layer* p = layer.parent; p && depth < 1000; p = p->parent, ++depth)
    m = multiply(m, layerOwnMatrix(*p, compSeconds));
  return m;
}

A_FloatPoint apply(const A_Matrix4& m, A_FloatPoint p) {
  return {p.x * m.mat[0][0] + p.y * m.mat[1][0] + m.mat[3][0], p.x * m.mat[0][1] + p.y * m.mat[1][1] + m.mat[3][1]};
}

A_FloatPoint applyLinear(const A_Matrix4& m, A_FloatPoint v) {
  return {v.x * m.mat[0][0] + v.y * m.mat[1][0], v.x * m.mat[0][1] + v.y * m.mat[1][1]};
}

void decompose(const A_Matrix4& m, A_FloatPoint3* position, A_FloatPoint3* scale, A_FloatPoint3* shear,
               A_FloatPoint3* rotationOut) {
  const double ax = m.mat[0][0], ay = m.mat[0][1];  // image of the x axis
  const double bx = m.mat[1][0], by = m.mat[1][1];  // image of the y axis
  const double det = ax * by - ay * bx;
  double sx = std::hypot(ax, ay), sy = 0, h = 0, turn = 0;
  if (sx > 0) {
    turn = std::atan2(ay, ax);
    const double ux = ax / sx, uy = ay / sx;
    const double k = bx * ux + by * uy;  // the y axis' share along the x axis
    const double rx = bx - k * ux, ry = by - k * uy;
    sy = std::hypot(rx, ry);
    // hypot() loses the sign, so a mirrored matrix gets it back on the y scale. Rows (2, 0) and
    // (1, -1) give det -2, sx 2, k 1, sy -1 and shear -1.
    if (det < 0) sy = -sy;
    h = sy != 0 ? k / sy : 0;
  } else if (std::hypot(bx, by) > 0) {
    sy = std::hypot(bx, by);
    // With the x axis collapsed, the turn is read from the y axis, which a rotation sends to
    // (-sin, cos).
    turn = std::atan2(-bx, by);
  }
  *position = {m.mat[3][0], m.mat[3][1], m.mat[3][2]};
  *scale = {sx, sy, m.mat[2][2]};
  *shear = {h, 0, 0};
  *rotationOut = {0, 0, turn};
}

}  // namespace pvh
