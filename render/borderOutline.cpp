/*
 * Adds the border outline, whole or trimmed, to the current cairo path and leaves the stroking to
 * the caller. For a trimmed box, the outline is split into eight pieces with their shares of the
 * total length, the trim window is mapped onto each piece, and just the covered parts are added.
 * Polygons go to the shared polygon path code instead. wrapTrimWindow() prepares the second call
 * that a window running past the end needs.
 */
#include "borderOutline.h"

#include <algorithm>
#include <vector>

#include "bezierSplit.h"
#include "outlines.h"

namespace {

// One of the eight pieces of the box outline with its share of the nominal length.
struct trimPiece {
  // Share of the whole outline taken by this piece, from 0 to 1.
  double fraction;
  // Sum of the shares of the pieces ahead of it, which is where this piece starts.
  double before;
};

// Pieces in path order: E0, C0, E1, C1, E2, C2, E3, C3.
void trimTable(const boxCoords& box, trimPiece pieces[8]) {
  double lengths[8];
  for (int k = 0; k < 4; ++k) {
    lengths[2 * k] = box.edge[k].length;
    lengths[2 * k + 1] = box.corner[k].arcLength;
  }
  double total = 0.0;
  for (double l : lengths) total += l;
  double end = 0.0;
  for (int i = 0; i < 8; ++i) {
    pieces[i].before = end;
    pieces[i].fraction = lengths[i] / total;
    end += pieces[i].fraction;
  }
}

// The trimmed part of one piece, as fractions of that piece. A piece wholly outside the trim
// window has both ends clamped to the same value, 0 or 1, and is not drawn.
struct window {
  double tS, tE;
  bool drawn() const { return tE > 0.0 && tE != tS; }
};

window windowOn(const trimPiece& piece, double s, double e) {
  // With four sides of 100 and no corner length, each side has share 0.25. A window from 0.3 to
  // 0.6 then covers side 1 from 0.2 to 1 and side 2 from 0 to 0.4. A piece of no length divides by
  // zero, and clampFloat() brings the infinity or NaN back into range.
  return {clampFloat((s - piece.before) / piece.fraction), clampFloat((e - piece.before) / piece.fraction)};
}

void trimmedSide(cairo_t* cr, const boxEdge& edge, int k, window t) {
  const double l = edge.length;
  double sx = edge.start.x, sy = edge.start.y, ex = edge.end.x, ey = edge.end.y;
  switch (k) {
    case 0:  // left to right
      // Sides are parallel to an axis, so one coordinate moves and the clamp stops it at the end
      // of the edge. From x 10 with length 100, a window of 0.25 to 0.75 runs from 35 to 85.
      sx = std::min(edge.start.x + t.tS * l, edge.end.x);
      ex = std::min(sx + (t.tE - t.tS) * l, edge.end.x);
      break;
    case 1:  // top to bottom
      sy = std::min(edge.start.y + t.tS * l, edge.end.y);
      ey = std::min(sy + (t.tE - t.tS) * l, edge.end.y);
      break;
    case 2:  // right to left
      sx = std::max(edge.start.x - t.tS * l, edge.end.x);
      ex = std::max(sx - (t.tE - t.tS) * l, edge.end.x);
      break;
    default:  // bottom to top
      sy = std::max(edge.start.y - t.tS * l, edge.end.y);
      ey = std::max(sy - (t.tE - t.tS) * l, edge.end.y);
      break;
  }
  cairo_move_to(cr, sx, sy);
  cairo_line_to(cr, ex, ey);
}

void trimmedCorner(cairo_t* cr, const boxEdge& edgeBefore, const boxCorner& corner, window t) {
  double k[8];
  calcCubicParameters(edgeBefore.end.x, edgeBefore.end.y, corner.c1.x, corner.c1.y, corner.c2.x, corner.c2.y,
                      corner.end.x, corner.end.y, k);
  // Index 1 is the piece between the two cuts. The corner has no start point of its own; it begins
  // where the edge before it ends.
  const curveCoords middle = splitCubicAtT(k, t.tS, t.tE)[1];
  cairo_move_to(cr, middle.start.x, middle.start.y);
  cairo_curve_to(cr, middle.c1.x, middle.c1.y, middle.c2.x, middle.c2.y, middle.end.x, middle.end.y);
}

void boxBorder(cairo_t* cr, const boxCoords& box, const myParams& params) {
  for (int i = 0; i < 4; ++i) {
    const boxEdge& edge = box.edge[i];
    const boxCorner& corner = box.corner[i];
    if (params.sidesOn[i]) {
      cairo_move_to(cr, edge.start.x, edge.start.y);
      cairo_line_to(cr, edge.end.x, edge.end.y);
    } else {
      // A hidden side is skipped by moving to its end, where its corner still has to start.
      cairo_move_to(cr, edge.end.x, edge.end.y);
    }
    cairo_curve_to(cr, corner.c1.x, corner.c1.y, corner.c2.x, corner.c2.y, corner.end.x, corner.end.y);
  }
}

void trimmedBoxBorder(cairo_t* cr, const boxCoords& box, const myParams& params) {
  trimPiece pieces[8];
  trimTable(box, pieces);
  const double s = params.trimStart + params.trimOffset;
  const double e = params.trimEnd + params.trimOffset;
  auto side = [&](int k) {
    // A hidden side keeps its share in the table, so switching it off does not shift the trim on
    // the other pieces.
    if (!params.sidesOn[k]) return;
    const window t = windowOn(pieces[2 * k], s, e);
    if (t.drawn()) trimmedSide(cr, box.edge[k], k, t);
  };
  // The top side, then all four corners, then the other sides: each piece is its own
  // sub-path, so the order does not change the stroke.
  side(0);
  for (int k = 0; k < 4; ++k) {
    const window t = windowOn(pieces[2 * k + 1], s, e);
    if (t.drawn()) trimmedCorner(cr, box.edge[k], box.corner[k], t);
  }
  side(1);
  side(2);
  side(3);
}

}  // namespace

void DrawLinesBorder(PF_InData* in_data, myParams* params, coords* geometry, cairo_t* cr) {
  if (params->mode == 3) {
    std::vector<A_FloatPoint> vertices;
    std::vector<handleCoords> corners;
    calcPolygonHandles(in_data, *geometry, *params, vertices, corners);
    drawPolygonPath(cr, *params, vertices, corners);
    return;
  }
  const boxCoords box = calcBoxCoords(*geometry, *params);
  if (params->trimOn) {
    trimmedBoxBorder(cr, box, *params);
  } else {
    boxBorder(cr, box, *params);
  }
}

bool wrapTrimWindow(myParams* params) {
  const double end = params->trimEnd + params->trimOffset;
  // The negated test also returns false for NaN.
  if (!(end > 1.0)) return false;
  const double start = params->trimStart + params->trimOffset;
  // Start 0.5, end 0.9 and offset 0.3 span 0.8 to 1.2, so what is left over is 0 to 0.2. With
  // start 0.8 and end 1 the span is 1.1 to 1.3 and becomes 0.1 to 0.3.
  params->trimStart = start > 1.0 ? start - 1.0 : 0.0;
  params->trimEnd = end - 1.0;
  // The offset is already contained in the new start and end, so keeping it would apply it twice.
  params->trimOffset = 0.0;
  return true;
}
