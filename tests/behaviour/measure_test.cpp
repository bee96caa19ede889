// The text measurement as `pvhost measure` runs it on real text, against the bounds of the
// glyph vertices computed here from the font, on current (13.28) and older (13.14) hosts.
#include <cmath>
#include <limits>

#include "behaviour.h"

namespace pvbt {
namespace {

// One 26.6 unit is 1/64 = 0.0156 px, so the tolerance spans about three units.
constexpr double kTol = 0.05;  // the host's outlines are FreeType 26.6 points

const char* const kLegacy = "--api-version 13.14";

// Reads the host's output, where infinities arrive as strings. Anything else that is not a number,
// null included, becomes NaN, which fails each near or equal check it reaches.
double num(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v == "inf") return std::numeric_limits<double>::infinity();
  if (v == "-inf") return -std::numeric_limits<double>::infinity();
  return std::numeric_limits<double>::quiet_NaN();
}

// Runs the scene and insists on exactly one layer. On another count it records a failure and
// returns a record with the top-level keys the tests read, whose result of -1 cannot pass for the
// 0 a good run gives.
json measureOne(const json& scene, const std::string& arguments = "") {
  const std::vector<json> all = measureScene(scene, arguments);
  if (all.size() != 1) {
    ADD_FAILURE() << "expected one measured layer, got " << all.size();
    return json{{"coords", json::object()}, {"params", json::object()}, {"result", -1}};
  }
  return all.front();
}

struct HostVersion {
  const char* arguments;
  double unitScale;  // what an unscaled layer's scale reads as
};
// The older host reports scale in percent, the current one as a factor, so an unscaled layer reads
// 100 or 1.
const HostVersion kVersions[] = {{"", 1.0}, {kLegacy, 100.0}};

TEST(Measurement, PlainLayerIsTheVertexBoundGrownByTheExpansionOnBothHosts) {
  // Width takes both expansions, 7 + 3 = 10 px a side, height only the uniform 7; hence +20 and
  // +14 below.
  const json layer = textLayer({{"Uniform Expansion", 7}, {"Individual Expansion/Width", 3}});
  const Bounds b = boundsOf(layerVertices(layer));
  for (const HostVersion& v : kVersions) {
    SCOPED_TRACE(v.arguments);
    const json m = measureOne(composition({layer}), v.arguments);
    const json& c = m["coords"];
    EXPECT_EQ(m["result"], 0);
    EXPECT_EQ(c["noText"], false);
    EXPECT_NEAR(num(c["x0"]), b.left - 10, kTol);
    EXPECT_NEAR(num(c["y0"]), b.top - 7, kTol);
    EXPECT_NEAR(num(c["w"]), b.width() + 20, kTol);
    EXPECT_NEAR(num(c["h"]), b.height() + 14, kTol);
    EXPECT_NEAR(num(c["minSide"]), b.height() + 14, kTol);
    EXPECT_NEAR(num(c["maxSide"]), b.width() + 20, kTol);
    EXPECT_NEAR(num(c["rotDeg"]), 0, 1e-9);
    // desc and asc are measured from the layer's y position, 100 here, and leave the expansion
    // out.
    EXPECT_NEAR(num(c["desc"]), b.bottom - 100, kTol);
    EXPECT_NEAR(num(c["asc"]), b.top - 100, kTol);
    EXPECT_DOUBLE_EQ(num(c["refScale"]), v.unitScale);
    EXPECT_DOUBLE_EQ(num(c["scaleX"]), v.unitScale);
  }
}

TEST(Measurement, BorderPassAddsTheBorderExpansionAndTheFillPassDoesNot) {
  // The border's -3 adds to the uniform 10, leaving 7 px a side and 14 in total; the fill pass
  // keeps 10 and 20.
  const json layer = textLayer({{"Uniform Expansion", 10}, {"Border/Enable", true}, {"Border/Expansion", -3}});
  const Bounds b = boundsOf(layerVertices(layer));
  const json fill = measureOne(composition({layer}), "--pass fill");
  const json border = measureOne(composition({layer}), "--pass border");
  EXPECT_NEAR(num(fill["coords"]["w"]), b.width() + 20, kTol);
  EXPECT_NEAR(num(border["coords"]["w"]), b.width() + 14, kTol);
  EXPECT_NEAR(num(border["coords"]["h"]), b.height() + 14, kTol);
  EXPECT_NEAR(num(border["coords"]["x0"]), b.left - 7, kTol);
}

TEST(Measurement, TextWithoutOutlinesIsNoTextWithABoxOfTheExpansionsAlone) {
  for (const HostVersion& v : kVersions) {
    SCOPED_TRACE(v.arguments);
    // A space has an advance but no contour, so no vertex contributes and 2 * 10 = 20 is the whole
    // width and height.
    const json m = measureOne(composition({textLayer({{"Uniform Expansion", 10}}, " ")}), v.arguments);
    const json& c = m["coords"];
    EXPECT_EQ(m["result"], 0);
    EXPECT_EQ(c["noText"], true);
    EXPECT_DOUBLE_EQ(num(c["w"]), 20);
    EXPECT_DOUBLE_EQ(num(c["h"]), 20);
    EXPECT_DOUBLE_EQ(num(c["desc"]), -100) << "the bounds stay 0: desc = -py";
    EXPECT_DOUBLE_EQ(num(c["asc"]), -100);
  }
}

TEST(Measurement, LayerTurnedNinetyDegreesIsMeasuredInTheTextsUprightFrame) {
  json layer = textLayer({{"Uniform Expansion", 5}});
  layer["rotation"] = 90;
  // Without turn and position, the vertices give the text's box around its own origin, which is
  // what w, h, desc and asc should describe however the layer is turned.
  json upright = layer;
  upright["rotation"] = 0;
  upright["position"] = {0, 0};
  const Bounds local = boundsOf(layerVertices(upright));  // along the baseline, relative to the position
  for (const HostVersion& v : kVersions) {
    SCOPED_TRACE(v.arguments);
    const json c = measureOne(composition({layer}), v.arguments)["coords"];
    EXPECT_NEAR(num(c["rotDeg"]), 90, 1e-9);
    EXPECT_NEAR(num(c["w"]), local.width() + 10, kTol) << "the extent along the baseline";
    EXPECT_NEAR(num(c["h"]), local.height() + 10, kTol);
    // The upright top-left corner turned forward: on screen the turned box's top-right corner.
    EXPECT_NEAR(num(c["x0"]), 110 - (local.top - 5), kTol);
    // At 90 degrees (x, y) goes to (-y, x) before the position (110, 100) is added, so a corner at
    // (-5, -45) lands at (155, 95).
    EXPECT_NEAR(num(c["y0"]), 100 + (local.left - 5), kTol);
    EXPECT_NEAR(num(c["desc"]), local.bottom, kTol);
    EXPECT_NEAR(num(c["asc"]), local.top, kTol);
  }
}

// A text layer under a turned, scaled null: the current host sees the whole chain, the older
// host only the layer's own position, rotation and scale (the outlines include the parent).
TEST(Measurement, ParentedScaledLayerCountsTheParentOnlyOnTheCurrentHost) {
  json text = textLayer({{"Uniform Expansion", 4}});
  text["parent"] = "Rig";
  text["position"] = {-40, 12};
  text["scale"] = {100, 80};
  const json rig = {
      {"name", "Rig"}, {"type", "null"}, {"position", {160, 90}}, {"rotation", 30}, {"scale", {150, 150}}};
  const json scene = composition({text, rig});

  Placement own;
  own.px = -40, own.py = 12, own.sx = 100, own.sy = 80;
  Placement parent;
  parent.px = 160, parent.py = 90, parent.degrees = 30, parent.sx = parent.sy = 150;
  std::vector<Point> world = glyphVertices(fontPath(), "HI", 60);
  for (Point& p : world) p = parent(own(p));
  // The layer's position as the composition sees it: (-40, 12) scales to (-60, 18), turns to about
  // (-61, -14.4) and moves to about (99, 75.6).
  const Point worldPosition = parent(Point{-40, 12});
  const double r = 30 * M_PI / 180;
  // Undoes the parent's 30 degree turn about the composition's origin, not about the layer, so
  // bounds taken afterwards are in the text's upright frame.
  auto turnBack = [r](const Point& p) {
    return Point{p.x * std::cos(r) + p.y * std::sin(r), -p.x * std::sin(r) + p.y * std::cos(r)};
  };

  const json current = measureOne(scene)["coords"];
  const Bounds upright = boundsOf(world, turnBack);
  EXPECT_NEAR(num(current["rotDeg"]), 30, 1e-6);
  // Scales multiply down the chain: 1.0 * 1.5 across and 0.8 * 1.5 = 1.2 down.
  EXPECT_NEAR(num(current["scaleX"]), 1.5, 1e-9);
  EXPECT_NEAR(num(current["scaleY"]), 1.2, 1e-9);
  EXPECT_NEAR(num(current["w"]), upright.width() + 8, kTol);
  EXPECT_NEAR(num(current["h"]), upright.height() + 8, kTol);
  // The 4 px expansion is applied in the upright frame; the corner is then turned forward again,
  // since x0 and y0 are in composition space.
  const double cx = upright.left - 4, cy = upright.top - 4;
  EXPECT_NEAR(num(current["x0"]), cx * std::cos(r) - cy * std::sin(r), kTol);
  EXPECT_NEAR(num(current["y0"]), cx * std::sin(r) + cy * std::cos(r), kTol);
  EXPECT_NEAR(num(current["desc"]), upright.bottom - turnBack(worldPosition).y, kTol);
  EXPECT_NEAR(num(current["refScale"]), 1.2, 1e-9);

  const json legacy = measureOne(scene, kLegacy)["coords"];
  // No turn back here: a host that reads a rotation of 0 bounds the turned outlines along the
  // composition's axes.
  const Bounds axis = boundsOf(world);
  EXPECT_NEAR(num(legacy["rotDeg"]), 0, 1e-12) << "the parent's turn is not seen";
  EXPECT_DOUBLE_EQ(num(legacy["scaleX"]), 100);
  EXPECT_DOUBLE_EQ(num(legacy["scaleY"]), 80);
  EXPECT_NEAR(num(legacy["w"]), axis.width() + 8, kTol) << "the upright bound of the turned text";
  EXPECT_NEAR(num(legacy["h"]), axis.height() + 8, kTol);
  EXPECT_NEAR(num(legacy["x0"]), axis.left - 4, kTol);
  EXPECT_NEAR(num(legacy["y0"]), axis.top - 4, kTol);
  EXPECT_NEAR(num(legacy["desc"]), axis.bottom - 12, kTol) << "from the layer's own position";
  // Guards against both hosts giving the same box: the upright bound of tilted text must be larger
  // by more than 100 square pixels.
  EXPECT_GT(num(legacy["w"]) * num(legacy["h"]), num(current["w"]) * num(current["h"]) + 100);
}

TEST(Measurement, SquareAndPolygonModesSquareTheBoxAboutItsCentre) {
  for (const char* mode : {"Square", "Polygon"}) {
    SCOPED_TRACE(mode);
    // Individual expansions and the override are switched off outside Auto mode.
    const json layer =
        textLayer({{"Mode", mode}, {"Uniform Expansion", 6}, {"Individual Expansion/Height", 30},
                   {"@100", true}});
    const Bounds b = boundsOf(layerVertices(layer));
    ASSERT_GT(b.width(), b.height());
    const json c = measureOne(composition({layer}))["coords"];
    const double side = b.width() + 12;
    EXPECT_NEAR(num(c["w"]), side, kTol);
    EXPECT_NEAR(num(c["h"]), side, kTol);
    EXPECT_NEAR(num(c["minSide"]), side, kTol);
    EXPECT_NEAR(num(c["maxSide"]), side, kTol);
    EXPECT_NEAR(num(c["x0"]), b.left - 6, kTol);
    // The height grows equally above and below the text's centre, so the top moves up while the
    // left edge stays at the plain expansion.
    EXPECT_NEAR(num(c["y0"]), (b.top + b.bottom) / 2 - side / 2, kTol);
  }
}

TEST(Measurement, OverridePlacesTopAndBottomFromTheStoredExtentsScaledByTheHostsUnit) {
  // @102 and @103 are the stored extents below and above the position, @104 the reference scale
  // they were stored at.
  const json layer = textLayer({{"Uniform Expansion", 2}, {"@100", true}, {"@102", 15},
                                {"@103", -50}, {"@104", 1}});
  const Bounds b = boundsOf(layerVertices(layer));
  const json current = measureOne(composition({layer}))["coords"];
  // Top and bottom come from stored numbers, not from the font, so the tolerance can be tight. The
  // extent is 15 - (-50) = 65, plus 2 px twice.
  EXPECT_NEAR(num(current["y0"]), 100 - 50 - 2, 1e-9) << "no longer the text's top";
  EXPECT_NEAR(num(current["h"]), 65 + 4, 1e-9);
  EXPECT_NEAR(num(current["x0"]), b.left - 2, kTol) << "left and right still follow the text";
  EXPECT_NEAR(num(current["desc"]), b.bottom - 100, kTol) << "the extents are measured before the override";
  // A reference scale stored as a factor, read by an older host that sees percentages.
  const json legacy = measureOne(composition({layer}), kLegacy)["coords"];
  // Layer scale 100 over stored scale 1 stretches the 65 to 6500; the expansion is not multiplied.
  EXPECT_NEAR(num(legacy["h"]), 100 * 65 + 4, 1e-6);
}

TEST(Measurement, OverrideWithReferenceScaleZeroGivesABoxThatIsNotFinite) {
  // Neither case stores @104. One leaves the offsets unset too, the other gives an extent of 65,
  // so the zero scale is met with and without a distance to stretch.
  struct Case {
    json offsets;
  } cases[] = {{json::object()}, {{{"@102", 15}, {"@103", -50}}}};
  for (const Case& k : cases) {
    json effect = {{"@100", true}};
    effect.update(k.offsets);
    for (const HostVersion& v : kVersions) {
      SCOPED_TRACE(std::string(v.arguments) + " " + k.offsets.dump());
      const json m = measureOne(composition({textLayer(effect)}), v.arguments);
      EXPECT_EQ(m["result"], 0);
      EXPECT_FALSE(std::isfinite(num(m["coords"]["h"]))) << m["coords"]["h"];
      EXPECT_TRUE(std::isfinite(num(m["coords"]["w"])));
    }
  }
}

TEST(Measurement, ThirdResolutionScalesBySinglePrecisionFactors) {
  const json layer = textLayer({{"Uniform Expansion", 10}});
  const Bounds b = boundsOf(layerVertices(layer));
  const json m = measureOne(composition({layer}), "--resolution third");
  // 1/3 in single precision is about 1e-8 above the double quotient, so a 120 px width differs by
  // about 1e-6 px: far below kTol, yet visible to the exact comparisons with the full-size run
  // below.
  const double single = static_cast<double>(1.0f / 3.0f);
  ASSERT_EQ(single, 0.3333333432674408);
  EXPECT_EQ(num(m["params"]["dsx"]), 1.0 / 3.0) << "the record keeps the double quotient";
  const json& c = m["coords"];
  EXPECT_NEAR(num(c["w"]), (b.width() + 20) * single, kTol);
  EXPECT_NEAR(num(c["x0"]), (b.left - 10) * single, kTol);
  // The factor itself shows in a product far from any rounding of the vertices.
  const json full = measureOne(composition({layer}));
  EXPECT_DOUBLE_EQ(num(c["w"]), num(full["coords"]["w"]) * single);
  EXPECT_DOUBLE_EQ(num(c["h"]), num(full["coords"]["h"]) * single);
  EXPECT_DOUBLE_EQ(num(c["maxSide"]), num(full["coords"]["maxSide"]) * single);
  EXPECT_NE(num(c["w"]), num(full["coords"]["w"]) / 3.0);
}

}  // namespace
}  // namespace pvbt
