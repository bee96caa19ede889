/*
 * Walks a string byte by byte, lets FreeType decompose each glyph's outline, and collects the
 * contour points in pixels along one baseline. glyphVertices moves a pen by kerning and advance,
 * and hands its position to a Collector that the outline callbacks fill. Placement then maps such
 * points into the space of a layer's parent or of the composition.
 */
#include "glyph_vertices.h"

#include <cmath>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace pvbt {

namespace {

struct Collector {
  std::vector<Point>* out;
  double scale, penX;
  // FreeType's y axis points up, so y is negated: a point 700 units high in a 1000-unit em at size
  // 60 lands at y = -42.
  void add(const FT_Vector* v) const { out->push_back({penX + v->x * scale, -v->y * scale}); }
};

int onMove(const FT_Vector* to, void* user) {
  static_cast<Collector*>(user)->add(to);
  return 0;
}
int onLine(const FT_Vector* to, void* user) {
  static_cast<Collector*>(user)->add(to);
  return 0;
}
// Control points are dropped because they can lie off the curve; returning 0 lets the
// decomposition go on.
int onConic(const FT_Vector*, const FT_Vector* to, void* user) {
  static_cast<Collector*>(user)->add(to);
  return 0;
}
int onCubic(const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* user) {
  static_cast<Collector*>(user)->add(to);
  return 0;
}

}  // namespace

std::vector<Point> glyphVertices(const std::string& fontPath, const std::string& text, double size) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) throw std::runtime_error("FreeType does not start");
  FT_Face face = nullptr;
  if (FT_New_Face(library, fontPath.c_str(), 0, &face)) {
    FT_Done_FreeType(library);
    throw std::runtime_error("cannot read font " + fontPath);
  }
  // Font units scaled to pixels directly: no hinting, no grid fitting.
  const double scale = size / face->units_per_EM;
  const FT_Outline_Funcs funcs{onMove, onLine, onConic, onCubic, 0, 0};
  std::vector<Point> points;
  double penX = 0;
  FT_UInt previous = 0;
  for (unsigned char c : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (previous && FT_HAS_KERNING(face)) {
      FT_Vector kern{};
      if (!FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern)) penX += kern.x * scale;
    }
    previous = glyph;
    // A glyph that fails to load adds neither points nor advance.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE)) continue;
    Collector collector{&points, scale, penX};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &collector);
    penX += face->glyph->metrics.horiAdvance * scale;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return points;
}

Point Placement::operator()(const Point& p) const {
  // Percent scaling happens about the anchor, before the turn; as y points down, 90 degrees takes
  // (1, 0) to (0, 1).
  const double x = (p.x - ax) * sx / 100, y = (p.y - ay) * sy / 100;
  const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
  return {px + x * c - y * s, py + x * s + y * c};
}

}  // namespace pvbt
