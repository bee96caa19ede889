// Whole frames of the real module through the smart-render protocol, checked by properties a
// wrong drawing would break. The text's box comes from the font, not from the code under test.
#include <cmath>

#include "behaviour.h"
#include "scene.h"

namespace pvbt {
namespace {

using pvtest::Variant;

// Colours run from 0 to 1. The alpha test is one-sided, so a pixel with the right colour that is
// partly transparent fails.
bool near(const pvh::Rgba& c, double r, double g, double b, double tol) {
  return std::fabs(c.r - r) <= tol && std::fabs(c.g - g) <= tol && std::fabs(c.b - b) <= tol && c.a > 0.98;
}


class Pictures : public BehaviourTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(Pictures, FillCoversTheTextsBoxAndNothingOutsideIt) {
  const json layer = textLayer({{"Uniform Expansion", 12}, {"Color", {255, 0, 0}}});
  open(composition({layer}), GetParam());
  const pvh::Frame f = render();
  // The expected box comes from the font's vertices plus the 12 px expansion, so the drawing is
  // not compared with its own measurement.
  const Region box = boxRegion(grown(boundsOf(layerVertices(layer)), 12));
  long inside = 0, outside = 0;
  // Counts the pixels that break the rule, so 0 is a pass; the 1.5 px margin leaves out the
  // antialiased edge. The number of pixels examined comes back in inside and outside, and the
  // minimums below keep an empty region from passing.
  EXPECT_EQ(countInside(f, box, 1.5, [](const pvh::Rgba& c) { return !opaque(c); }, &inside), 0);
  EXPECT_EQ(countOutside(f, box, 1.5, [](const pvh::Rgba& c) { return !clear(c); }, &outside), 0);
  EXPECT_GT(inside, 4000);
  EXPECT_GT(outside, 40000);
  // The margin between the text and the box's edge is the fill's colour.
  const Bounds b = grown(boundsOf(layerVertices(layer)), 12);
  // Four pixels in from the left edge lies within the 12 px expansion, clear of the glyphs, so the
  // colour is the fill's.
  EXPECT_TRUE(near(pvh::framePixel(f, static_cast<int>(b.left) + 4, static_cast<int>((b.top + b.bottom) / 2)), 1, 0,
                   0, 0.01));
}

TEST_P(Pictures, TurnedLayerTurnsTheBoxWithIt) {
  json layer = textLayer({{"Uniform Expansion", 8}, {"Color", {255, 0, 0}}});
  layer["rotation"] = 30;
  layer["position"] = {130, 70};
  open(composition({layer}), GetParam());
  const pvh::Frame f = render();
  // The box in the text's own upright frame, turned about the origin like the measurement does.
  json upright = layer;
  upright["rotation"] = 0;
  const double r = 30 * M_PI / 180;
  // The inverse turn about the origin. Bounding the turned-back points and turning that box
  // forward by 30 degrees gives the tight slanted box; bounding the points as they stand would
  // give the upright one.
  auto turnBack = [r](const Point& p) {
    return Point{p.x * std::cos(r) + p.y * std::sin(r), -p.x * std::sin(r) + p.y * std::cos(r)};
  };
  const Bounds b = grown(boundsOf(layerVertices(layer), turnBack), 8);
  const Region box = turnedBoxRegion(b, 30, 0, 0);
  long inside = 0;
  EXPECT_EQ(countInside(f, box, 1.5, [](const pvh::Rgba& c) { return !opaque(c); }, &inside), 0);
  EXPECT_EQ(countOutside(f, box, 1.5, [](const pvh::Rgba& c) { return !clear(c); }), 0);
  EXPECT_GT(inside, 3000);
  // The upright box of the same text would cover its corners: they stay clear.
  const Bounds axis = grown(boundsOf(layerVertices(layer)), 8);
  // Two pixels inside the upright box's corner: a drawing that ignored the rotation would fill
  // this pixel.
  EXPECT_LT(alphaAt(f, static_cast<int>(axis.left) + 2, static_cast<int>(axis.top) + 2), 0.02);
}

// Under a turned parent the current host turns the box with the text; an older host sees only
// the layer's own rotation (none) and draws the upright box around the turned text.
TEST_F(BehaviourTest, TurnedParentTurnsTheBoxOnlyOnTheCurrentHost) {
  json text = textLayer({{"Uniform Expansion", 6}, {"Color", {255, 0, 0}}});
  text["parent"] = "Rig";
  text["position"] = {-50, 15};
  const json rig = {
      {"name", "Rig"}, {"type", "null"}, {"position", {160, 80}}, {"rotation", 25}, {"scale", {120, 120}}};
  Placement parent;
  parent.px = 160, parent.py = 80, parent.degrees = 25, parent.sx = parent.sy = 120;
  std::vector<Point> world = glyphVertices(fontPath(), "HI", 60);
  // The text's own transform is only a shift by (-50, 15), so it can be added before the parent's
  // scale and turn.
  for (Point& p : world) p = parent(Point{p.x - 50, p.y + 15});
  const double r = 25 * M_PI / 180;
  auto turnBack = [r](const Point& p) {
    return Point{p.x * std::cos(r) + p.y * std::sin(r), -p.x * std::sin(r) + p.y * std::cos(r)};
  };
  // Minor 28 is the current host and expects the slanted box; 14 is the older one and expects the
  // upright one. The 6 px expansion is added after the parent's 120 percent, so it is not scaled
  // with the text.
  struct Case {
    A_short minor;
    Region box;
  } cases[] = {{28, turnedBoxRegion(grown(boundsOf(world, turnBack), 6), 25, 0, 0)},
               {14, boxRegion(grown(boundsOf(world), 6))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minor);
    pvh::HostOptions options;
    options.apiMinor = c.minor;
    open(composition({text, rig}), Variant::Mac, options);
    const pvh::Frame f = render();
    long inside = 0;
    EXPECT_EQ(countInside(f, c.box, 1.5, [](const pvh::Rgba& px) { return !opaque(px); }, &inside), 0);
    EXPECT_EQ(countOutside(f, c.box, 1.5, [](const pvh::Rgba& px) { return !clear(px); }), 0);
    EXPECT_GT(inside, 4000);
  }
}

TEST_P(Pictures, ThirdResolutionCoversTheBoxScaledDown) {
  const json layer = textLayer({{"Uniform Expansion", 12}, {"Color", {255, 0, 0}}});
  open(composition({layer}), GetParam());
  const pvh::Frame f = render(0, 32, 3);
  ASSERT_EQ(f.width, 107);
  const Bounds b = grown(boundsOf(layerVertices(layer)), 12);
  const Bounds third{b.left / 3, b.top / 3, b.right / 3, b.bottom / 3};
  const Region box = boxRegion(third);
  long inside = 0;
  EXPECT_EQ(countInside(f, box, 1.0, [](const pvh::Rgba& c) { return !opaque(c); }, &inside), 0);
  EXPECT_EQ(countOutside(f, box, 1.0, [](const pvh::Rgba& c) { return !clear(c); }), 0);
  // A third of each side leaves a ninth of the area, so 4000 pixels at full size shrink to about
  // 444.
  EXPECT_GT(inside, 300);
}

INSTANTIATE_TEST_SUITE_P(Variants, Pictures, pvtest::bothVariants(), pvtest::variantParamName);

// The regular polygon stands in the squared box, its first corner at the top, clockwise.
struct PolygonShape {
  Point centre;
  std::vector<Point> corners;
};
// Rebuilds the expected corners from the font. The box is squared on its width and centred
// vertically on the text, then the corners are set on a circle whose radius is half that side.
PolygonShape polygonShape(const json& layer, double expansion, int n) {
  const Bounds b = boundsOf(layerVertices(layer));
  const double side = b.width() + 2 * expansion;  // the text is wider than high
  const double x0 = b.left - expansion, y0 = (b.top + b.bottom) / 2 - side / 2;
  // Surface: the side plus one stroke width (2) plus the polygon stroke (2); margin 1 + 1.
  const int surface = static_cast<int>(std::ceil(side + 2) + 2);
  // The surface has whole pixels, so the centre follows its rounded size. A side of 100 gives a
  // surface of 104 and a centre at x0 + 50; a side of 100.3 gives 105 and x0 + 50.5, not x0 +
  // 50.15.
  PolygonShape p{{x0 - 2 + surface * 0.5, y0 - 2 + surface * 0.5}, {}};
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    // With y down, angle 0 is the top and growing angles go clockwise: for n = 4 the corners are
    // top, right, bottom, left.
    p.corners.push_back({p.centre.x + side / 2 * std::sin(a), p.centre.y - side / 2 * std::cos(a)});
  }
  return p;
}

TEST_F(BehaviourTest, PolygonCornersShowWhereTheyBelong) {
  for (int n : {3, 4}) {
    SCOPED_TRACE(n);
    json layer = textLayer({{"Mode", "Polygon"}, {"Number of Sides", n}, {"Uniform Expansion", 36},
                            {"Color", {255, 0, 0}}});
    // Small text with a wide expansion is needed to stay inside the triangle; a glyph reaching
    // past its edges would count as a stray pixel outside.
    layer["size"] = 30;
    layer["position"] = {140, 100};
    open(composition({layer}));
    const pvh::Frame f = render();
    const PolygonShape shape = polygonShape(layer, 36, n);
    const Region polygon = polygonRegion(shape.corners);
    long inside = 0;
    EXPECT_EQ(countInside(f, polygon, 1.5, [](const pvh::Rgba& c) { return !opaque(c); }, &inside), 0);
    EXPECT_EQ(countOutside(f, polygon, 1.5, [](const pvh::Rgba& c) { return !clear(c); }), 0);
    EXPECT_GT(inside, 3000);
    for (const Point& v : shape.corners) {
      // Dividing dx and dy by len gives a unit vector toward the centre: 7 px along it is well
      // inside the corner, 3 px against it is beyond the tip's antialiasing.
      const double dx = shape.centre.x - v.x, dy = shape.centre.y - v.y, len = std::hypot(dx, dy);
      // Just inside the corner toward the middle, and just beyond it.
      EXPECT_GT(alphaAt(f, static_cast<int>(v.x + 7 * dx / len), static_cast<int>(v.y + 7 * dy / len)), 0.9)
          << "corner at " << v.x << ", " << v.y;
      EXPECT_LT(alphaAt(f, static_cast<int>(v.x - 3 * dx / len), static_cast<int>(v.y - 3 * dy / len)), 0.1)
          << "beyond the corner at " << v.x << ", " << v.y;
    }
  }
}

// Border alone (Solo) around a box 10 px from the text: stretches along the middle of each side.
struct Side {
  const char* name;
  Bounds stretch;
};
// The inset keeps the strips off the corners, where two sides meet. halfWidth is measured from the
// box's edge, which is the middle of the stroke, so 2 px either way on a 6 px stroke leaves out 1
// px at each border for antialiasing.
std::vector<Side> sideStretches(const Bounds& box, double inset, double halfWidth) {
  return {{"Top", {box.left + inset, box.top - halfWidth, box.right - inset, box.top + halfWidth}},
          {"Right", {box.right - halfWidth, box.top + inset, box.right + halfWidth, box.bottom - inset}},
          {"Bottom", {box.left + inset, box.bottom - halfWidth, box.right - inset, box.bottom + halfWidth}},
          {"Left", {box.left - halfWidth, box.top + inset, box.left + halfWidth, box.bottom - inset}}};
}

json borderEffect(json more) {
  json e = {{"Uniform Expansion", 10},    {"Color", {255, 0, 0}},         {"Border/Enable", true},
            {"Border/Solo", true},        {"Border/Stroke Width", 6},     {"Border/Color", {0, 255, 0}}};
  // Entries in more replace the defaults of the same name, as the dash test does with the stroke
  // width.
  e.update(more);
  return e;
}

// Counts only pixels lying wholly inside the stretch: from 10.3 to 20.6 those are columns 11 to
// 19.
long stretchPixels(const pvh::Frame& f, const Bounds& s, const std::function<bool(const pvh::Rgba&)>& test) {
  long n = 0;
  for (int y = static_cast<int>(std::ceil(s.top)); y + 1 <= s.bottom; ++y)
    for (int x = static_cast<int>(std::ceil(s.left)); x + 1 <= s.right; ++x) n += test(pvh::framePixel(f, x, y));
  return n;
}
long stretchSize(const Bounds& s) {
  // Must count by the same rule as stretchPixels, or a full match could not equal it: floor(20.6)
  // - ceil(10.3) = 9 columns.
  const long columns = static_cast<long>(std::floor(s.right) - std::ceil(s.left));
  return columns * static_cast<long>(std::floor(s.bottom) - std::ceil(s.top));
}

TEST_F(BehaviourTest, BorderSideSwitchedOffLeavesThatSideEmpty) {
  const json plain = textLayer(json());
  const Bounds box = grown(boundsOf(layerVertices(plain)), 10);
  for (const Side& off : sideStretches(box, 6, 2)) {
    SCOPED_TRACE(off.name);
    open(composition({textLayer(borderEffect({{std::string("Individual Sides/") + off.name, false}}))}));
    const pvh::Frame f = render();
    // Each side is checked for each one switched off, so losing the wrong side, or a neighbour
    // along with it, is caught.
    for (const Side& s : sideStretches(box, 6, 2)) {
      const bool isOff = std::string(s.name) == off.name;
      const long good = stretchPixels(f, s.stretch, [isOff](const pvh::Rgba& c) {
        return isOff ? clear(c) : near(c, 0, 1, 0, 0.02);
      });
      EXPECT_EQ(good, stretchSize(s.stretch)) << s.name << (isOff ? " should be empty" : " should be green");
    }
    // The stroke reaches 3 px beyond the box; 4.5 adds the usual 1.5 px for the edge.
    EXPECT_EQ(countOutside(f, boxRegion(box), 4.5, [](const pvh::Rgba& c) { return !clear(c); }), 0);
  }
}

TEST_F(BehaviourTest, TrimWindowShowsOnlyItsStretchOfTheOutline) {
  const json plain = textLayer(json());
  const Bounds box = grown(boundsOf(layerVertices(plain)), 10);
  open(composition({textLayer(borderEffect({{"Trim Paths/Enable", true}, {"Trim Paths/End", 20}}))}));
  const pvh::Frame f = render();
  // A fifth of the outline from the top side's left end: all of it on the top side.
  const double end = box.left + 0.2 * 2 * (box.width() + box.height());
  // The cut must stay on the top side, or the hidden strip would be empty and prove nothing. On a
  // 100 by 60 box the outline is 320 px, so 20 percent ends 64 px along the top.
  ASSERT_LT(end, box.right - 10);
  const Bounds shown{box.left + 3, box.top - 2, end - 3, box.top + 2};
  const Bounds hidden{end + 3, box.top - 2, box.right - 4, box.top + 2};
  EXPECT_EQ(stretchPixels(f, shown, [](const pvh::Rgba& c) { return near(c, 0, 1, 0, 0.02); }), stretchSize(shown));
  EXPECT_EQ(stretchPixels(f, hidden, clear), stretchSize(hidden));
  for (const Side& s : sideStretches(box, 4, 2)) {
    if (std::string(s.name) == "Top") continue;
    EXPECT_EQ(stretchPixels(f, s.stretch, clear), stretchSize(s.stretch)) << s.name;
  }
}

TEST_F(BehaviourTest, DashesAlternateAlongTheWholeOutlineEvenWhereASideIsOff) {
  const json plain = textLayer(json());
  const Bounds box = grown(boundsOf(layerVertices(plain)), 10);
  json dashes = {{"Border/Stroke Width", 4}, {"Dashes/Enable", true}, {"Dashes/Length", 12}, {"Dashes/Gap", 12}};
  open(composition({textLayer(borderEffect(dashes))}));
  const pvh::Frame all = render();
  dashes["Individual Sides/Top"] = false;
  open(composition({textLayer(borderEffect(dashes))}));
  const pvh::Frame topOff = render();

  // The pattern starts at the top side's left end: on for 12 px, off for 12 px.
  long checked = 0;
  for (int x = static_cast<int>(std::ceil(box.left)) + 1; x < box.right - 2; ++x) {
    // Adding 0.5 takes the pixel's centre. At 30 px along, the phase is 6, a dash; at 40 px it is
    // 16, a gap.
    const double along = x + 0.5 - box.left, phase = std::fmod(along, 24);
    if (std::fabs(phase - 12) < 2 || phase < 2 || phase > 22) continue;  // near a dash end
    const double a = alphaAt(all, x, static_cast<int>(box.top));
    ++checked;
    if (phase < 12) {
      EXPECT_GT(a, 0.9) << "a dash at " << along << " px along the top";
    } else {
      EXPECT_LT(a, 0.1) << "a gap at " << along << " px along the top";
    }
    // The corners stay (tiny at this roundness), the side between them is empty.
    if (x > box.left + 3 && x < box.right - 4) {
      EXPECT_LT(alphaAt(topOff, x, static_cast<int>(box.top)), 0.02) << "the top side is off at " << x;
    }
  }
  EXPECT_GT(checked, 40);
  // Down the right side the pattern continues from the top side's length.
  long rightChecked = 0;
  for (int y = static_cast<int>(std::ceil(box.top)) + 2; y < box.bottom - 2; ++y) {
    // The top's full width is counted although that side is not drawn. With a width of 110, 15 px
    // down is 125 along, phase 5, a dash; a pattern restarted at the corner would have a gap
    // there.
    const double along = box.width() + (y + 0.5 - box.top), phase = std::fmod(along, 24);
    if (std::fabs(phase - 12) < 2.5 || phase < 2.5 || phase > 21.5) continue;
    ++rightChecked;
    const double a = alphaAt(topOff, static_cast<int>(box.right), y);
    if (phase < 12) {
      EXPECT_GT(a, 0.9) << "a dash at " << along;
    } else {
      EXPECT_LT(a, 0.1) << "a gap at " << along;
    }
  }
  EXPECT_GT(rightChecked, 10);
  // Apart from the top side the two pictures agree.
  long differ = 0;
  // Starts 4 px below the box's top, past the 2 px the stroke reaches inward, so that the missing
  // side is not counted as a difference.
  for (int y = static_cast<int>(box.top) + 4; y < all.height; ++y)
    for (int x = 0; x < all.width; ++x)
      differ += std::fabs(pvh::framePixel(all, x, y).a - pvh::framePixel(topOff, x, y).a) > 0.02;
  EXPECT_EQ(differ, 0);
}

// Alpha along a row, and how many pixels between clear and opaque.
int partialRun(const std::vector<double>& a, size_t from, int step) {
  int n = 0;
  // Walks from one end toward the shape and stops at the first opaque pixel: 0, 0, 0.3, 0.7, 1
  // gives 2. Without an opaque pixel it goes on to the other end. The index is signed because a
  // step of -1 has to pass below 0 to end the loop.
  for (long i = static_cast<long>(from); i >= 0 && i < static_cast<long>(a.size()); i += step) {
    if (a[i] > 0.98) break;
    n += a[i] > 0.02;
  }
  return n;
}

TEST_F(BehaviourTest, MotionBlurSmearsAlongTheMoveAndNotAcrossIt) {
  auto frameWith = [&](bool blur) {
    json layer = textLayer({{"Uniform Expansion", 10}, {"Color", {255, 0, 0}}});
    layer["motion_blur"] = blur;
    // From -130 to 350 in one second, so at 0.5 s the layer stands at 110, the position used for
    // the sharp box below.
    layer["position"] = {{"keys", {{0, {-130, 100}}, {1, {350, 100}}}}};
    json doc = composition({layer});
    doc["composition"]["motion_blur"] = true;
    doc["composition"]["shutter_angle"] = 180;
    // 180 degrees is half a frame and -90 opens it a quarter frame early, so the exposure runs
    // equally far before and after the frame's time.
    doc["composition"]["shutter_phase"] = -90;
    open(doc);
    return render(0.5);
  };
  const pvh::Frame sharp = frameWith(false), smeared = frameWith(true);
  json at = textLayer(json());
  at["position"] = {110, 100};
  const Bounds box = grown(boundsOf(layerVertices(at)), 10);
  const int row = static_cast<int>((box.top + box.bottom) / 2), column = static_cast<int>((box.left + box.right) / 2);
  auto rowOf = [row](const pvh::Frame& f) {
    std::vector<double> a;
    for (int x = 0; x < f.width; ++x) a.push_back(alphaAt(f, x, row));
    return a;
  };
  auto columnOf = [column](const pvh::Frame& f) {
    std::vector<double> a;
    for (int y = 0; y < f.height; ++y) a.push_back(alphaAt(f, column, y));
    return a;
  };
  // 480 px/s, 24 fps, half a frame open: 10 px of travel, centred on the frame's time.
  const std::vector<double> sRow = rowOf(sharp), mRow = rowOf(smeared);
  EXPECT_LE(partialRun(sRow, sRow.size() - 1, -1), 2);
  EXPECT_LE(partialRun(sRow, 0, 1), 2);
  // The travel gives about 10 partial pixels; asking for 7 leaves room for those at the ends that
  // count as clear or opaque.
  EXPECT_GE(partialRun(mRow, mRow.size() - 1, -1), 7) << "leading edge";
  EXPECT_GE(partialRun(mRow, 0, 1), 7) << "trailing edge";
  // The ramp falls steadily toward the direction of travel, and is centred on the sharp edge.
  int rising = 0;
  for (int x = static_cast<int>(box.right) - 8; x < static_cast<int>(box.right) + 8; ++x)
    rising += mRow[x + 1] > mRow[x] + 1e-3;
  EXPECT_EQ(rising, 0);
  EXPECT_NEAR(mRow[static_cast<int>(box.right)], 0.5, 0.2);
  EXPECT_NEAR(mRow[static_cast<int>(box.left)], 0.5, 0.2);
  // Edges along the motion stay sharp.
  const std::vector<double> mColumn = columnOf(smeared);
  EXPECT_LE(partialRun(mColumn, 0, 1), 2);
  EXPECT_LE(partialRun(mColumn, mColumn.size() - 1, -1), 2);
}

TEST_F(BehaviourTest, LinearGradientRunsFromStartColourToEndColour) {
  const json effect = {{"Uniform Expansion", 10},     {"Gradient/Enable", true},         {"Gradient/Type", "Linear"},
                       {"Gradient/Start Color", {255, 0, 0}}, {"Gradient/End Color", {0, 0, 255}},
                       {"@36", 50}, {"@37", 0}, {"@39", 50}, {"@40", 100}};
  open(composition({textLayer(effect)}));
  const pvh::Frame f = render();
  const Bounds box = grown(boundsOf(layerVertices(textLayer(json()))), 10);
  // From half a stroke width above the box to half a stroke width below it (stroke width 2).
  const int x = static_cast<int>(box.left) + 4;
  for (int y = static_cast<int>(box.top) + 2; y < box.bottom - 2; y += 3) {
    // t is 0 one pixel above the box and 1 one pixel below it. For a height of 60, a pixel centre
    // 30 px down gives 31 / 62 = 0.5, an even mix of red and blue. The column lies in the 10 px
    // margin, off the glyphs.
    const double t = (y + 0.5 - (box.top - 1)) / (box.height() + 2);
    EXPECT_TRUE(near(pvh::framePixel(f, x, y), 1 - t, 0, t, 0.04))
        << "row " << y << " t " << t << ": " << pvh::framePixel(f, x, y).r << " " << pvh::framePixel(f, x, y).b;
  }
}

TEST_F(BehaviourTest, RadialGradientRunsFromItsCentreToItsRadius) {
  const json effect = {{"Uniform Expansion", 10},     {"Gradient/Enable", true},         {"Gradient/Type", "Radial"},
                       {"Gradient/Start Color", {255, 255, 0}}, {"Gradient/End Color", {0, 0, 255}},
                       {"@32", 50}, {"@33", 50}, {"Gradient/Smoothness", 50}};
  open(composition({textLayer(effect)}));
  const pvh::Frame f = render();
  const Bounds box = grown(boundsOf(layerVertices(textLayer(json()))), 10);
  // The expected radius is half the box's width, so the ramp ends at the left and right edges
  // while the middle of the top and bottom is still a mix.
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2, radius = box.width() / 2;
  struct Probe {
    int x, y;
  } probes[] = {{static_cast<int>(box.left) + 3, static_cast<int>(cy)},
                {static_cast<int>(cx), static_cast<int>(box.top) + 3},
                {static_cast<int>(cx) + 30, static_cast<int>(box.bottom) - 3},
                {static_cast<int>(box.left) + 2, static_cast<int>(box.top) + 2}};
  // The probes lie in the 10 px margin around the text, so no glyph colour mixes in. The last one,
  // near a corner, is where holding t at 1 matters.
  for (const Probe& p : probes) {
    const double t = std::min(1.0, std::hypot(p.x + 0.5 - cx, p.y + 0.5 - cy) / radius);
    const pvh::Rgba c = pvh::framePixel(f, p.x, p.y);
    EXPECT_TRUE(near(c, 1 - t, 1 - t, t, 0.04)) << p.x << ", " << p.y << " t " << t << ": " << c.r << " " << c.b;
  }
}

TEST_F(BehaviourTest, StoredExtentsDecideTopAndBottomOnceTheOverrideIsOn) {
  json layer = textLayer({{"Uniform Expansion", 5}, {"Color", {255, 0, 0}}}, "Hp");
  open(composition({layer}));
  pvh::EffectInstance& effect = instance();
  std::string undoName;
  // Parameter 101 acts as a button: reporting it changed measures "Hp" and fills 102 to 104, which
  // are read back below.
  ASSERT_EQ(host().userChanged(effect, 101, &undoName), PF_Err_NONE);
  EXPECT_EQ(undoName, "Update Descenders");
  const Bounds hp = boundsOf(layerVertices(layer));
  EXPECT_NEAR(number(102), hp.bottom - 100, 0.05) << "Offset Down";
  EXPECT_NEAR(number(103), hp.top - 100, 0.05) << "Offset Up";
  EXPECT_DOUBLE_EQ(number(104), 1.0) << "Reference Scale: the layer's scale as a factor";

  // Other text, override on: top and bottom stay where the stored extents put them.
  host().scene().find("Text")->text = "HI";
  pvh::ParamValue on;
  on.x = 1;
  ASSERT_EQ(host().changeValue(effect, 100, on), PF_Err_NONE);
  const pvh::Frame f = render();
  layer["text"] = "HI";
  const Bounds hi = boundsOf(layerVertices(layer));
  const Bounds expected{hi.left - 5, hp.top - 5, hi.right + 5, hp.bottom + 5};
  // Without a descent this far below HI, the picture would look much the same whether or not the
  // override took effect.
  ASSERT_GT(hp.bottom, hi.bottom + 5) << "the stored descender reaches below the new text";
  EXPECT_EQ(countInside(f, boxRegion(expected), 1.5, [](const pvh::Rgba& c) { return !opaque(c); }), 0);
  EXPECT_EQ(countOutside(f, boxRegion(expected), 1.5, [](const pvh::Rgba& c) { return !clear(c); }), 0);
}

TEST_F(BehaviourTest, OverrideWithoutAStoredScaleDrawsNothingAndReportsNothing) {
  // @104 stays unset, the case in which the measured height is not finite; the expected result is
  // no box at all, not an error from the render.
  open(composition({textLayer({{"@100", true}, {"@102", 15}, {"@103", -50}, {"Color", {255, 0, 0}}})}));
  const pvh::Frame f = render();
  // Nothing but the text itself.
  json plain = composition({textLayer(json())});
  open(plain);
  const pvh::Frame text = render();
  long differ = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      differ += std::fabs(pvh::framePixel(f, x, y).a - pvh::framePixel(text, x, y).a) > 0.01;
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace pvbt
