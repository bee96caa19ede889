/*
 * Renders small scenes built from inline JSON and judges the pixels, the rectangles the effect
 * reports and its error codes. A frame belongs to the scene opened last, because open() replaces
 * the host. SwitchTable renders the text once without the effect, to sort the pixels into kinds,
 * and once with it, to judge them. The later tests compare frames in pairs: two bit depths, two
 * resolutions, blur on and off, one thread against several. They allow a tolerance, except where
 * the same request is repeated and the pixels must be identical.
 */
#include <cstring>
#include <thread>
#include <vector>

#include "render_fixture.h"
#include "text.h"

namespace {

using nlohmann::json;

// Components run from 0 to 1, the scale framePixel also uses when 8-bit and float frames are
// compared directly.
const pvh::Rgba kWhite{1, 1, 1, 1}, kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

// Without the effect the plate would cover 100 x 60 pixels, so a count of zero shows that the
// effect's output replaces the layer rather than passing it through.
TEST_F(RenderTest, EffectOnASolidGivesATransparentFrameAndNoError) {
  open(comp(200, 120, json::array({{{"name", "Plate"}, {"type", "solid"}, {"size", {100, 60}},
                                    {"color", {200, 0, 0}}, {"position", {100, 60}},
                                    {"effect", {{"Color", {0, 255, 0}}}}}})));
  const pvh::Frame f = render();
  EXPECT_EQ(countPixels(f, [](int, int, const pvh::Rgba& c) { return c.a > 0; }), 0);
}

TEST_F(RenderTest, TextWithoutOutlinesGivesATransparentFrameAndNoError) {
  json layer = textLayer(json{{"Color", {0, 255, 0}}});
  // A space is a character without contours, so the layer has text but nothing to measure or draw.
  layer["text"] = " ";
  open(comp(200, 120, json::array({layer})));
  const pvh::Frame f = render();
  EXPECT_EQ(countPixels(f, [](int, int, const pvh::Rgba& c) { return c.a > 0; }), 0);
}

TEST_F(RenderTest, PreRenderClaimsTheWholeRequestedFrameWithExtraPixels) {
  open(comp(200, 120, json::array({textLayer(json{{"Color", {255, 0, 0}}})})));
  const pvh::Frame f = render(0, 8, 2);
  ASSERT_EQ(f.effects.size(), 1u);
  const pvh::EffectResult& r = f.effects[0];
  EXPECT_EQ(r.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
  // Left, top, right, bottom: 200 x 120 at downsample 2 is 100 x 60. The text fills only a part of
  // that, so a rectangle cut to the text would fail.
  const PF_LRect frame{0, 0, 100, 60};
  EXPECT_EQ(std::memcmp(&r.resultRect, &frame, sizeof frame), 0);
  EXPECT_EQ(std::memcmp(&r.maxResultRect, &frame, sizeof frame), 0);
}

TEST_F(RenderTest, LayersStackBottomUpOverTheBackground) {
  // Solids are centred on their position: Top covers x 30 to 70 and y 40 to 80, Bottom covers 10
  // to 110 both ways. The null between them must draw nothing. The probes below hit both solids,
  // then Bottom alone, then neither.
  json doc = comp(200, 120, json::array({
      {{"name", "Top"}, {"type", "solid"}, {"size", {40, 40}}, {"color", {0, 0, 255}}, {"position", {50, 60}}},
      {{"name", "Rig"}, {"type", "null"}},
      {{"name", "Bottom"}, {"type", "solid"}, {"size", {100, 100}}, {"color", {255, 0, 0}}, {"position", {60, 60}}}}));
  doc["composition"]["background"] = {0, 255, 0, 255};
  open(doc);
  const pvh::Frame f = render();
  EXPECT_TRUE(near(pvh::framePixel(f, 50, 60), {0, 0, 1, 1}, 0.01)) << "the first layer is on top";
  EXPECT_TRUE(near(pvh::framePixel(f, 100, 60), kRed, 0.01)) << "the last layer is at the bottom";
  EXPECT_TRUE(near(pvh::framePixel(f, 180, 10), kGreen, 0.01)) << "the background shows elsewhere";
}

// The box of the text's outline points in composition pixels.
struct Box {
  double left, top, right, bottom;
  bool inside(int x, int y, double margin) const {
    // Tests the pixel's centre, hence + 0.5. The margin shrinks this test and widens outside(), so
    // pixels near an edge belong to neither: with left = 40 and margin 2, x = 42 is the first
    // inside and x = 37 the last outside.
    return x + 0.5 > left + margin && x + 0.5 < right - margin && y + 0.5 > top + margin && y + 0.5 < bottom - margin;
  }
  bool outside(int x, int y, double margin) const {
    return x + 0.5 < left - margin || x + 0.5 > right + margin || y + 0.5 < top - margin || y + 0.5 > bottom + margin;
  }
};

Box outlineBox(const pvh::Scene& scene, double expansion) {
  // Starts inverted so that the first vertex sets all four sides.
  Box b{1e9, 1e9, -1e9, -1e9};
  for (const auto& c : pvh::textOutlines(*scene.find("Text"), 0))
    for (const auto& v : c.vertices) {
      b.left = std::min(b.left, v.x), b.right = std::max(b.right, v.x);
      b.top = std::min(b.top, v.y), b.bottom = std::max(b.bottom, v.y);
    }
  // A negative expansion moves each side inwards: with -12, left becomes left + 12 and right
  // becomes right - 12.
  return {b.left - expansion, b.top - expansion, b.right + expansion, b.bottom + expansion};
}

// The switches of the text composite, seen in the pixels: a red fill 12 px inside the text's
// box (so part of the text lies outside it), white text, transparent background.
class SwitchTable : public RenderTest {
 protected:
  pvh::Frame textAlone, frame;
  Box box{};

  // The plain text comes first, and the box is taken from that host's scene before the second
  // open() replaces it. Both documents hold the same text at the same place, so mask and box also
  // fit the second frame. A switch with the key of a default setting overrides it.
  void renderWith(json switches) {
    json effect = {{"Uniform Expansion", -12}, {"Color", {255, 0, 0}}};
    effect.update(switches);
    open(comp(300, 180, json::array({textLayer(json())})));
    textAlone = render();
    box = outlineBox(host->scene(), -12);
    open(comp(300, 180, json::array({textLayer(effect)})));
    frame = render();
  }
  // Partly covered edge pixels are neither text nor bare, so antialiasing cannot spoil a count.
  bool text(int x, int y) const { return pvh::framePixel(textAlone, x, y).a > 0.99; }
  bool bare(int x, int y) const { return pvh::framePixel(textAlone, x, y).a == 0; }
  // Pixels of a kind: text or bare, well inside or well outside the fill.
  long count(bool ofText, bool insideFill, const std::function<bool(const pvh::Rgba&)>& want) const {
    // Returns the pixels of the kind that fail the predicate, not those that meet it, which is why
    // the tests expect 0.
    long bad = 0, seen = 0;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        if (ofText ? !text(x, y) : !bare(x, y)) continue;
        if (insideFill ? !box.inside(x, y, 2) : !box.outside(x, y, 2)) continue;
        ++seen;
        if (!want(pvh::framePixel(frame, x, y))) ++bad;
      }
    // A kind without pixels would also give 0 bad ones and pass unnoticed.
    EXPECT_GT(seen, 20) << "too few pixels of the kind to judge";
    return bad;
  }
};

auto isWhite = [](const pvh::Rgba& c) { return near(c, kWhite, 0.02); };
auto isRed = [](const pvh::Rgba& c) { return near(c, kRed, 0.02); };
// Looks at alpha alone, since the colour of a transparent pixel carries no meaning.
auto isClear = [](const pvh::Rgba& c) { return c.a < 0.01; };

TEST_F(SwitchTable, DefaultShowsTheFillUnderTheWholeText) {
  renderWith(json::object());
  EXPECT_EQ(count(false, true, isRed), 0) << "fill inside its box";
  EXPECT_EQ(count(false, false, isClear), 0) << "nothing outside the box";
  EXPECT_EQ(count(true, true, isWhite), 0) << "text over the fill";
  EXPECT_EQ(count(true, false, isWhite), 0) << "text outside the fill still shows";
}

TEST_F(SwitchTable, SoloAloneShowsTheTextUnchanged) {
  renderWith({{"Border/Solo", true}});
  long differing = 0;
  // Compares the whole frame, including the edge pixels that count() leaves out, to within one
  // 8-bit step.
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      differing += !near(pvh::framePixel(frame, x, y), pvh::framePixel(textAlone, x, y), 1.0 / 255);
  EXPECT_EQ(differing, 0);
}

TEST_F(SwitchTable, MatteShowsTheTextOnlyInsideTheFill) {
  renderWith({{"Matting/Matte Text to Fill", true}});
  EXPECT_EQ(count(false, true, isRed), 0);
  EXPECT_EQ(count(true, true, isWhite), 0);
  EXPECT_EQ(count(true, false, isClear), 0) << "text outside the fill disappears";
}

TEST_F(SwitchTable, SoloWithMatteHidesTheFillAndKeepsTheMattedText) {
  // The hidden fill still acts as the matte: text outside its box vanishes although no red is
  // shown.
  renderWith({{"Border/Solo", true}, {"Matting/Matte Text to Fill", true}});
  EXPECT_EQ(count(false, true, isClear), 0) << "the fill is never shown";
  EXPECT_EQ(count(true, true, isWhite), 0);
  EXPECT_EQ(count(true, false, isClear), 0);
}

TEST_F(SwitchTable, SubtractCutsTheTextOutOfTheFill) {
  renderWith({{"Matting/Subtract Text from Fill", true}});
  EXPECT_EQ(count(false, true, isRed), 0);
  EXPECT_EQ(count(true, true, isClear), 0) << "holes where the text is";
  EXPECT_EQ(count(true, false, isClear), 0) << "the text itself is not drawn";
}

TEST_F(RenderTest, BorderUnderTheTextIsCoveredAndOverTheTextCovers) {
  auto renderBorder = [&](bool over) {
    // Shrinking the box by 20 px brings its edge into the letters, so the border crosses them and
    // the drawing order becomes visible.
    json effect = {{"Uniform Expansion", -20}, {"Border/Enable", true}, {"Border/Solo", true},
                   {"Border/Stroke Width", 10}, {"Border/Color", {0, 255, 0}}, {"Border/Place Border over Text", over}};
    open(comp(300, 180, json::array({textLayer(effect)})));
    return render();
  };
  const pvh::Frame under = renderBorder(false), over = renderBorder(true);
  long overlap = 0, wrongOrder = 0, border = 0;
  for (int y = 0; y < under.height; ++y)
    for (int x = 0; x < under.width; ++x) {
      const pvh::Rgba u = pvh::framePixel(under, x, y), o = pvh::framePixel(over, x, y);
      border += near(u, kGreen, 0.02);
      // A pixel that is white with the border under and green with it over proves that the switch
      // swapped the order; wrongOrder counts the opposite change.
      overlap += near(o, kGreen, 0.02) && near(u, kWhite, 0.02);
      wrongOrder += near(u, kGreen, 0.02) && near(o, kWhite, 0.02);
    }
  EXPECT_GT(border, 50) << "the border shows beside the text";
  EXPECT_GT(overlap, 20) << "where border and text meet, the later one wins";
  EXPECT_EQ(wrongOrder, 0);
}

json demoLayer() {
  json l = RenderTest::textLayer({{"Uniform Expansion", 14}, {"Roundness", 30}, {"Color", {40, 90, 200}},
                      {"Border/Enable", true}, {"Border/Stroke Width", 5}, {"Border/Color", {255, 200, 40}}});
  // The tilt and the rounded corners give slanted and curved edges, so the comparisons also meet
  // many partly covered pixels.
  l["rotation"] = 8;
  return l;
}

TEST_F(RenderTest, EightBitAndFloatFramesAgree) {
  open(comp(300, 180, json::array({demoLayer()})));
  const pvh::Frame f8 = render(0, 8), f32 = render(0, 32);
  ASSERT_EQ(f32.format, PF_PixelFormat_ARGB128);
  double worst = 0, sum = 0;
  long visible = 0;
  for (int y = 0; y < f8.height; ++y)
    for (int x = 0; x < f8.width; ++x) {
      const pvh::Rgba a = pvh::framePixel(f8, x, y), b = pvh::framePixel(f32, x, y);
      // Colours are weighted by alpha, because 8 bits store the colour of a faint pixel coarsely:
      // at alpha 0.01 a red difference of 0.5 counts as only 0.005.
      const double d = std::max(std::fabs(a.a - b.a), std::max({std::fabs(a.r * a.a - b.r * b.a),
                                                                 std::fabs(a.g * a.a - b.g * b.a),
                                                                 std::fabs(a.b * a.a - b.b * b.a)}));
      worst = std::max(worst, d), sum += d;
      visible += a.a > 0.5;
    }
  EXPECT_GT(visible, 3000) << "something was drawn";
  // The first limit bounds the worst pixel, the second the mean over the frame, so a small shift
  // everywhere fails too.
  EXPECT_LT(worst, 0.03);
  EXPECT_LT(sum / (f8.width * f8.height), 0.002);
}

TEST_F(RenderTest, HalfResolutionMatchesTheFullFrameScaledDown) {
  open(comp(300, 180, json::array({demoLayer()})));
  const pvh::Frame full = render(0, 32, 1), half = render(0, 32, 2);
  ASSERT_EQ(half.width, 150);
  ASSERT_EQ(half.height, 90);
  double sum = 0;
  long bad = 0;
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x) {
      double a = 0, r = 0;
      for (int k = 0; k < 4; ++k) {
        // k walks the 2 x 2 block of full-size pixels under one half-size pixel: offsets (0,0),
        // (1,0), (0,1), (1,1). Red is averaged premultiplied, so transparent pixels add no colour.
        const pvh::Rgba c = pvh::framePixel(full, 2 * x + k % 2, 2 * y + k / 2);
        a += c.a / 4, r += c.r * c.a / 4;
      }
      const pvh::Rgba h = pvh::framePixel(half, x, y);
      const double d = std::max(std::fabs(h.a - a), std::fabs(h.r * h.a - r));
      sum += d;
      bad += d > 0.35;
    }
  EXPECT_LT(sum / (half.width * half.height), 0.02);
  EXPECT_LE(bad, 40) << "only a few edge pixels may differ much";
}

TEST_F(RenderTest, SixteenBitFramesAreTheEffectsOwnError) {
  open(comp(200, 120, json::array({textLayer(json{{"Color", {255, 0, 0}}})})));
  // Handing over err stops render() from expecting success. The ledger is still checked after each
  // command, so the refused frame must release what it took.
  PF_Err err = 0;
  std::string message;
  render(0, 16, 1, &err, &message);
  EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_NE(message.find("illegal PF_PixelFormat 909206881"), std::string::npos) << message;
}

TEST_F(RenderTest, MotionBlurSmearsTheBoxAlongTheMove) {
  auto leadingRamp = [&](bool blur) {
    json layer = textLayer({{"Uniform Expansion", 10}, {"Color", {255, 0, 0}}});
    layer["motion_blur"] = blur;
    // At 0.5 s the layer is at x = 140, halfway between the keys and moving at 480 px/s.
    layer["position"] = {{"keys", {{0, {-100, 130}}, {1, {380, 130}}}}};
    json doc = comp(400, 180, json::array({layer}));
    // On in both runs, so only the layer's own switch differs.
    doc["composition"]["motion_blur"] = true;
    open(doc);
    const pvh::Frame f = render(0.5);
    // Partly covered pixels along the row through the middle of the box, right of the text.
    long partial = 0;
    for (int x = f.width - 1; x > 0; --x) {
      const double a = pvh::framePixel(f, x, 95).a;
      if (a > 0.98) break;
      partial += a > 0.02;
    }
    return partial;
  };
  // 480 px/s with a 180 degree shutter at 24 fps: 10 px of travel while the shutter is open.
  const long sharp = leadingRamp(false), smeared = leadingRamp(true);
  // A sharp edge leaves at most two partial pixels; a 10 px ramp gives about ten, and the limit of
  // 7 leaves room for its ends.
  EXPECT_LE(sharp, 2);
  EXPECT_GE(smeared, 7);
}

// Frames rendered on several threads at once equal the same frames rendered one by one; the
// Windows deliverable takes no render lock, so its smart renders really run side by side.
class ConcurrentFrames : public RenderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConcurrentFrames, MatchFramesRenderedOneByOne) {
  json layer = demoLayer();
  // Turning the layer makes each frame different, so results mixed up between threads would show.
  layer["rotation"] = {{"keys", {{0, 0}, {1, 45}}}};
  pvh::HostOptions options;
  options.pluginPath = GetParam();
  // The check after each command is off, as another thread may rightly hold something at that
  // moment; TearDown still checks at the end.
  open(comp(300, 180, json::array({layer})), options, false);
  std::vector<pvh::Frame> alone;
  for (int i = 0; i < 6; ++i) alone.push_back(render(i / 6.0, i % 2 ? 32 : 8));
  // Sized before the threads start, so each one writes its own element and nothing moves. Errors
  // begin at -1, so an unwritten slot cannot pass for PF_Err_NONE.
  std::vector<pvh::Frame> together(6);
  std::vector<PF_Err> errors(6, -1);
  std::vector<std::thread> threads;
  // i is captured by value because the loop goes on changing it while the threads run. Odd frames
  // are float and even ones 8-bit, so both depths overlap.
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      pvh::FrameRequest r;
      r.compSeconds = i / 6.0;
      r.bpc = i % 2 ? 32 : 8;
      errors[i] = pvh::renderFrame(*host, r, together[i], nullptr);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(errors[i], PF_Err_NONE);
    EXPECT_EQ(together[i].pixels8, alone[i].pixels8) << "frame " << i;
    EXPECT_EQ(together[i].pixelsF, alone[i].pixelsF) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, ConcurrentFrames, ::testing::Values(PVHOST_DEFAULT_PLUGIN, PVHOST_DEFAULT_PLUGIN_WIN));

TEST_F(RenderTest, WindowsVariantRendersSixteenBitFramesLikeEightBitOnes) {
  pvh::HostOptions options;
  options.pluginPath = PVHOST_DEFAULT_PLUGIN_WIN;
  open(comp(300, 180, json::array({demoLayer()})), options);
  const pvh::Frame f8 = render(0, 8), f16 = render(0, 16);
  // Confirms a real 16-bit frame, the request that the default plug-in answers with an error.
  ASSERT_EQ(f16.format, PF_PixelFormat_ARGB64);
  long differing = 0, visible = 0;
  for (int y = 0; y < f8.height; ++y)
    for (int x = 0; x < f8.width; ++x) {
      const pvh::Rgba a = pvh::framePixel(f8, x, y), b = pvh::framePixel(f16, x, y);
      visible += b.a > 0.5;
      // Premultiplied: the colour of a nearly transparent pixel is not defined closely.
      differing += !near({a.r * a.a, a.g * a.a, a.b * a.a, a.a}, {b.r * b.a, b.g * b.a, b.b * b.a, b.a}, 0.03);
    }
  EXPECT_GT(visible, 3000);
  EXPECT_EQ(differing, 0);
}

}  // namespace
