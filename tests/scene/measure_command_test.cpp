// `pvhost measure` on real text: the effect's own measurement through the host's suites,
// checked against glyph bounds taken from the font here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scene_helpers.h"

using scenetest::Box;
using scenetest::FontRef;

namespace {

// PV2_PVHOST names another pvhost to run (for a build whose pvhost lives elsewhere).
std::string pvhostPath() {
  // An empty variable counts as unset. The path is read once, when kPvhost is initialised, so
  // setting the variable inside a test has no effect.
  const char* other = std::getenv("PV2_PVHOST");
  return other && *other ? other : PV2_BUILD_DIR "/pvhost";
}
const std::string kPvhost = pvhostPath();

// status stays -1 if the command could not be started or did not exit normally. out holds standard
// output and errors together; lines holds only the JSON objects found in it.
struct MeasureRun {
  int status = -1;
  std::string out;
  std::vector<nlohmann::json> lines;
};

class MeasureCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st {};
    // Skipping in SetUp also skips the test body, so a build without pvhost reports skipped tests
    // instead of failures.
    if (stat(kPvhost.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) GTEST_SKIP() << "pvhost is not built";
  }
  MeasureRun measure(const std::string& sceneJson, const std::string& options) {
    // Process id and test name keep parallel runs apart. Several calls within one test share the
    // path, which works because each call removes its file before the next writes it.
    const std::string path = ::testing::TempDir() + "pv2_measure_" + std::to_string(getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
    // The temporary stream is closed at the end of this statement, so the scene is fully written
    // before pvhost reads it.
    std::ofstream(path) << sceneJson;
    MeasureRun r;
    // The path is quoted against spaces, while the options are left bare so that the shell splits
    // them into arguments. Joining the error stream lets tests search its messages in out.
    FILE* p = popen((kPvhost + " measure '" + path + "' " + options + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads until the command closes its output; calling pclose earlier would cut the report
    // short.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::remove(path.c_str());
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] == '{') r.lines.push_back(nlohmann::json::parse(line));
    return r;
  }
};

// Members go inside the layer object without a trailing comma. Text in more follows the closed
// layer, so it must begin with a comma, as in , {"name": "Rig", ...}.
std::string oneLayer(const std::string& members, const std::string& more = "") {
  return R"({"composition": {"width": 800, "height": 600, "fps": 30}, "layers": [{"name": "T", "type": "text", )" +
         members + "}" + more + "]}";
}

// The box that the measurement must find from the on-curve points, before expansions.
void expectMeasuredBox(const nlohmann::json& line, const Box& upright, double factor = 1.0) {
  // Takes the expansions from the run's own report, so no default is repeated here. With y
  // downward, left and top shrink while right and bottom grow: a box 60 wide with uniformExpansion
  // 10 and no other expansion must give w = 80.
  const auto& p = line["params"];
  const auto& c = line["coords"];
  const double u = p["uniformExpansion"];
  const double left = upright.left - (u + p["expandWidth"].get<double>() + p["expandLeft"].get<double>());
  const double right = upright.right + (u + p["expandWidth"].get<double>() + p["expandRight"].get<double>());
  const double top = upright.top - (u + p["expandHeight"].get<double>() + p["expandTop"].get<double>());
  const double bottom = upright.bottom + (u + p["expandHeight"].get<double>() + p["expandBottom"].get<double>());
  EXPECT_NEAR(c["w"].get<double>(), (right - left) * factor, 1e-6);
  EXPECT_NEAR(c["h"].get<double>(), (bottom - top) * factor, 1e-6);
  EXPECT_FALSE(c["noText"].get<bool>());
}

TEST_F(MeasureCommand, UprightTextGivesTheGlyphBox) {
  const MeasureRun r = measure(oneLayer(R"("text": "HI", "size": 100, "position": [100, 300], "effect": {})"), "--json");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.lines.size(), 1u) << r.out;
  FontRef font("DejaVuSans.ttf", 100);
  Box box = font.onCurveBox('H', 100, 300);
  // The second glyph starts one advance plus kerning after the first, and its two corners are
  // enough to widen the box.
  const Box i = font.onCurveBox('I', 100 + font.advance('H') + font.kerning('H', 'I'), 300);
  box.add(i.left, i.top);
  box.add(i.right, i.bottom);
  expectMeasuredBox(r.lines[0], box);
  const auto& c = r.lines[0]["coords"];
  // desc and asc are offsets from the baseline at y = 300 without the expansions; asc is negative
  // for letters standing above it.
  EXPECT_NEAR(c["desc"].get<double>(), box.bottom - 300, 1e-6);
  EXPECT_NEAR(c["asc"].get<double>(), box.top - 300, 1e-6);
  EXPECT_DOUBLE_EQ(c["scaleX"].get<double>(), 1.0);
  EXPECT_EQ(r.lines[0]["layer"], "T");
}

TEST_F(MeasureCommand, TurnedNinetyDegreesMeasuresAlongTheBaseline) {
  const MeasureRun r = measure(oneLayer(R"("text": "HH", "size": 80, "position": [400, 100], "rotation": 90, "effect": {})"),
                        "--json");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.lines.size(), 1u) << r.out;
  FontRef font("DejaVuSans.ttf", 80);
  // The reference stays unrotated at the origin: w and h must follow the text's own axes, so
  // neither the turn nor the position may change them.
  Box upright = font.onCurveBox('H');
  const Box second = font.onCurveBox('H', font.advance('H') + font.kerning('H', 'H'));
  upright.add(second.right, second.bottom);
  expectMeasuredBox(r.lines[0], upright);
  EXPECT_NEAR(r.lines[0]["coords"]["rotDeg"].get<double>(), 90, 1e-9);
}

TEST_F(MeasureCommand, BlankTextIsNoText) {
  const MeasureRun r = measure(oneLayer(R"("text": "   ", "position": [10, 40], "effect": {})"), "--json");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.lines.size(), 1u) << r.out;
  EXPECT_TRUE(r.lines[0]["coords"]["noText"].get<bool>());
  EXPECT_EQ(r.lines[0]["result"], 0);
  // With no outline only the position is left: 0 - 40 = -40. The result of 0 shows that blank text
  // is not an error.
  EXPECT_NEAR(r.lines[0]["coords"]["desc"].get<double>(), -40, 1e-9);
}

TEST_F(MeasureCommand, ParentedAndScaledAgainstTheLegacyHost) {
  const std::string scene = oneLayer(R"("text": "E", "size": 50, "position": [0, 0], "scale": [200, 200],
                                        "parent": "Rig", "effect": {})",
                                     R"(, {"name": "Rig", "type": "null", "position": [300, 200], "scale": [50, 50]})");
  // Scene and options are the same apart from the API version, so each difference below comes from
  // the host version.
  const MeasureRun current = measure(scene, "--json");
  const MeasureRun legacy = measure(scene, "--json --api-version 13.14");
  ASSERT_EQ(current.status, 0) << current.out;
  ASSERT_EQ(legacy.status, 0) << legacy.out;
  ASSERT_EQ(current.lines.size(), 1u);
  ASSERT_EQ(legacy.lines.size(), 1u);
  // The parent's half scale cancels the layer's double: a factor 1 on the new host, the own 200 % on the old one.
  EXPECT_NEAR(current.lines[0]["coords"]["scaleX"].get<double>(), 1.0, 1e-9);
  EXPECT_NEAR(legacy.lines[0]["coords"]["scaleX"].get<double>(), 200.0, 1e-9);
  // Both measure the same outlines; only the position differs (own (0, 0) against the parent's (300, 200)).
  EXPECT_NEAR(current.lines[0]["coords"]["w"].get<double>(), legacy.lines[0]["coords"]["w"].get<double>(), 1e-9);
  // asc is taken from the position's y, 200 on the new host and 0 on the old, so adding 200 to the
  // first makes them equal.
  EXPECT_NEAR(current.lines[0]["coords"]["asc"].get<double>() + 200, legacy.lines[0]["coords"]["asc"].get<double>(),
              1e-6);
  FontRef font("DejaVuSans.ttf", 50);
  expectMeasuredBox(current.lines[0], font.onCurveBox('E', 300, 200));
}

TEST_F(MeasureCommand, ThirdResolutionScalesInSinglePrecision) {
  const std::string scene = oneLayer(R"("text": "H", "size": 90, "position": [50, 100], "effect": {})");
  const MeasureRun full = measure(scene, "--json");
  const MeasureRun third = measure(scene, "--json --resolution third");
  ASSERT_EQ(full.lines.size(), 1u) << full.out;
  ASSERT_EQ(third.lines.size(), 1u) << third.out;
  // The float third is about 0.33333334, off from the double by some 1e-8, which EXPECT_DOUBLE_EQ
  // can tell apart. The reported dsx is nevertheless the double 1.0 / 3.0.
  const double factor = static_cast<double>(1.0f / 3.0f);
  EXPECT_DOUBLE_EQ(third.lines[0]["coords"]["w"].get<double>(), full.lines[0]["coords"]["w"].get<double>() * factor);
  EXPECT_DOUBLE_EQ(third.lines[0]["params"]["dsx"].get<double>(), 1.0 / 3.0);
}

TEST_F(MeasureCommand, TextReportAndBadInput) {
  const MeasureRun text = measure(oneLayer(R"("text": "H", "effect": {})"), "--pass border");
  ASSERT_EQ(text.status, 0) << text.out;
  EXPECT_NE(text.out.find("border pass"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    uniformExpansion = "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    noText = false"), std::string::npos) << text.out;

  const MeasureRun none = measure(oneLayer(R"("text": "H")"), "");
  // Status 2 covers a scene with no effect to measure and an unknown pass name; a scene that fails
  // to parse gives 1.
  EXPECT_EQ(none.status, 2) << none.out;
  const MeasureRun loop = measure(oneLayer(R"("text": "H", "parent": "T", "effect": {})"), "--json");
  EXPECT_EQ(loop.status, 1) << loop.out;
  EXPECT_NE(loop.out.find("parent loop"), std::string::npos) << loop.out;
  // Even with --json the error must be plain text, not an object a reader could take for a
  // measurement.
  EXPECT_TRUE(loop.lines.empty());
  const MeasureRun pass = measure(oneLayer(R"("text": "H", "effect": {})"), "--pass sideways");
  EXPECT_EQ(pass.status, 2) << pass.out;
}

}  // namespace
