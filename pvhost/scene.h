// A scene: one composition and its layers, read from a JSON file.
//
// Layers are kept in file order; the first layer is the TOP of the stack, as in the host's
// timeline, so compositing runs from the last layer up to the first.
#pragma once
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace pvh {

// A scene that cannot be used: one clear line naming the file, the layer and the field.
struct SceneError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A number that may be animated: a constant, or keys (seconds, value) interpolated linearly
// and held before the first and after the last key.
struct Keyed {
  std::vector<std::pair<double, double>> keys;  // sorted by time; one key for a constant
  Keyed() : Keyed(0.0) {}
  Keyed(double constant) : keys{{0.0, constant}} {}  // NOLINT: a constant converts
  double valueAt(double seconds) const;
  bool animated() const { return keys.size() > 1; }
};

// A 2D value animated per component.
struct Keyed2 {
  Keyed x, y;
  Keyed2() = default;
  Keyed2(double cx, double cy) : x(cx), y(cy) {}
  std::array<double, 2> valueAt(double seconds) const { return {x.valueAt(seconds), y.valueAt(seconds)}; }
};

struct Composition;

struct Layer {
  enum Type { Text, Null, Solid };

  std::string name;
  Type type = Null;

  // Text layers: point text, origin = left end of the first line's baseline.
  std::string text;
  std::string fontPath;  // resolved, existing file
  double size = 72;      // pixels
  std::array<double, 3> color{255, 255, 255};  // text colour, 0-255
  double leading = 1.2;  // line distance in multiples of size

  // Solid layers: width and height in pixels (default: the composition's size), colour 0-255.
  std::array<double, 2> solidSize{0, 0};
  std::array<double, 3> solidColor{128, 128, 128};

  // Transform: parent(T(position) R(rotation, degrees clockwise) S(scale, percent) T(-anchor) p)
  Keyed2 anchor{0, 0};
  Keyed2 position{0, 0};
  Keyed rotation{0};
  Keyed2 scale{100, 100};
  std::string parentName;  // empty when none
  Layer* parent = nullptr;

  bool motionBlur = false;
  double inPoint = 0;  // seconds of composition time at which layer time 0 lies

  nlohmann::json effect;  // the raw "effect" object; null when the layer has no effect
  Composition* comp = nullptr;

  bool hasEffect() const { return effect.is_object(); }
  double layerSeconds(double compSeconds) const { return compSeconds - inPoint; }
};

struct Composition {
  int width = 1920, height = 1080;
  double fps = 30, duration = 1;
  bool motionBlur = false;
  double shutterAngle = 180, shutterPhase = -90;  // degrees
  std::array<double, 4> background{0, 0, 0, 0};  // r, g, b, a, 0-255
  std::vector<std::unique_ptr<Layer>> layers;     // file order, first = top

  Layer* find(const std::string& name) const;  // nullptr when none
};

// A scene moves but does not copy; moving re-points every layer's `comp` at the new home.
struct Scene {
  std::string path;  // the file it was read from; empty for parsed JSON
  Composition composition;

  Scene() = default;
  Scene(Scene&& other) noexcept;
  Scene& operator=(Scene&& other) noexcept;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Layer* find(const std::string& name) const { return composition.find(name); }
};

// Reads and checks a scene; throws SceneError with one line on any fault.
Scene loadScene(const std::string& path);
// baseDir resolves relative font paths before the default font folder.
Scene parseScene(const nlohmann::json& doc, const std::string& baseDir);
// A font name or path resolved to an existing file ("" when none): as given, relative to
// baseDir, then in the default font folder.
std::string resolveFont(const std::string& font, const std::string& baseDir);

}  // namespace pvh
