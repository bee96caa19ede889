// Scenes from JSON text, and an independent FreeType reference for glyph geometry.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <string>

#include "scene.h"

namespace scenetest {

inline pvh::Scene sceneFrom(const std::string& json) { return pvh::parseScene(nlohmann::json::parse(json), "."); }

// A one-layer scene around a text layer given as the JSON members after "type": "text".
inline pvh::Scene textScene(const std::string& members, const std::string& more = "") {
  return sceneFrom(R"({"composition": {"width": 800, "height": 600}, "layers": [{"name": "T", "type": "text", )" +
                   members + "}" + more + "]}");
}

struct Box {
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  void add(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  bool empty() const { return left > right; }
};

// One glyph straight from FreeType at a size in pixels, unhinted.
class FontRef {
 public:
  explicit FontRef(const std::string& file = "DejaVuSans.ttf", double size = 100) {
    FT_Init_FreeType(&lib_);
    FT_New_Face(lib_, (std::string(PVHOST_FONT_DIR) + "/" + file).c_str(), 0, &face_);
    FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72);
    size_ = size;
  }
  ~FontRef() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FT_Outline& load(char32_t c) {
    FT_Load_Char(face_, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    return face_->glyph->outline;
  }
  // Box of the on-curve points, y downward, shifted by (dx, dy).
  Box onCurveBox(char32_t c, double dx = 0, double dy = 0) {
    FT_Outline& o = load(c);
    Box b;
    for (int i = 0; i < o.n_points; ++i)
      if (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON) b.add(dx + o.points[i].x / 64.0, dy - o.points[i].y / 64.0);
    return b;
  }
  // The exact bounds of the glyph's curves, y downward.
  Box exactBox(char32_t c, double dx = 0, double dy = 0) {
    FT_BBox bb;
    FT_Outline_Get_BBox(&load(c), &bb);
    Box b;
    b.add(dx + bb.xMin / 64.0, dy - bb.yMax / 64.0);
    b.add(dx + bb.xMax / 64.0, dy - bb.yMin / 64.0);
    return b;
  }
  int contours(char32_t c) { return load(c).n_contours; }
  double advance(char32_t c) {
    load(c);
    return face_->glyph->linearHoriAdvance / 65536.0;
  }
  double kerning(char32_t a, char32_t b) {
    FT_Vector k{};
    FT_Get_Kerning(face_, FT_Get_Char_Index(face_, a), FT_Get_Char_Index(face_, b), FT_KERNING_UNSCALED, &k);
    return k.x * size_ / face_->units_per_EM;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  double size_ = 0;
};

}  // namespace scenetest
