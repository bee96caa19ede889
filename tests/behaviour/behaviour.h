// Behaviour tests: the real plug-in module driven through the simulated host, checked against
// references computed here (glyph vertices from the font) and by properties of the pictures.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "glyph_vertices.h"
#include "host_test.h"
#include "render.h"

namespace pvbt {

using nlohmann::json;

constexpr const char* kFont = "DejaVuSans-Bold.ttf";
inline std::string fontPath() { return std::string(PVHOST_FONT_DIR) + "/" + kFont; }

// A 320x180 composition (24 fps, 1 s, transparent) holding the layers.
json composition(json layers, int width = 320, int height = 180);
// A white text layer "Text" ("HI" at 60 px, baseline at 100, 110) carrying the effect.
json textLayer(json effect, const std::string& text = "HI");

// The text's vertices in composition space for the layer as textLayer() builds it.
std::vector<Point> layerVertices(const json& layer);

// What a command-line run printed and how it ended.
struct CommandRun {
  int status = -1;
  std::string out, err;
};
CommandRun runPvhost(const std::string& arguments);
// `pvhost measure FILE --json ARGS` on the scene: one object per layer with the effect.
std::vector<json> measureScene(const json& scene, const std::string& arguments = "");

// Straight alpha of a frame pixel; 0 outside the frame.
double alphaAt(const pvh::Frame& f, int x, int y);
// Pixels whose centre lies in the region (and a distance `margin` inside its edges), and those
// whose centre lies more than `margin` outside it.
using Region = std::function<double(double x, double y)>;  // signed distance, negative inside
long countInside(const pvh::Frame& f, const Region& r, double margin, const std::function<bool(const pvh::Rgba&)>& bad,
                 long* seen = nullptr);
long countOutside(const pvh::Frame& f, const Region& r, double margin,
                  const std::function<bool(const pvh::Rgba&)>& bad, long* seen = nullptr);
// Axis-aligned box, and a box turned by degrees clockwise about (cx, cy).
Region boxRegion(const Bounds& b);
Region turnedBoxRegion(const Bounds& upright, double degrees, double cx, double cy);
Region polygonRegion(const std::vector<Point>& corners);  // convex, any orientation
// The bounds of the covered pixels (alpha above the threshold).
Bounds coveredBounds(const pvh::Frame& f, double threshold = 0.5);

inline bool opaque(const pvh::Rgba& c) { return c.a > 0.98; }
inline bool clear(const pvh::Rgba& c) { return c.a < 0.02; }

class BehaviourTest : public pvtest::HostTest {
 protected:
  void open(const json& scene, pvtest::Variant variant = pvtest::Variant::Mac,
            pvh::HostOptions options = pvh::HostOptions());
  // Renders through the smart-render protocol; fails the test on an error unless err is given.
  pvh::Frame render(double seconds = 0, int bpc = 8, int downsample = 1, PF_Err* err = nullptr,
                    std::string* message = nullptr);
};

}  // namespace pvbt
