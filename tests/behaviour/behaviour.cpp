/*
 * Supplies the scenes, command runs, pixel counts and reference shapes that behaviour tests
 * combine. A scene is built as JSON, then either opened in the simulated host and rendered to a
 * frame, or written to a temporary file and measured by the command-line program. Regions are
 * signed-distance functions, negative inside, which the counting functions evaluate at pixel
 * centres. The command helpers share file names derived from the running test, so they work only
 * inside a test and one run at a time.
 */
#include "behaviour.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pvbt {

json composition(json layers, int width, int height) {
  // A one-layer brace list is the layer itself for some compilers: make it an array.
  if (layers.is_object()) layers = json::array({std::move(layers)});
  return {{"composition",
           {{"width", width}, {"height", height}, {"fps", 24}, {"duration", 1.0}, {"background", {0, 0, 0, 0}}}},
          {"layers", std::move(layers)}};
}

json textLayer(json effect, const std::string& text) {
  json l = {{"name", "Text"}, {"type", "text"},          {"text", text},           {"font", kFont},
            {"size", 60},     {"color", {255, 255, 255}}, {"position", {110, 100}}};
  // A null effect leaves the key out altogether, which gives a plain text layer.
  if (!effect.is_null()) l["effect"] = std::move(effect);
  return l;
}

// Position, text and size must be present, because a const json cannot insert a missing key;
// rotation, scale and anchor keep Placement's defaults when absent. The glyphs come from
// fontPath(), whatever font the layer names.
std::vector<Point> layerVertices(const json& layer) {
  Placement place;
  place.px = layer["position"][0];
  place.py = layer["position"][1];
  if (layer.contains("rotation")) place.degrees = layer["rotation"];
  if (layer.contains("scale")) place.sx = layer["scale"][0], place.sy = layer["scale"][1];
  if (layer.contains("anchor")) place.ax = layer["anchor"][0], place.ay = layer["anchor"][1];
  std::vector<Point> v = glyphVertices(fontPath(), layer["text"].get<std::string>(), layer["size"].get<double>());
  for (Point& p : v) p = place(p);
  return v;
}

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id separates parallel test processes, and replacing everything but letters and
// digits removes the slashes of parameterised test names. Two calls in one test return the same
// base.
std::string tempBase() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return ::testing::TempDir() + "pv2_behaviour_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace

// The arguments pass through the shell, so callers must quote paths themselves. A status of -1
// means that the command did not exit normally, for example because a signal ended it.
CommandRun runPvhost(const std::string& arguments) {
  const std::string base = tempBase();
  const std::string command = std::string(PV2_BUILD_DIR "/pvhost ") + arguments + " >'" + base + ".out' 2>'" +
                              base + ".err'";
  CommandRun r;
  const int st = std::system(command.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = readAll(base + ".out");
  r.err = readAll(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

std::vector<json> measureScene(const json& scene, const std::string& arguments) {
  const std::string path = tempBase() + ".json";
  {
    json doc = scene;
    // The command reads fonts relative to the scene file first, then from the font folder.
    std::ofstream(path) << doc.dump(1);
  }
  const CommandRun r = runPvhost("measure '" + path + "' --json " + arguments);
  std::remove(path.c_str());
  std::vector<json> objects;
  // A failed status is recorded without stopping, so whatever was printed is still parsed below.
  EXPECT_EQ(r.status, 0) << "pvhost measure " << arguments << ": " << r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      objects.push_back(json::parse(line));
    } catch (const std::exception&) {
      // A line that does not parse alone suggests indented output. Objects gathered so far are
      // dropped, so that parsing the whole text does not add them twice.
      objects.clear();
      try {
        json whole = json::parse(r.out);  // printed over several lines
        if (whole.is_array()) {
          for (auto& o : whole) objects.push_back(o);
        } else {
          objects.push_back(whole);
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << "pvhost measure printed no JSON (" << e.what() << "):\n" << r.out;
      }
      break;
    }
  }
  return objects;
}

double alphaAt(const pvh::Frame& f, int x, int y) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
  return pvh::framePixel(f, x, y).a;
}

namespace {

// The number of pixels tested goes to seen, which lets a test tell "no bad pixels" from "no pixels
// in the region".
long countWhere(const pvh::Frame& f, const std::function<bool(double)>& where,
                const std::function<bool(const pvh::Rgba&)>& bad, const Region& r, long* seen) {
  long n = 0, s = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      if (!where(r(x + 0.5, y + 0.5))) continue;
      ++s;
      n += bad(pvh::framePixel(f, x, y)) ? 1 : 0;
    }
  if (seen) *seen = s;
  return n;
}

}  // namespace

// The margin keeps blended edge pixels out of the count. With a left edge at 0 and a margin of
// 1.5, the centre at 1.5 is skipped and the one at 2.5 is the first counted.
long countInside(const pvh::Frame& f, const Region& r, double margin, const std::function<bool(const pvh::Rgba&)>& bad,
                 long* seen) {
  return countWhere(f, [margin](double d) { return d < -margin; }, bad, r, seen);
}

long countOutside(const pvh::Frame& f, const Region& r, double margin,
                  const std::function<bool(const pvh::Rgba&)>& bad, long* seen) {
  return countWhere(f, [margin](double d) { return d > margin; }, bad, r, seen);
}

// The largest of the four side distances decides. Beyond a corner this is not the straight-line
// distance: 3 to the right and 4 below gives 4, not 5.
Region boxRegion(const Bounds& b) {
  return [b](double x, double y) {
    return std::max(std::max(b.left - x, x - b.right), std::max(b.top - y, y - b.bottom));
  };
}

Region turnedBoxRegion(const Bounds& upright, double degrees, double cx, double cy) {
  const Region box = boxRegion(upright);
  const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
  // Turn the point back by the angle about the pivot, then test the upright box.
  return [=](double x, double y) {
    const double dx = x - cx, dy = y - cy;
    // With y pointing down, at 90 degrees a point 5 below the pivot is looked up 5 to its right in
    // the upright box, which is a clockwise turn.
    return box(cx + dx * c + dy * s, cy - dx * s + dy * c);
  };
}

Region polygonRegion(const std::vector<Point>& corners) {
  double area = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point a = corners[i], b = corners[(i + 1) % corners.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // The sign of the doubled area tells the corner order, so both orders give negative distances
  // inside. The square (0,0), (10,0), (10,10), (0,10) sums to 200, so sense is 1, and the point
  // (5,-2) lies 2 outside its first edge.
  const double sense = area > 0 ? 1 : -1;
  return [corners, sense](double x, double y) {
    // Taking the maximum over the edge lines describes the polygon only if it is convex.
    double worst = -1e300;
    for (size_t i = 0; i < corners.size(); ++i) {
      const Point a = corners[i], b = corners[(i + 1) % corners.size()];
      const double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
      // Distance outside the edge's line (positive on the outer side).
      worst = std::max(worst, -sense * (ex * (y - a.y) - ey * (x - a.x)) / len);
    }
    return worst;
  };
}

Bounds coveredBounds(const pvh::Frame& f, double threshold) {
  // These inverted limits are returned unchanged when no pixel is covered, so left > right marks
  // an empty result.
  Bounds b{1e9, 1e9, -1e9, -1e9};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (pvh::framePixel(f, x, y).a > threshold) {
        // The far edges are one past the pixel index: a lone pixel at (3, 4) gives 3 to 4 across
        // and 4 to 5 down.
        b.left = std::min<double>(b.left, x), b.right = std::max<double>(b.right, x + 1);
        b.top = std::min<double>(b.top, y), b.bottom = std::max<double>(b.bottom, y + 1);
      }
  return b;
}

void BehaviourTest::open(const json& scene, pvtest::Variant variant, pvh::HostOptions options) {
  // The host must exist before the scene is opened in it.
  makeHost(variant, options);
  openScene(scene.dump());
}

pvh::Frame BehaviourTest::render(double seconds, int bpc, int downsample, PF_Err* err, std::string* message) {
  pvh::FrameRequest request;
  request.compSeconds = seconds;
  request.bpc = bpc;
  request.downsample = downsample;
  pvh::Frame frame;
  std::string said;
  const PF_Err e = pvh::renderFrame(host(), request, frame, &said);
  // Passing err hands the judgement to the caller, even for an unexpected error; without it, an
  // error fails the test but the frame is still returned.
  if (err) {
    *err = e;
  } else {
    EXPECT_EQ(e, PF_Err_NONE) << said;
  }
  if (message) *message = said;
  return frame;
}

}  // namespace pvbt
