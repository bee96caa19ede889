/*
 * Writes frames to PNG files, reads them back and compares the pixels, and checks that a failed
 * write reports its path and leaves nothing behind. 8-bit frames must return byte for byte, while
 * float frames pass through sixteen bits and are compared with a tolerance.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "png_writer.h"
#include "worlds.h"

namespace {

// The process id keeps test runs that share a temporary directory apart.
std::string tempPath(const char* name) { return ::testing::TempDir() + "pv2_png_" + std::to_string(getpid()) + name; }

bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(Png, EightBitFramesRoundTripExactly) {
  pvh::Frame f;
  pvh::allocateFrame(f, 3, 2, PF_PixelFormat_ARGB32);
  // Steps of 11 give neighbouring bytes different values, so swapped channels or shifted pixels
  // would show.
  for (size_t i = 0; i < f.pixels8.size(); ++i) f.pixels8[i] = static_cast<unsigned char>(i * 11);
  const std::string path = tempPath("8.png");
  std::string error;
  ASSERT_TRUE(pvh::writePng(path, f, &error)) << error;
  pvh::Frame back;
  ASSERT_TRUE(pvh::readPng(path, back, &error)) << error;
  EXPECT_EQ(back.format, PF_PixelFormat_ARGB32);
  EXPECT_EQ(back.pixels8, f.pixels8);
  std::remove(path.c_str());
}

TEST(Png, FloatFramesBecomeSixteenBitStraightColour) {
  pvh::Frame f;
  pvh::allocateFrame(f, 2, 1, PF_PixelFormat_ARGB128);
  // Alpha comes first. In the second pixel red 2.0 must be clamped to 1 and green -1.0 to 0.
  const float px[8] = {0.5f, 0.25f, 1.0f, 0.0f, 1.0f, 2.0f, -1.0f, 0.125f};
  std::copy(px, px + 8, f.pixelsF.begin());
  const std::string path = tempPath("f.png");
  std::string error;
  ASSERT_TRUE(pvh::writePng(path, f, &error)) << error;
  pvh::Frame back;
  ASSERT_TRUE(pvh::readPng(path, back, &error)) << error;
  ASSERT_EQ(back.format, PF_PixelFormat_ARGB128);
  expectColor(pvh::framePixel(back, 0, 0), {0.25, 1.0, 0.0, 0.5}, 1e-4, "straight, not premultiplied");
  expectColor(pvh::framePixel(back, 1, 0), {1.0, 0.0, 0.125, 1.0}, 1e-4, "clamped to 0..1");
  std::remove(path.c_str());
}

TEST(Png, UnwritablePathFailsAndLeavesNoFile) {
  pvh::Frame f;
  pvh::allocateFrame(f, 2, 2, PF_PixelFormat_ARGB32);
  std::string error;
  EXPECT_FALSE(pvh::writePng("/nonexistent-dir/x/out.png", f, &error));
  EXPECT_NE(error.find("/nonexistent-dir/x/out.png"), std::string::npos) << error;
  const std::string dir = tempPath("dir");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  EXPECT_FALSE(pvh::writePng(dir, f, &error)) << "a directory in the way";
  rmdir(dir.c_str());
  // rmdir removes only an empty directory, so a file left inside by the writer would make this
  // fail.
  EXPECT_FALSE(exists(dir));
}

}  // namespace
