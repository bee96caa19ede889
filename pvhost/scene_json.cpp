// Reading a scene file: every known field is checked for its type and shape, every fault is
// one SceneError line naming the layer and the field.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "scene.h"
#include "text.h"

namespace pvh {
namespace {

using nlohmann::json;

// With an empty `where` the message is the bare text, as for faults of the document itself. Being
// [[noreturn]], it may close a function that returns a value, as layerType() does.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw SceneError(where.empty() ? what : where + ": " + what);
}

// stat() follows symbolic links, so a link to a regular file counts, while a directory does not. A
// path that stat() cannot examine is reported like a missing one.
bool isFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Integers and fractions are both accepted and come back as double. The finite check matters to
// inRange(), whose two comparisons would both be false for a NaN and so let it through.
double number(const json& v, const std::string& where, const std::string& field) {
  if (!v.is_number()) fail(where, "\"" + field + "\" must be a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) fail(where, "\"" + field + "\" must be finite");
  return d;
}

bool boolean(const json& v, const std::string& where, const std::string& field) {
  if (!v.is_boolean()) fail(where, "\"" + field + "\" must be true or false");
  return v.get<bool>();
}

std::string string(const json& v, const std::string& where, const std::string& field) {
  if (!v.is_string()) fail(where, "\"" + field + "\" must be a string");
  return v.get<std::string>();
}

// Each element goes through number(), so one bad entry fails the whole field. Equal limits give a
// message such as "3 numbers", limits of 3 and 4 give "3 or 4 numbers"; the wording suits only
// limits that are equal or one apart.
std::vector<double> numbers(const json& v, size_t minCount, size_t maxCount, const std::string& where,
                            const std::string& field) {
  const std::string shape = minCount == maxCount ? std::to_string(minCount) : std::to_string(minCount) + " or " +
                                                                                  std::to_string(maxCount);
  if (!v.is_array() || v.size() < minCount || v.size() > maxCount)
    fail(where, "\"" + field + "\" must be an array of " + shape + " numbers");
  std::vector<double> out;
  for (const json& e : v) out.push_back(number(e, where, field));
  return out;
}

// Both ends are allowed: 255 passes a limit of 255. Pass only values that have come through
// number(), which has already refused NaN.
void inRange(double v, double lo, double hi, const std::string& where, const std::string& field) {
  if (v < lo || v > hi) {
    std::ostringstream s;
    s << "\"" << field << "\" must lie in [" << lo << ", " << hi << "], not " << v;
    fail(where, s.str());
  }
}

// Channels stay doubles on the 0 to 255 scale, and fractions such as 127.5 are accepted.
std::array<double, 3> rgb(const json& v, const std::string& where, const std::string& field) {
  const std::vector<double> c = numbers(v, 3, 3, where, field);
  for (double e : c) inRange(e, 0, 255, where, field);
  return {c[0], c[1], c[2]};
}

// {"keys": [[seconds, value], ...]} with at least one key; keys sorted by time (stable).
const json* keyList(const json& v, const std::string& where, const std::string& field) {
  // Null means "not the keyed form", not an error; the caller then tries the plain form.
  if (!v.is_object()) return nullptr;
  // The order of these tests matters: contains() must come before v["keys"], because the const
  // operator[] may not be used with an absent key. The size test refuses any field beside "keys".
  if (v.size() != 1 || !v.contains("keys") || !v["keys"].is_array() || v["keys"].empty())
    fail(where, "\"" + field + "\" keys must be {\"keys\": [[seconds, value], ...]} with at least one key");
  // Only the time is checked here. The second element is left to the caller, since keyed() wants a
  // number there and keyed2() wants an [x, y] pair.
  for (const json& k : v["keys"])
    if (!k.is_array() || k.size() != 2 || !k[0].is_number())
      fail(where, "\"" + field + "\" keys must be pairs [seconds, value]");
  // The pointer leads into the caller's document and is good only as long as that document is.
  return &v["keys"];
}

// Keys that share a time keep their order in the file: (1, 5), (0, 2), (1, 9) becomes (0, 2), (1,
// 5), (1, 9).
void sortKeys(Keyed& k) {
  std::stable_sort(k.keys.begin(), k.keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

Keyed keyed(const json& v, const std::string& where, const std::string& field) {
  Keyed out;
  if (const json* keys = keyList(v, where, field)) {
    // Drops whatever keys a default Keyed starts with, so that only those from the file remain.
    out.keys.clear();
    for (const json& k : *keys) out.keys.emplace_back(number(k[0], where, field), number(k[1], where, field));
    sortKeys(out);
    return out;
  }
  // Tested before number() so that the message can name both accepted forms.
  if (!v.is_number()) fail(where, "\"" + field + "\" must be a number or {\"keys\": [[seconds, value], ...]}");
  return Keyed(number(v, where, field));
}

// Splits each [seconds, [x, y]] key into one x key and one y key at the same time. [[2, [10, 20]],
// [0, [0, 5]]] gives x keys (0, 0), (2, 10) and y keys (0, 5), (2, 20).
Keyed2 keyed2(const json& v, const std::string& where, const std::string& field) {
  Keyed2 out;
  if (const json* keys = keyList(v, where, field)) {
    out.x.keys.clear();
    out.y.keys.clear();
    for (const json& k : *keys) {
      const double t = number(k[0], where, field);
      const std::vector<double> p = numbers(k[1], 2, 2, where, field);
      out.x.keys.emplace_back(t, p[0]);
      out.y.keys.emplace_back(t, p[1]);
    }
    // The two lists hold the same times in the same order, so the stable sort moves them alike and
    // entry i of x still belongs to entry i of y.
    sortKeys(out.x);
    sortKeys(out.y);
    return out;
  }
  // A value that is neither object nor array gets the message with both forms; an array of the
  // wrong length is left to numbers().
  if (!v.is_array()) fail(where, "\"" + field + "\" must be [x, y] or {\"keys\": [[seconds, [x, y]], ...]}");
  const std::vector<double> p = numbers(v, 2, 2, where, field);
  return Keyed2(p[0], p[1]);
}

// The caller must have checked that `obj` is an object, because it.key() throws on other JSON
// values. It stops at the first unknown field, and the set lists the known names in sorted order.
void rejectUnknown(const json& obj, const std::set<std::string>& known, const std::string& where) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!known.count(it.key())) {
      std::string list;
      for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
      fail(where, "unknown field \"" + it.key() + "\" (known: " + list + ")");
    }
}

void readComposition(const json& c, Composition& comp) {
  const std::string where = "composition";
  if (!c.is_object()) fail("", "\"composition\" must be an object");
  rejectUnknown(c, {"width", "height", "fps", "duration", "motion_blur", "shutter_angle", "shutter_phase", "background"},
                where);
  // An absent field leaves `into` at the value it already had. The value must be whole and within
  // 1 to 30000 before the cast, so the int holds it exactly: 1920.0 is accepted, 1920.5 refused.
  auto size = [&](const char* field, int& into) {
    if (!c.contains(field)) return;
    const double d = number(c[field], where, field);
    if (std::floor(d) != d) fail(where, std::string("\"") + field + "\" must be a whole number");
    inRange(d, 1, 30000, where, field);
    into = static_cast<int>(d);
  };
  size("width", comp.width);
  size("height", comp.height);
  if (c.contains("fps")) {
    comp.fps = number(c["fps"], where, "fps");
    inRange(comp.fps, 1, 999, where, "fps");
  }
  if (c.contains("duration")) {
    comp.duration = number(c["duration"], where, "duration");
    // There is no upper limit here; number() has already ruled out infinity.
    if (comp.duration <= 0) fail(where, "\"duration\" must be positive");
  }
  if (c.contains("motion_blur")) comp.motionBlur = boolean(c["motion_blur"], where, "motion_blur");
  if (c.contains("shutter_angle")) {
    comp.shutterAngle = number(c["shutter_angle"], where, "shutter_angle");
    inRange(comp.shutterAngle, 0, 720, where, "shutter_angle");
  }
  if (c.contains("shutter_phase")) {
    comp.shutterPhase = number(c["shutter_phase"], where, "shutter_phase");
    inRange(comp.shutterPhase, -360, 360, where, "shutter_phase");
  }
  if (c.contains("background")) {
    const std::vector<double> b = numbers(c["background"], 3, 4, where, "background");
    for (double e : b) inRange(e, 0, 255, where, "background");
    // Three numbers mean an opaque background: [10, 20, 30] is stored as 10, 20, 30, 255.
    comp.background = {b[0], b[1], b[2], b.size() == 4 ? b[3] : 255.0};
  }
}

Layer::Type layerType(const json& l, const std::string& where) {
  if (!l.contains("type")) fail(where, "missing \"type\" (text, null or solid)");
  const std::string t = string(l["type"], where, "type");
  if (t == "text") return Layer::Text;
  if (t == "null") return Layer::Null;
  if (t == "solid") return Layer::Solid;
  // No return follows, because fail() does not come back.
  fail(where, "unknown layer type \"" + t + "\" (text, null or solid)");
}

// Needs a `comp` whose width and height are already read, as they supply default sizes and
// positions. The layer comes back with its parent only as a name; linkParents() turns that into a
// pointer later.
std::unique_ptr<Layer> readLayer(const json& l, size_t index, const Composition& comp, const std::string& baseDir) {
  auto layer = std::make_unique<Layer>();
  // Faults found before the name is known use the position counted from one, so index 2 is
  // reported as "layer 3". Later faults use the name.
  std::string where = "layer " + std::to_string(index + 1);
  if (!l.is_object()) fail(where, "must be an object");
  if (l.contains("name")) {
    layer->name = string(l["name"], where, "name");
    // An empty name could not serve as a parent, since linkParents() takes an empty parentName to
    // mean none.
    if (layer->name.empty()) fail(where, "\"name\" must not be empty");
  } else {
    // A generated name takes part in the duplicate check like a written one, so an unnamed third
    // layer clashes with another layer named "Layer 3".
    layer->name = "Layer " + std::to_string(index + 1);
  }
  where = "layer \"" + layer->name + "\"";
  layer->type = layerType(l, where);

  // These fields suit all three types; the next lines add those of the layer's own type. "color"
  // on a null layer is therefore refused, not ignored.
  std::set<std::string> known{"name", "type", "anchor", "position", "rotation", "scale", "parent", "motion_blur",
                              "in_point"};
  if (layer->type == Layer::Text) known.insert({"text", "font", "size", "color", "leading", "effect"});
  if (layer->type == Layer::Solid) known.insert({"size", "color", "effect"});
  rejectUnknown(l, known, where);

  if (layer->type == Layer::Text) {
    if (l.contains("text")) layer->text = string(l["text"], where, "text");
    // The default font goes through the same search as a named one, so it too must be found on
    // disk.
    const std::string font = l.contains("font") ? string(l["font"], where, "font") : std::string("DejaVuSans.ttf");
    layer->fontPath = resolveFont(font, baseDir);
    if (layer->fontPath.empty()) fail(where, "font file \"" + font + "\" not found (also looked in " PVHOST_FONT_DIR ")");
    std::string why;
    // A file that exists but cannot be used as a font is reported here, with the reason, apart
    // from one that was not found.
    if (!fontReadable(layer->fontPath, &why)) fail(where, "font file \"" + layer->fontPath + "\" cannot be read: " + why);
    if (l.contains("size")) {
      layer->size = number(l["size"], where, "size");
      inRange(layer->size, 0.5, 5000, where, "size");
    }
    if (l.contains("color")) layer->color = rgb(l["color"], where, "color");
    if (l.contains("leading")) {
      layer->leading = number(l["leading"], where, "leading");
      inRange(layer->leading, 0, 100, where, "leading");
    }
  }
  if (layer->type == Layer::Solid) {
    // Without "size" a solid covers the whole composition. Here "size" is a pair, whereas for text
    // it is a single number.
    layer->solidSize = {double(comp.width), double(comp.height)};
    if (l.contains("size")) {
      const std::vector<double> s = numbers(l["size"], 2, 2, where, "size");
      for (double e : s) inRange(e, 1, 30000, where, "size");
      layer->solidSize = {s[0], s[1]};
    }
    if (l.contains("color")) layer->solidColor = rgb(l["color"], where, "color");
    // Must follow the reading of "size" and come before that of "anchor", which may replace it. A
    // 400 by 100 solid gets the anchor (200, 50).
    layer->anchor = Keyed2(layer->solidSize[0] / 2, layer->solidSize[1] / 2);
  }

  // Dividing by 2.0 keeps the half pixel of an odd size: a width of 1921 gives 960.5.
  layer->position = Keyed2(comp.width / 2.0, comp.height / 2.0);
  if (l.contains("anchor")) layer->anchor = keyed2(l["anchor"], where, "anchor");
  if (l.contains("position")) layer->position = keyed2(l["position"], where, "position");
  if (l.contains("rotation")) layer->rotation = keyed(l["rotation"], where, "rotation");
  if (l.contains("scale")) layer->scale = keyed2(l["scale"], where, "scale");
  // An explicit null counts as no parent. The name is not looked up yet, because the parent may
  // stand further down the file.
  if (l.contains("parent") && !l["parent"].is_null()) layer->parentName = string(l["parent"], where, "parent");
  if (l.contains("motion_blur")) layer->motionBlur = boolean(l["motion_blur"], where, "motion_blur");
  if (l.contains("in_point")) layer->inPoint = number(l["in_point"], where, "in_point");
  // Only the outer shape is checked; the parameter names and values inside are stored as they are.
  // Null means no effect.
  if (l.contains("effect") && !l["effect"].is_null()) {
    if (!l["effect"].is_object()) fail(where, "\"effect\" must be an object of parameter values");
    layer->effect = l["effect"];
  }
  return layer;
}

// Runs once all layers are in the composition. The first pass resolves every name; only then can
// the second follow whole chains, as a parent may be listed after its child.
void linkParents(Composition& comp) {
  for (auto& layer : comp.layers) {
    if (layer->parentName.empty()) continue;
    layer->parent = comp.find(layer->parentName);
    if (!layer->parent)
      fail("layer \"" + layer->name + "\"", "unknown parent \"" + layer->parentName + "\"");
  }
  for (auto& layer : comp.layers) {
    std::vector<const Layer*> chain{layer.get()};
    // Walks up from each layer until it reaches one without a parent or meets one twice. A layer
    // that names itself as parent is caught on the first step.
    for (const Layer* p = layer->parent; p; p = p->parent) {
      // The search has to come before push_back, or each layer would find itself. Pushing before
      // the report puts the repeated name at the end of the chain, as in "c" -> "a" -> "b" -> "a".
      const bool seen = std::find(chain.begin(), chain.end(), p) != chain.end();
      chain.push_back(p);
      if (seen) {
        std::string loop;
        for (const Layer* c : chain) loop += (loop.empty() ? "\"" : " -> \"") + c->name + "\"";
        fail("layer \"" + layer->name + "\"", "parent loop " + loop);
      }
    }
  }
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// Search order for a relative name: the scene's directory, the working directory, then
// PVHOST_FONT_DIR. The first regular file wins, and an empty result means none was found.
std::string resolveFont(const std::string& font, const std::string& baseDir) {
  if (font.empty()) return "";
  // An absolute path is tried only as written, with no fallback to the other directories.
  if (font.front() == '/') return isFile(font) ? font : "";
  if (isFile(joinPath(baseDir, font))) return joinPath(baseDir, font);
  if (isFile(font)) return font;
  if (isFile(joinPath(PVHOST_FONT_DIR, font))) return joinPath(PVHOST_FONT_DIR, font);
  return "";
}

// Faults are thrown without the file's path, which loadScene() puts in front.
Scene parseScene(const json& doc, const std::string& baseDir) {
  if (!doc.is_object()) fail("", "a scene must be a JSON object with \"composition\" and \"layers\"");
  rejectUnknown(doc, {"composition", "layers"}, "scene");
  if (!doc.contains("composition")) fail("", "missing \"composition\"");
  if (!doc.contains("layers") || !doc["layers"].is_array()) fail("", "\"layers\" must be an array of layers");
  Scene scene;
  Composition& comp = scene.composition;
  // Has to come before the layers, whose defaults depend on the composition's size.
  readComposition(doc["composition"], comp);
  const json& layers = doc["layers"];
  for (size_t i = 0; i < layers.size(); ++i) {
    std::unique_ptr<Layer> layer = readLayer(layers[i], i, comp, baseDir);
    // The layer is not in the composition yet, so a match is an earlier layer. Unique names let
    // linkParents() find one parent for each name.
    if (comp.find(layer->name)) fail("layer " + std::to_string(i + 1), "duplicate layer name \"" + layer->name + "\"");
    layer->comp = &comp;
    comp.layers.push_back(std::move(layer));
  }
  linkParents(comp);
  return scene;
}

Scene loadScene(const std::string& path) {
  // Binary mode hands the parser the bytes as they are, without newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneError(path + ": cannot read the scene file");
  std::stringstream text;
  text << in.rdbuf();
  json doc;
  try {
    doc = json::parse(text.str());
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    // The library's messages start with a bracketed identifier such as
    // "[json.exception.parse_error.101] "; only the text after it is kept. Without "] " the
    // message stays whole.
    const size_t cut = what.find("] ");
    if (cut != std::string::npos) what = what.substr(cut + 2);
    throw SceneError(path + ": not valid JSON: " + what);
  }
#ifdef _WIN32
  const size_t slash = path.find_last_of("/\\");
#else
  const size_t slash = path.find_last_of('/');
#endif
  // "shots/a.json" gives "shots", and a bare "a.json" gives ".", so fonts are looked for beside
  // the scene file.
  const std::string baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
  try {
    Scene scene = parseScene(doc, baseDir);
    scene.path = path;
    return scene;
  } catch (const SceneError& e) {
    // Adds the path to a fault from parseScene(), giving for example: shots/a.json: layer "Title":
    // "size" must be a number.
    throw SceneError(path + ": " + e.what());
  }
}

}  // namespace pvh
