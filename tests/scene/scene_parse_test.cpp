/*
 * Checks how JSON becomes a scene: values and defaults, keyframes, the error for each kind of bad
 * input, and loading from disk. The SceneParse and SceneErrors tests parse strings through
 * sceneFrom(), while the SceneLoad tests use loadScene(), where the file's path also matters for
 * messages and fonts. Layers point to their composition and to their parent, so a test keeps the
 * scene alive as long as it uses a layer.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>

#include "scene.h"
#include "scene_helpers.h"

using scenetest::sceneFrom;

namespace {

// Title names Rig as its parent before Rig appears, so parents cannot be resolved while the layers
// are read in order. Within the raw string \n is a JSON escape, which the parser turns into a real
// line break.
const char* kIssueScene = R"({"composition": {"width": 1920, "height": 1080, "fps": 30, "duration": 2.0,
                   "motion_blur": false, "shutter_angle": 180, "shutter_phase": -90,
                   "background": [0, 0, 0, 0]},
   "layers": [
     {"name": "Title", "type": "text", "text": "Hello\nworld", "font": "DejaVuSans-Bold.ttf",
      "size": 96, "color": [255, 255, 255], "leading": 1.2,
      "anchor": [0, 0], "position": [960, 540], "rotation": 0, "scale": [100, 100],
      "parent": "Rig", "motion_blur": false, "in_point": 0,
      "effect": {"Mode": "Polygon", "Border/Enable": true, "Border/Stroke Width": 6, "@36": 0, "#45": -3}},
     {"name": "Rig", "type": "null", "position": [0, 0], "rotation": {"keys": [[0, 0], [2, 90]]}},
     {"name": "Plate", "type": "solid", "size": [400, 200], "color": [30, 60, 200], "position": [960, 800]}]})";

TEST(SceneParse, ReadsTheDocumentedShape) {
  pvh::Scene scene = sceneFrom(kIssueScene);
  const pvh::Composition& comp = scene.composition;
  EXPECT_EQ(comp.width, 1920);
  EXPECT_EQ(comp.height, 1080);
  EXPECT_DOUBLE_EQ(comp.shutterPhase, -90);
  ASSERT_EQ(comp.layers.size(), 3u);

  const pvh::Layer& title = *comp.layers[0];
  EXPECT_EQ(title.type, pvh::Layer::Text);
  EXPECT_EQ(title.text, "Hello\nworld");
  EXPECT_EQ(title.fontPath, std::string(PVHOST_FONT_DIR) + "/DejaVuSans-Bold.ttf");
  // The parent is the very layer object that find() returns, not a copy or a name.
  EXPECT_EQ(title.parent, scene.find("Rig"));
  EXPECT_EQ(title.comp, &comp);
  // Effect settings stay available as JSON under the keys they were written with, including the #
  // and @ forms.
  EXPECT_EQ(title.effect["#45"], -3);

  const pvh::Layer& rig = *comp.layers[1];
  EXPECT_FALSE(rig.hasEffect());
  // Halfway between the keys at 0 s (0 degrees) and 2 s (90 degrees).
  EXPECT_DOUBLE_EQ(rig.rotation.valueAt(1.0), 45.0);

  const pvh::Layer& plate = *comp.layers[2];
  EXPECT_EQ(plate.type, pvh::Layer::Solid);
  EXPECT_DOUBLE_EQ(plate.solidSize[0], 400);
  EXPECT_DOUBLE_EQ(plate.solidColor[2], 200);
  // Half of the width of 400.
  EXPECT_DOUBLE_EQ(plate.anchor.valueAt(0)[0], 200);  // a solid turns about its centre
}

TEST(SceneParse, DefaultsAndMoveKeepLayersPointingAtTheirComposition) {
  pvh::Scene scene = sceneFrom(R"({"composition": {"width": 640, "height": 360}, "layers": [{"type": "text"}]})");
  // Each layer holds a pointer to its composition, which lives inside the scene. The move must
  // redirect it, or comp would go on pointing into the old object.
  pvh::Scene moved = std::move(scene);
  const pvh::Layer& l = *moved.composition.layers[0];
  // An unnamed layer is named after its place in the list, counted from 1.
  EXPECT_EQ(l.name, "Layer 1");
  EXPECT_EQ(l.text, "");
  EXPECT_EQ(l.fontPath, std::string(PVHOST_FONT_DIR) + "/DejaVuSans.ttf");
  EXPECT_EQ(l.comp, &moved.composition);
  EXPECT_DOUBLE_EQ(l.position.valueAt(0)[0], 320);  // the composition's centre
  EXPECT_DOUBLE_EQ(l.scale.valueAt(0)[1], 100);
}

TEST(SceneParse, KeysInterpolateLinearlyAndHoldOutside) {
  // The position keys are deliberately out of order, so they must be sorted by time. At 0.5 s a
  // quarter of the way from 0 to 2 is done: x = 0 + 100 * 0.25 = 25 and y = 50 - 50 * 0.25 = 37.5.
  // Before the first key and after the last the nearest value holds, so a single key is constant.
  pvh::Scene scene = sceneFrom(R"({"composition": {}, "layers": [{"name": "N", "type": "null",
      "position": {"keys": [[2, [100, 0]], [0, [0, 50]]]}, "rotation": {"keys": [[1, 30]]}}]})");
  const pvh::Layer& l = *scene.composition.layers[0];
  EXPECT_DOUBLE_EQ(l.position.valueAt(-1)[0], 0);
  EXPECT_DOUBLE_EQ(l.position.valueAt(0.5)[0], 25);
  EXPECT_DOUBLE_EQ(l.position.valueAt(0.5)[1], 37.5);
  EXPECT_DOUBLE_EQ(l.position.valueAt(9)[0], 100);
  EXPECT_DOUBLE_EQ(l.rotation.valueAt(0), 30);
}

// One row of the error table: a document that must be refused and the text its message must
// contain.
struct BadScene {
  const char* json;
  const char* message;  // a piece of the one error line
};

class SceneErrors : public ::testing::TestWithParam<BadScene> {};

TEST_P(SceneErrors, OneClearLine) {
  try {
    // FAIL() is reached only if parsing succeeds. An exception of another type is not caught here,
    // and GoogleTest reports it as a failure.
    sceneFrom(GetParam().json);
    FAIL() << "accepted: " << GetParam().json;
  } catch (const pvh::SceneError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
    // The message has to fit on one line, even where it lists a whole chain of layers.
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

// Each row breaks one rule, and its text is long enough to show which check fired. The two font
// rows differ on purpose: a missing name gives "not found", while /etc/hostname exists but is no
// font and gives "cannot be read". The loop rows expect the whole path back to its start, for one
// layer and for two. Misspelt fields such as fsp and postion must be refused rather than ignored,
// and so must an effect on a null layer.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneErrors,
    ::testing::Values(
        BadScene{R"([1, 2])", "JSON object"},
        BadScene{R"({"layers": []})", "missing \"composition\""},
        BadScene{R"({"composition": {}})", "\"layers\" must be an array"},
        BadScene{R"({"composition": {"width": "wide"}, "layers": []})", "composition: \"width\" must be a number"},
        BadScene{R"({"composition": {"width": 0}, "layers": []})", "\"width\" must lie in [1, 30000]"},
        BadScene{R"({"composition": {"height": 10.5}, "layers": []})", "\"height\" must be a whole number"},
        BadScene{R"({"composition": {"background": [0, 0]}, "layers": []})", "array of 3 or 4 numbers"},
        BadScene{R"({"composition": {"fsp": 30}, "layers": []})", "unknown field \"fsp\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "shape"}]})",
                 "layer \"A\": unknown layer type \"shape\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A"}]})", "layer \"A\": missing \"type\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "text", "font": "NoSuchFont.ttf"}]})",
                 "font file \"NoSuchFont.ttf\" not found"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "text", "font": "/etc/hostname"}]})",
                 "cannot be read"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "parent": "Ghost"}]})",
                 "layer \"A\": unknown parent \"Ghost\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "parent": "A"}]})",
                 "parent loop \"A\" -> \"A\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "parent": "B"},
                                                    {"name": "B", "type": "null", "parent": "A"}]})",
                 "parent loop \"A\" -> \"B\" -> \"A\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null"}, {"name": "A", "type": "null"}]})",
                 "duplicate layer name \"A\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "text", "size": "big"}]})",
                 "\"size\" must be a number"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "text", "size": -4}]})",
                 "\"size\" must lie in"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "solid", "size": [10]}]})",
                 "\"size\" must be an array of 2 numbers"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "text", "color": [0, 0, 300]}]})",
                 "\"color\" must lie in [0, 255]"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "position": [1, 2, 3]}]})",
                 "\"position\" must be an array of 2 numbers"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "rotation": [1]}]})",
                 "\"rotation\" must be a number or"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "rotation": {"keys": []}}]})",
                 "at least one key"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "scale": {"keys": [[0, 5]]}}]})",
                 "\"scale\" must be an array of 2 numbers"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "motion_blur": 1}]})",
                 "\"motion_blur\" must be true or false"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "text", "effect": [1]}]})",
                 "\"effect\" must be an object"},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "null", "effect": {}}]})",
                 "unknown field \"effect\""},
        BadScene{R"({"composition": {}, "layers": [{"name": "A", "type": "text", "postion": [0, 0]}]})",
                 "unknown field \"postion\""}));

// The temporary stream closes before the path is returned, so the file is complete when it is
// loaded. An existing file is overwritten, so every caller picks its own name.
std::string writeTemp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

TEST(SceneLoad, FileErrorsNameTheFile) {
  const std::string bad = writeTemp("pv2_bad.json", "{\"composition\": {,}");
  try {
    pvh::loadScene(bad);
    FAIL();
  } catch (const pvh::SceneError& e) {
    // rfind with start 0 can match only at the beginning, so this tests that the message starts
    // with the file's path.
    EXPECT_EQ(std::string(e.what()).rfind(bad + ": not valid JSON: ", 0), 0u) << e.what();
  }
  // A file that cannot be found raises the same exception type as bad content, so callers need
  // only one handler.
  EXPECT_THROW(pvh::loadScene(::testing::TempDir() + "pv2_missing.json"), pvh::SceneError);
  const std::string loop = writeTemp("pv2_loop.json", R"({"composition": {}, "layers": [
      {"name": "A", "type": "null", "parent": "A"}]})");
  try {
    pvh::loadScene(loop);
    FAIL();
  } catch (const pvh::SceneError& e) {
    // Errors in the content, not just in the syntax, are prefixed with the path too.
    EXPECT_EQ(std::string(e.what()).rfind(loop + ": layer \"A\": parent loop", 0), 0u) << e.what();
  }
}

TEST(SceneLoad, FontRelativeToTheSceneFile) {
  const std::string dir = ::testing::TempDir();
  {
    // Copies a real font under a new name next to the scene file. The inner block closes the
    // source, and the copy is closed at the end of its statement, before the scene is loaded.
    std::ifstream src(std::string(PVHOST_FONT_DIR) + "/DejaVuSerif.ttf", std::ios::binary);
    std::ofstream(dir + "pv2_local_font.ttf", std::ios::binary) << src.rdbuf();
  }
  // The font is given by bare name, so loading has to look in the scene file's own directory.
  const std::string path = writeTemp("pv2_font.json", R"({"composition": {}, "layers": [
      {"name": "A", "type": "text", "font": "pv2_local_font.ttf"}]})");
  pvh::Scene scene = pvh::loadScene(path);
  EXPECT_EQ(scene.composition.layers[0]->fontPath.find("pv2_local_font.ttf") != std::string::npos, true);
  EXPECT_EQ(scene.path, path);
}

TEST(SceneLoad, EveryExampleScene) {
  const std::string dir = std::string(PV2_SOURCE_DIR) + "/examples";
  DIR* d = opendir(dir.c_str());
  // Stops here if the directory cannot be opened, since readdir needs a valid handle.
  ASSERT_NE(d, nullptr);
  int count = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The length is tested first: for "." the value size() - 5 would wrap round to a huge number
    // and substr would throw.
    if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
    ++count;
    // Reports a broken example by name and goes on, so one run lists them all.
    EXPECT_NO_THROW(pvh::loadScene(dir + "/" + name)) << name;
  }
  closedir(d);
  // An empty directory would otherwise pass without loading a single scene.
  EXPECT_GT(count, 0);
}

}  // namespace
