// The info, panel and press commands of the pvhost program, run as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The check for a regular file matters because a directory can also pass the X_OK test, and one of
// the candidates, pvhost/pvhost, lies in a directory that has the name of the first candidate.
bool isProgram(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program under test: $PVHOST, else the one in the build tree.
std::string pvhostProgram() {
  // Taken as given, with no check that it can be run: a wrong path makes the tests fail instead of
  // skipping them, while an empty value skips them.
  if (const char* given = std::getenv("PVHOST")) return given;
  for (const char* candidate : {PV2_BUILD_DIR "/pvhost", PV2_BUILD_DIR "/bin/pvhost", PV2_BUILD_DIR "/pvhost/pvhost"})
    if (isProgram(candidate)) return candidate;
  return "";
}

// Worked out once, before main runs, so changing PVHOST from within a test has no effect.
const std::string kPvhost = pvhostProgram();

// Gives an empty string for a file that can't be opened, the same as for an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class PvhostCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kPvhost.empty()) GTEST_SKIP() << "pvhost is not built in " PV2_BUILD_DIR;
    // The process id and the test name keep test processes that run side by side out of each
    // other's files.
    dir_ = ::testing::TempDir() + "pvhost_cli_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("mkdir -p '" + dir_ + "'").c_str());
    scene_ = dir_ + "/scene.json";
    // The temporary stream closes at the end of this statement, so the scene is fully on disk
    // before any command reads it.
    std::ofstream(scene_) << R"({"composition": {"width": 400, "height": 200},
      "layers": [
        {"name": "Text", "type": "text", "text": "Hi", "font": "DejaVuSans.ttf", "size": 60, "position": [100, 120],
         "effect": {"Start Color": [10, 20, 30], "Gradient/End Color": [200, 100, 50]}},
        {"name": "Plate", "type": "solid", "size": [400, 200], "color": [0, 0, 0]}]})";
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when dir_ is still empty and there is nothing to
    // remove.
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // The arguments go through the shell as they are, so callers must quote paths and names with
  // spaces themselves. Output is read back from files in dir_, which each run overwrites. A status
  // of -1 means that the command did not end by exiting.
  Outcome run(const std::string& args) {
    Outcome r;
    const std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
    const int raw = std::system((kPvhost + " " + args + " >'" + out + "' 2>'" + err + "'").c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
  }

  static void expectOneErrorLine(const Outcome& r, const std::string& mention) {
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Has to come before the next check: for an empty text, size() - 1 wraps round to npos, which
    // is also what find returns, so the comparison would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line break must be the last character, which allows exactly one line and requires
    // it to be ended.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(mention), std::string::npos) << r.err;
  }

  std::string dir_, scene_;
};

TEST_F(PvhostCommand, InfoShowsTheRegistrationTheFlagsByNameAndTheParameterSet) {
  const Outcome r = run("info");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"match name: VHPV2", "version: 1.2.6 (stage develop, build 4) 0x93004",
                           "out_flags: 0x04000000 SEND_UPDATE_PARAMS_UI", "SUPPORTS_THREADED_RENDERING",
                           "Pelvane 2 v1.2.6", "Parameters: 110", "      @57 #94 \"Enable\" checkbox, default off"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(PvhostCommand, BadOptionsAndModulesAreOneLineOnStandardError) {
  expectOneErrorLine(run("info --app resolve"), "--app");
  expectOneErrorLine(run("info --api-version 13"), "--api-version");
  expectOneErrorLine(run("info --api-version 13.x"), "--api-version");
  expectOneErrorLine(run("info --plugin '" + dir_ + "/missing.so'"), "missing.so");
  // The scene file exists but is no module, so this covers a failed load, where the line above
  // covers a missing file.
  expectOneErrorLine(run("info --plugin '" + scene_ + "'"), "scene.json");
  expectOneErrorLine(run("frobnicate"), "frobnicate");
}

TEST_F(PvhostCommand, PanelNamesTheKnownLayersForAnUnknownOne) {
  expectOneErrorLine(run("panel '" + scene_ + "' --layer Nope"), "\"Text\", \"Plate\"");
  const Outcome r = run("panel '" + scene_ + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("    Start Color: (10, 20, 30)\n"), std::string::npos) << r.out;
}

TEST_F(PvhostCommand, PressWritesNothingOnErrorAndNamesWhatIsKnown) {
  const std::string out = dir_ + "/out.json";
  expectOneErrorLine(run("press '" + scene_ + "' Nope -o '" + out + "'"), "\"Swap Colors\"");
  expectOneErrorLine(run("press '" + scene_ + "' 'Swap Colors' --layer Plate -o '" + out + "'"), "Plate");
  // Checked after both failed presses, so neither an unknown button nor a layer without the effect
  // may leave an output file behind.
  EXPECT_FALSE(exists(out));
}

TEST_F(PvhostCommand, PressSavesTheChangedSceneAndOneUndoRestoresEveryValue) {
  const std::string out = dir_ + "/out.json";
  const Outcome r = run("press '" + scene_ + "' 'Swap Colors' -o '" + out + "' --undo");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("undo step \"Swap Colors\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@35 Gradient/Start Color: (10, 20, 30) -> (200, 100, 50)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("one undo restored every value"), std::string::npos) << r.out;
  // The saved scene must hold the swapped colours even though --undo ran in the same command: the
  // undo is only tried out and must not reach the file.
  const nlohmann::json saved = nlohmann::json::parse(readFile(out));
  const nlohmann::json& effect = saved["layers"][0]["effect"];
  // The keys stay as the scene wrote them, here the short "Start Color", although the report above
  // names the parameter by its full path.
  EXPECT_EQ(effect["Start Color"], nlohmann::json({200, 100, 50}));
  EXPECT_EQ(effect["Gradient/End Color"], nlohmann::json({10, 20, 30}));
  EXPECT_EQ(saved["layers"][1]["name"], "Plate");  // the rest of the scene as it was
}

}  // namespace
