// Text layout with FreeType (unhinted, size in pixels, advances and kerning) into contours of
// on-curve vertices with cubic tangents; rasterization of the same contours with cairo.
#include "text.h"

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>

#include "scene.h"
#include "transform.h"
#include "world.h"

namespace pvh {
namespace {

// FreeType objects are not thread-safe: one library and its faces, used under one lock.
struct FontCache {
  // Held for a whole lookup or layout, not just for the map access, because a face carries its
  // current size and loaded glyph as shared state.
  std::mutex mutex;
  FT_Library library = nullptr;
  // Faces stay open until the cache is destroyed. Failed opens are not stored, so the next request
  // tries the file again.
  std::map<std::string, FT_Face> faces;
  // The key is font path, size, text and leading, which is all that layOut reads from a layer. If
  // layOut comes to depend on another field, that field must join the key or stale outlines are
  // returned.
  std::map<std::tuple<std::string, double, std::string, double>, std::vector<TextContour>> layouts;

  FontCache() { FT_Init_FreeType(&library); }
  ~FontCache() {
    // Faces go before the library, since closing the library also destroys the faces it still
    // owns.
    for (auto& f : faces) FT_Done_Face(f.second);
    if (library) FT_Done_FreeType(library);
  }
  // The caller must hold the mutex. On failure it returns null and sets *why if given.
  FT_Face face(const std::string& path, std::string* why) {
    auto it = faces.find(path);
    if (it != faces.end()) return it->second;
    FT_Face f = nullptr;
    if (!library) {
      if (why) *why = "FreeType did not start";
      return nullptr;
    }
    if (FT_Error e = FT_New_Face(library, path.c_str(), 0, &f)) {
      if (why) *why = "FreeType error " + std::to_string(e);
      return nullptr;
    }
    // A bitmap-only font has no outlines to decompose, and layOut divides by units_per_EM, which
    // is meaningful only for scalable faces.
    if (!FT_IS_SCALABLE(f)) {
      FT_Done_Face(f);
      if (why) *why = "not a scalable outline font";
      return nullptr;
    }
    faces[path] = f;
    return f;
  }
};

FontCache& fonts() {
  static FontCache cache;
  return cache;
}

std::vector<char32_t> decodeUtf8(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of bytes that follow: 0xE2 >> 4 is 14, so two. A
    // stray continuation byte gives −1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A bad lead byte or a sequence cut off by the end of the string becomes one U+FFFD, and
    // decoding resumes at the next byte.
    if (extra < 0 || i + extra >= s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits. For E2 82 AC that is 2, then 0x82 after the second byte
    // and 0x20AC after the third.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    // After a broken sequence only the lead byte is skipped, so a valid character right behind it
    // is not swallowed.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

// Collects one glyph's contours, shifted to the pen position, y turned downward.
struct Collector {
  double penX = 0, penY = 0;
  std::vector<TextContour>* out = nullptr;
  double lastX = 0, lastY = 0;

  PF_PathVertex vertexAt(const FT_Vector* p) const {
    PF_PathVertex v{};
    // Outline coordinates are in 1/64 pixel, so 640 is 10 pixels. Font y points up, hence the
    // subtraction below.
    v.x = penX + p->x / 64.0;
    v.y = penY - p->y / 64.0;
    return v;
  }
  void add(const PF_PathVertex& v) {
    out->back().vertices.push_back(v);
    // conicTo needs the current point to convert its curve, so it is kept here.
    lastX = v.x;
    lastY = v.y;
  }
  // A cubic from the last vertex through absolute control points c1, c2 to `to`.
  void cubic(double c1x, double c1y, double c2x, double c2y, PF_PathVertex to) {
    PF_PathVertex& from = out->back().vertices.back();
    // The tangent is written before add is called, because the push_back there may move the
    // vertices and leave this reference dangling.
    from.tan_out_x = c1x - from.x;
    from.tan_out_y = c1y - from.y;
    to.tan_in_x = c2x - to.x;
    to.tan_in_y = c2y - to.y;
    add(to);
  }
  void finish() {
    if (out->empty()) return;
    auto& vs = out->back().vertices;
    // FreeType closes a contour by returning to its start, which leaves the first point twice. The
    // copy is dropped, and its incoming tangent moves to the first vertex, where the closing
    // segment arrives.
    if (vs.size() > 1 && vs.back().x == vs.front().x && vs.back().y == vs.front().y) {
      vs.front().tan_in_x = vs.back().tan_in_x;
      vs.front().tan_in_y = vs.back().tan_in_y;
      vs.pop_back();
    }
    if (vs.empty()) out->pop_back();
  }
};

int moveTo(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  // FreeType has no end-of-contour callback, so the start of a contour finishes the previous one.
  // layOut finishes the last.
  c->finish();
  c->out->emplace_back();
  c->add(c->vertexAt(to));
  return 0;
}
int lineTo(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  // Both tangents at a straight segment's ends keep their zero value, which marks it as straight.
  c->add(c->vertexAt(to));
  return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  const PF_PathVertex q = c->vertexAt(control), end = c->vertexAt(to);
  const double sx = c->lastX, sy = c->lastY;
  // A quadratic curve equals the cubic whose control points lie two thirds of the way from each
  // end to the quadratic's control point. With start 0, control 3 and end 6 they are 2 and 4.
  c->cubic(sx + 2.0 / 3.0 * (q.x - sx), sy + 2.0 / 3.0 * (q.y - sy), end.x + 2.0 / 3.0 * (q.x - end.x),
           end.y + 2.0 / 3.0 * (q.y - end.y), end);
  return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  const PF_PathVertex a = c->vertexAt(c1), b = c->vertexAt(c2);
  c->cubic(a.x, a.y, b.x, b.y, c->vertexAt(to));
  return 0;
}

std::vector<TextContour> layOut(FT_Face face, const Layer& layer) {
  std::vector<TextContour> contours;
  // At 72 dpi one point is one pixel, so 12.5 pixels is passed as 800. If the face refuses the
  // size the layout is empty.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(layer.size * 64)), 72, 72)) return contours;
  const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
  // Turns font units into pixels: at size 20 with 1000 units per em, a kern of −50 moves the pen
  // by −1 pixel.
  const double kernScale = layer.size / face->units_per_EM;
  Collector collector;
  collector.out = &contours;
  double penX = 0, penY = 0;
  FT_UInt previous = 0;
  for (char32_t cp : decodeUtf8(layer.text)) {
    // Skipping the carriage return makes CR LF count as one line break.
    if (cp == '\r') continue;
    if (cp == '\n') {
      penX = 0;
      // Leading is a multiple of the size: 1.2 at size 20 moves the baseline down 24 pixels.
      // Clearing previous keeps kerning from reaching across lines.
      penY += layer.leading * layer.size;
      previous = 0;
      continue;
    }
    // A character the font lacks yields index 0, the font's missing glyph. It is still drawn, but
    // no kerning is applied after it.
    const FT_UInt glyph = FT_Get_Char_Index(face, cp);
    if (previous && FT_HAS_KERNING(face)) {
      FT_Vector kern{};
      // Unscaled kerning is scaled here in floating point, so it is not rounded to whole pixels.
      if (!FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern)) penX += kern.x * kernScale;
    }
    previous = glyph;
    // A glyph that fails to load is left out and does not advance the pen.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) continue;
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      collector.penX = penX;
      collector.penY = penY;
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &collector);
      collector.finish();
    }
    // The linear advance is the unrounded width in 16.16 fixed point: 688128 is 10.5 pixels. It
    // applies to glyphs without ink too, such as spaces.
    penX += face->glyph->linearHoriAdvance / 65536.0;
  }
  return contours;
}

}  // namespace

bool fontReadable(const std::string& path, std::string* why) {
  FontCache& cache = fonts();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // A face opened by this check stays in the cache, so later layouts reuse it.
  return cache.face(path, why) != nullptr;
}

std::vector<TextContour> textOutlinesLocal(const Layer& layer) {
  if (layer.type != Layer::Text) return {};
  FontCache& cache = fonts();
  std::lock_guard<std::mutex> lock(cache.mutex);
  const auto key = std::make_tuple(layer.fontPath, layer.size, layer.text, layer.leading);
  auto it = cache.layouts.find(key);
  // The result is a copy, so textOutlines can transform it in place without changing the cached
  // layout.
  if (it != cache.layouts.end()) return it->second;
  FT_Face face = cache.face(layer.fontPath, nullptr);
  if (!face) return {};
  // Limits memory when text or size changes from frame to frame. The check comes before the
  // insert, so at most 257 layouts are held.
  if (cache.layouts.size() > 256) cache.layouts.clear();
  return cache.layouts[key] = layOut(face, layer);
}

std::vector<TextContour> textOutlines(const Layer& layer, double compSeconds) {
  std::vector<TextContour> contours = textOutlinesLocal(layer);
  // Time enters only here, so one cached local layout serves all frames. The lock is already
  // released at this point.
  const A_Matrix4 m = layerToWorld(layer, compSeconds);
  for (TextContour& c : contours)
    for (PF_PathVertex& v : c.vertices) {
      const A_FloatPoint p = apply(m, {v.x, v.y});
      // Tangents are offsets from their vertex, so they take only the linear part. Translation
      // would turn a zero tangent into a false curve.
      const A_FloatPoint in = applyLinear(m, {v.tan_in_x, v.tan_in_y});
      const A_FloatPoint out = applyLinear(m, {v.tan_out_x, v.tan_out_y});
      v = PF_PathVertex{p.x, p.y, in.x, in.y, out.x, out.y};
    }
  return contours;
}

namespace {

// The world pixels the contours can cover (control points included, two pixels of
// antialiasing around them), clipped to the world; empty when none.
PF_LRect coveredPixels(const std::vector<TextContour>& contours, double scale, const PF_EffectWorld& world) {
  // Starts inside out, so contours without vertices fail the check below and give an empty
  // rectangle.
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const TextContour& c : contours)
    for (const PF_PathVertex& v : c.vertices) {
      // A cubic stays within the hull of its four control points, so bounding those bounds the
      // curve without evaluating it.
      for (double x : {v.x, v.x + v.tan_in_x, v.x + v.tan_out_x}) minX = std::min(minX, x), maxX = std::max(maxX, x);
      for (double y : {v.y, v.y + v.tan_in_y, v.y + v.tan_out_y}) minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  if (!(minX <= maxX && minY <= maxY)) return {0, 0, 0, 0};
  // Clamps while still in double, because converting an out-of-range double to an integer is
  // undefined.
  auto clampTo = [](double v, int hi) { return static_cast<A_long>(std::max(0.0, std::min<double>(hi, v))); };
  // With scale 0.5 and origin 0, x from 10.3 to 20.7 gives left = 5 − 2 = 3 and right = 11 + 2 =
  // 13. Right and bottom are exclusive.
  const PF_LRect r{clampTo(std::floor(minX * scale - world.origin_x) - 2, world.width),
                   clampTo(std::floor(minY * scale - world.origin_y) - 2, world.height),
                   clampTo(std::ceil(maxX * scale - world.origin_x) + 2, world.width),
                   clampTo(std::ceil(maxY * scale - world.origin_y) + 2, world.height)};
  if (r.left >= r.right || r.top >= r.bottom) return {0, 0, 0, 0};
  return r;
}

// Ink of coverage a (0..1] over the straight pixel d.
Rgba inkOver(const Rgba& ink, double a, const Rgba& d) {
  // Half coverage over a pixel of alpha 0.5 gives 0.5 + 0.5 × 0.5 = 0.75. The colours are weighted
  // by alpha and then divided by this sum, because the pixels hold straight alpha.
  const double outA = a + d.a * (1 - a);
  auto mix = [&](double s, double dc) { return outA > 0 ? (s * a + dc * d.a * (1 - a)) / outA : 0.0; };
  return Rgba{mix(ink.r, d.r), mix(ink.g, d.g), mix(ink.b, d.b), outA};
}

// True when every byte of the pixel is zero.
template <int bytes>
inline bool clearPixel(const unsigned char* p) {
  uint32_t any = 0;
  for (int i = 0; i < bytes; i += 4) {
    uint32_t word;
    // Copying into a word avoids alignment and aliasing trouble. The pixel size must be a multiple
    // of 4.
    std::memcpy(&word, p + i, sizeof word);
    any |= word;
  }
  return any == 0;
}

}  // namespace

void rasterizeText(const Layer& layer, double compSeconds, double scale, PF_EffectWorld& world) {
  const int bytes = pixelBytes(worldFormat(world));
  if (!world.data || world.width <= 0 || world.height <= 0 || bytes == 0) return;
  const std::vector<TextContour> contours = textOutlines(layer, compSeconds);
  if (contours.empty()) return;
  // Coverage is rasterized only over the pixels the contours can reach, in a mask of that size.
  const PF_LRect area = coveredPixels(contours, scale, world);
  if (area.left >= area.right) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, area.right - area.left, area.bottom - area.top);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {  // larger than cairo can hold
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t* cr = cairo_create(mask);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  // Composition to mask coordinates: scaled, moved by the world's origin, then by the corner of
  // the covered area, whose first pixel is mask pixel 0.
  auto px = [&](double x) { return x * scale - world.origin_x - area.left; };
  auto py = [&](double y) { return y * scale - world.origin_y - area.top; };
  for (const TextContour& c : contours) {
    const auto& vs = c.vertices;
    // vs[0] exists because Collector::finish drops contours without vertices.
    cairo_move_to(cr, px(vs[0].x), py(vs[0].y));
    for (size_t i = 0; i < vs.size(); ++i) {
      const PF_PathVertex& a = vs[i];
      // The index wraps, so the last segment runs back to the first vertex.
      const PF_PathVertex& b = vs[(i + 1) % vs.size()];
      // A straight segment needs no case of its own: with zero tangents the control points sit on
      // the ends and the curve is a line.
      cairo_curve_to(cr, px(a.x + a.tan_out_x), py(a.y + a.tan_out_y), px(b.x + b.tan_in_x), py(b.y + b.tan_in_y),
                     px(b.x), py(b.y));
    }
    cairo_close_path(cr);
  }
  // All contours are filled in one go, so inner contours wound the other way cut holes, and
  // overlapping glyphs are not blended twice.
  cairo_fill(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the surface's memory is read directly.
  cairo_surface_flush(mask);
  const unsigned char* coverage = cairo_image_surface_get_data(mask);
  // Rows may be padded, so the stride, not the width, leads to the next row.
  const int stride = cairo_image_surface_get_stride(mask);
  const Rgba ink{layer.color[0] / 255.0, layer.color[1] / 255.0, layer.color[2] / 255.0, 1.0};

  // Over a fully clear pixel the result depends on the coverage alone: worked out once per
  // coverage level, with the same arithmetic, as the pixel bytes it writes.
  unsigned char scratch[16] = {};
  // Copying the world keeps its pixel format, so writePixel encodes into scratch just as it would
  // into the real world.
  PF_EffectWorld one = world;
  one.data = scratch;
  one.width = one.height = 1;
  // 16 bytes is the largest pixel handled here; smaller formats use only the front of scratch.
  one.rowbytes = 16;
  unsigned char overClear[256][16] = {};
  // Level 0 stays unfilled because blendRows skips it.
  for (int level = 1; level < 256; ++level) {
    writePixel(one, 0, 0, inkOver(ink, level / 255.0, Rgba{0, 0, 0, 0}));
    std::memcpy(overClear[level], scratch, 16);
  }
  auto blendRows = [&](auto pixelSize) {
    // The size arrives as a type, so it is a compile-time constant and each format gets its own
    // loop with fixed-size copies.
    constexpr int size = decltype(pixelSize)::value;
    for (int y = area.top; y < area.bottom; ++y) {
      const unsigned char* cov = coverage + static_cast<long>(y - area.top) * stride;
      unsigned char* row = rowAddress(world, y);
      for (int x = area.left; x < area.right; ++x) {
        const unsigned level = cov[x - area.left];
        // Uncovered pixels keep their exact bytes instead of going through a read and write that
        // might round them.
        if (level == 0) continue;
        unsigned char* p = row + static_cast<long>(x) * size;
        // Most text lands on empty pixels in a fresh world; there the table replaces the
        // floating-point blend.
        if (clearPixel<size>(p)) {
          std::memcpy(p, overClear[level], size);
          continue;
        }
        writePixel(world, x, y, inkOver(ink, level / 255.0, readPixel(world, x, y)));
      }
    }
  };
  // A size of 0 already returned at the top of the function.
  switch (bytes) {
    case 4: blendRows(std::integral_constant<int, 4>{}); break;
    case 8: blendRows(std::integral_constant<int, 8>{}); break;
    default: blendRows(std::integral_constant<int, 16>{}); break;
  }
  // The coverage pointer refers to the mask's own memory, so the mask must outlive the blending.
  cairo_surface_destroy(mask);
}

}  // namespace pvh
