// The pvhost render and draw commands as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "png_writer.h"

namespace {

struct CommandRun {
  // Stays -1 when the command could not be started or did not exit normally, so a check for 0
  // fails in those cases too.
  int status = -1;
  std::string output;  // stdout and stderr together
};

bool isFile(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The pvhost program of this build ("" when it is not built).
std::string pvhostPath() { return isFile(PV2_BUILD_DIR "/pvhost") ? PV2_BUILD_DIR "/pvhost" : ""; }

// The arguments go to a shell as they are, so a caller must quote whatever the shell would split
// or expand. An empty program path is not caught here; the fixture's SetUp skips the test first.
CommandRun pvhost(const std::string& args) {
  const std::string command = pvhostPath() + " " + args + " 2>&1";
  CommandRun r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  // Reads to end of file before pclose, so a command with much output cannot block on a full pipe.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Unlike isFile, this accepts a directory or any other kind of entry.
bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

class RenderCommand : public ::testing::Test {
 protected:
  // When the test is skipped, dir stays empty, and TearDown relies on that to delete nothing. The
  // process id and test name in the path keep tests running in parallel apart.
  void SetUp() override {
    if (pvhostPath().empty()) GTEST_SKIP() << "pvhost is not built";
    dir = ::testing::TempDir() + "pv2_cli_" + std::to_string(getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0755);
  }
  void TearDown() override {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Returns one name per line, hidden files included, and "" for an empty folder.
  std::string leftovers() {
    std::string names;
    FILE* p = popen(("ls -A '" + dir + "'").c_str(), "r");
    char buf[512];
    for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) names.append(buf, n);
    if (p) pclose(p);
    return names;
  }
  std::string dir;
  const std::string demo = PV2_SOURCE_DIR "/examples/demo.json";
};

TEST_F(RenderCommand, RendersTheDemoToAPicture) {
  const CommandRun r = pvhost("render " + demo + " -o " + dir + "/demo.png");
  ASSERT_EQ(r.status, 0) << r.output;
  pvh::Frame f;
  std::string error;
  ASSERT_TRUE(pvh::readPng(dir + "/demo.png", f, &error)) << error;
  EXPECT_EQ(f.width, 1280);
  EXPECT_EQ(f.height, 720);
  // The exact match also proves that no temporary file stays beside the picture.
  EXPECT_EQ(leftovers(), "demo.png\n");
}

TEST_F(RenderCommand, FloatFramesOfARangeBecomeSixteenBitFiles) {
  // The range includes both ends: 2-4 gives three frames, numbered 0002 to 0004 in place of ####.
  // Quarter resolution turns the width of 1280 into 320.
  const CommandRun r = pvhost("render " + demo + " -o " + dir + "/f_####.png --frames 2-4 --bpc 32 --resolution quarter");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"/f_0002.png", "/f_0003.png", "/f_0004.png"}) {
    pvh::Frame f;
    std::string error;
    ASSERT_TRUE(pvh::readPng(dir + name, f, &error)) << error;
    EXPECT_EQ(f.format, PF_PixelFormat_ARGB128) << "16-bit PNG";
    EXPECT_EQ(f.width, 320);
  }
  EXPECT_NE(r.output.find("3/3"), std::string::npos) << r.output;
}

TEST_F(RenderCommand, BadInputFailsWithOneClearLineAndWritesNothing) {
  struct Case {
    std::string args, says;
  } cases[] = {
      {"--bpc 16 -o " + dir + "/x.png", "909206881"},
      {"--frame 1000 -o " + dir + "/x.png", "outside the composition"},
      {"--time -1 -o " + dir + "/x.png", "outside the composition"},
      {"-o /nonexistent-folder/x.png", "cannot write"},
      {"--frames 0-3 -o " + dir + "/x.png", "####"},
      {"--resolution double -o " + dir + "/x.png", "--resolution"},
  };
  for (const Case& c : cases) {
    const CommandRun r = pvhost("render " + demo + " " + c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
    // The cases share one folder, so a file left by one would fail the later ones too.
    EXPECT_EQ(leftovers(), "") << c.args;
  }
}

TEST_F(RenderCommand, DrawWritesOnePassAndRefusesSixteenBits) {
  CommandRun r = pvhost("draw " + demo + " --pass border -o " + dir + "/border.png");
  ASSERT_EQ(r.status, 0) << r.output;
  pvh::Frame f;
  std::string error;
  ASSERT_TRUE(pvh::readPng(dir + "/border.png", f, &error)) << error;
  long opaque = 0;
  // Steps four bytes a pixel and reads the first, the alpha, counting only fully opaque pixels.
  for (size_t i = 0; i < f.pixels8.size(); i += 4) opaque += f.pixels8[i] == 255;
  EXPECT_GT(opaque, 1000) << "the border was drawn";
  r = pvhost("draw " + demo + " --pass fill --bpc 16 -o " + dir + "/x.png");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("909206881"), std::string::npos) << r.output;
  // Checks this one name because border.png from the first command is still in the folder.
  EXPECT_FALSE(exists(dir + "/x.png"));
}

}  // namespace
