// The vertices of a line of text computed straight from the font file with FreeType, as a
// reference that does not go through the simulated host: each glyph contour's segment end
// points (on-curve points, the implied ones between two conic controls included), in layer
// space (origin at the left end of the baseline, y down), for unhinted glyphs at `size`
// pixels per em with the font's advances and kerning.
#pragma once
#include <string>
#include <vector>

namespace pvbt {

struct Point {
  double x, y;
};

struct Bounds {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

inline Bounds grown(const Bounds& b, double by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }

// Throws std::runtime_error when the font cannot be read.
std::vector<Point> glyphVertices(const std::string& fontPath, const std::string& text, double size);

// The bounds of the points after mapping each through f.
template <typename F>
Bounds boundsOf(const std::vector<Point>& points, F f) {
  Bounds b;
  bool first = true;
  for (const Point& p : points) {
    const Point q = f(p);
    if (first) {
      b = {q.x, q.y, q.x, q.y};
      first = false;
    }
    if (q.x < b.left) b.left = q.x;
    if (q.x > b.right) b.right = q.x;
    if (q.y < b.top) b.top = q.y;
    if (q.y > b.bottom) b.bottom = q.y;
  }
  return b;
}
inline Bounds boundsOf(const std::vector<Point>& points) {
  return boundsOf(points, [](const Point& p) { return p; });
}

// Layer space to composition space: T(position) R(degrees clockwise) S(scale percent) T(-anchor).
struct Placement {
  double px = 0, py = 0, degrees = 0, sx = 100, sy = 100, ax = 0, ay = 0;
  Point operator()(const Point& p) const;
};

}  // namespace pvbt
