/*
 * Computes a pass's outline as points and appends it to a cairo path, either as a rounded box or
 * as a regular polygon; stroking and filling are left to the caller. Each shape has a calculating
 * function whose result its drawing function consumes, so the calculation must come first. The box
 * starts at half the stroke width from the surface's corner, while the polygon is centred on the
 * surface and needs surfaceW and surfaceH set. Both outlines run clockwise from the top.
 */
#include "outlines.h"

#include <cmath>

#include "matrix.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHandleFactor = 0.572;  // a little fuller than a circular arc's 0.5523

A_FloatPoint point(double x, double y) { return A_FloatPoint{x, y}; }

A_FloatPoint offset(A_FloatPoint p, double by) { return A_FloatPoint{p.x + by, p.y + by}; }

// Where p lands when turned by degrees about pivot, built in the given work matrix.
A_FloatPoint turned(PF_InData* in_data, PF_FloatMatrix& work, A_FloatPoint p, double degrees, A_FloatPoint pivot) {
  SetIdentityMatrix(&work);
  TranslateMatrix(&work, p.x, p.y);
  RotateMatrix(&work, in_data, degrees, pivot.x, pivot.y);
  return point(work.mat[2][0], work.mat[2][1]);
}

}  // namespace

boxCoords calcBoxCoords(const coords& geometry, const myParams& params) {
  const double w = geometry.w, h = geometry.h, hs = params.halfStrokeWidth;
  const double factor[4] = {params.cornerTR, params.cornerBR, params.cornerBL, params.cornerTL};
  boxCoords box{};
  double r[4], k[4];
  for (int i = 0; i < 4; ++i) {
    // The factor is relative to half the shorter side, so two neighbouring corners at factor 1
    // just meet. A 100 by 60 box with factor 0.5 gets radius 15.
    r[i] = factor[i] * (geometry.minSide * 0.5);
    k[i] = r[i] * kHandleFactor;
    box.corner[i].radius = r[i];
    box.corner[i].handle = k[i];
    // Length of a true quarter circle, about 23.56 for radius 15, not of the slightly fuller curve
    // that is drawn.
    box.corner[i].arcLength = (r[i] * 0.5) * kPi;
  }
  const double rTR = r[0], rBR = r[1], rBL = r[2], rTL = r[3];
  const double hTR = k[0], hBR = k[1], hBL = k[2], hTL = k[3];

  // Each edge ends where the corner of the same index begins, and that corner ends where the next
  // edge starts. drawBoxPath relies on this chain.
  box.edge[0] = {point(rTL, 0), point(w - rTR, 0), w - (rTL + rTR)};
  box.edge[1] = {point(w, rTR), point(w, h - rBR), h - (rTR + rBR)};
  box.edge[2] = {point(w - rBR, h), point(rBL, h), w - (rBR + rBL)};
  box.edge[3] = {point(0, h - rBL), point(0, rTL), h - (rTL + rBL)};

  // Control points lie a handle's length from the tangent points towards the square corner: with w
  // 100 and radius 15 the handle is 8.58, so c1.x is 93.58 and c2.y is 6.42.
  box.corner[0].c1 = point(w - rTR + hTR, 0);
  box.corner[0].c2 = point(w, rTR - hTR);
  box.corner[0].end = point(w, rTR);
  box.corner[1].c1 = point(w, h - rBR + hBR);
  box.corner[1].c2 = point(w - rBR + hBR, h);
  box.corner[1].end = point(w - rBR, h);
  box.corner[2].c1 = point(rBL - hBL, h);
  box.corner[2].c2 = point(0, h - rBL + hBL);
  box.corner[2].end = point(0, h - rBL);
  box.corner[3].c1 = point(0, rTL - hTL);
  box.corner[3].c2 = point(rTL - hTL, 0);
  box.corner[3].end = point(rTL, 0);

  // The shift leaves room at the left and top for the outer half of a stroke centred on the
  // outline.
  for (int i = 0; i < 4; ++i) {
    box.edge[i].start = offset(box.edge[i].start, hs);
    box.edge[i].end = offset(box.edge[i].end, hs);
    box.corner[i].c1 = offset(box.corner[i].c1, hs);
    box.corner[i].c2 = offset(box.corner[i].c2, hs);
    box.corner[i].end = offset(box.corner[i].end, hs);
  }
  return box;
}

void drawBoxPath(cairo_t* cr, const boxCoords& box, boxPathForm form) {
  cairo_move_to(cr, box.edge[0].start.x, box.edge[0].start.y);
  for (int i = 0; i < 4; ++i) {
    const boxCorner& c = box.corner[i];
    cairo_line_to(cr, box.edge[i].end.x, box.edge[i].end.y);
    cairo_curve_to(cr, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.end.x, c.end.y);
  }
  // The open form also ends on its starting point, but a stroke then gets caps there instead of a
  // join.
  if (form == boxPathClosed) cairo_close_path(cr);
}

void calcPolygonHandles(PF_InData* in_data, const coords& geometry, const myParams& params,
                        std::vector<A_FloatPoint>& vertices, std::vector<handleCoords>& corners) {
  const int n = params.sides;
  if (n < 3) {  // the parameter's range starts at 3; nothing sensible to build below it
    vertices.clear();
    corners.clear();
    return;
  }
  const A_FloatPoint centre = point(geometry.surfaceW * 0.5, geometry.surfaceH * 0.5);
  const double radius = geometry.maxSide * 0.5;
  const double step = 360.0 / n;
  vertices.assign(static_cast<size_t>(n), A_FloatPoint{});
  corners.assign(static_cast<size_t>(n), handleCoords{});
  std::vector<PF_FloatMatrix> work(static_cast<size_t>(n));

  double theta = 0.0;
  for (int i = 0; i < n; ++i) {
    vertices[i] = turned(in_data, work[i], point(centre.x, centre.y - radius), theta, centre);
    theta += step;
  }

  // The polygon is regular, so its first side stands for all of them.
  const double dx = vertices[0].x - vertices[1].x, dy = vertices[0].y - vertices[1].y;
  const double halfSide = std::sqrt(dx * dx + dy * dy) / 2.0;
  // Half the interior angle: for six sides, 120 / 2 = 60 degrees.
  const double halfAngle = ((n * 180.0 - 360.0) / n) * 0.5;
  // At roundness 1 the curves of neighbouring corners meet at the middle of each side.
  const double d = params.roundness * halfSide;

  // A point straight above a vertex, turned by beta, lies towards the centre. Adding halfAngle
  // swings it onto the side to the previous vertex and subtracting it onto the side to the next
  // one, so each curve runs clockwise.
  double beta = 180.0;
  for (int i = 0; i < n; ++i) {
    const A_FloatPoint v = vertices[i];
    const A_FloatPoint tangent = point(v.x, v.y - d);
    const A_FloatPoint control = point(v.x, v.y - 0.45 * d);
    corners[i].start = turned(in_data, work[i], tangent, beta + halfAngle, v);
    corners[i].c1 = turned(in_data, work[i], control, beta + halfAngle, v);
    corners[i].c2 = turned(in_data, work[i], control, beta - halfAngle, v);
    corners[i].end = turned(in_data, work[i], tangent, beta - halfAngle, v);
    beta += step;
  }
}

void drawPolygonPath(cairo_t* cr, const myParams& params, const std::vector<A_FloatPoint>& vertices,
                     const std::vector<handleCoords>& corners) {
  const size_t n = vertices.size();
  if (n == 0) return;
  // At near-zero roundness the handles collapse onto the vertices, so plain straight sides are
  // drawn.
  if (params.roundness > 0.001) {
    cairo_move_to(cr, corners[0].start.x, corners[0].start.y);
    for (size_t i = 0; i < n; ++i) {
      const handleCoords& c = corners[i];
      // The wrap to corner 0 draws the last side back to the starting point.
      const handleCoords& next = corners[(i + 1) % n];
      cairo_curve_to(cr, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.end.x, c.end.y);
      cairo_line_to(cr, next.start.x, next.start.y);
    }
  } else {
    cairo_move_to(cr, vertices[0].x, vertices[0].y);
    for (size_t i = 1; i < n; ++i) cairo_line_to(cr, vertices[i].x, vertices[i].y);
  }
  cairo_close_path(cr);
}
