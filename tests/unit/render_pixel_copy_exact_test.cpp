// The row callbacks against the conversion rules worked out here in plain arithmetic, for every
// alpha and every colour value: each converted channel must match bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixelCopy.h"
#include "world.h"

namespace {

constexpr int kSide = 256;  // surface row = alpha, column = colour value

// Red runs through every value, green through every value backwards, blue through half of them.
unsigned redOf(unsigned c) { return c; }
unsigned greenOf(unsigned c) { return 255u - c; }
unsigned blueOf(unsigned c) { return c / 2u; }

std::vector<uint32_t> everyWord() {
  std::vector<uint32_t> words(kSide * kSide);
  for (unsigned a = 0; a < kSide; ++a)
    for (unsigned c = 0; c < kSide; ++c)
      words[a * kSide + c] = (a << 24) | (redOf(c) << 16) | (greenOf(c) << 8) | blueOf(c);
  return words;
}

// Every row of the surface through the callback into a world of the format, whose pixels all
// start as the marker bytes 0x5A.
PF_EffectWorld convert(PF_PixelFormat format, A_Err (*rowCallback)(void*, A_long, A_long, A_long),
                       std::vector<uint32_t>& words) {
  PF_EffectWorld world = pvh::allocateWorld(kSide, kSide, format);
  for (int y = 0; y < kSide; ++y)
    std::memset(pvh::rowAddress(world, y), 0x5A, static_cast<size_t>(kSide) * pvh::pixelBytes(format));
  cairoCopyRefcon refcon{&world, reinterpret_cast<unsigned char*>(words.data()), kSide * 4};
  for (A_long y = 0; y < kSide; ++y) EXPECT_EQ(rowCallback(&refcon, 0, y, kSide), A_Err_NONE);
  return world;
}

unsigned straight8(unsigned c, unsigned a) {
  const unsigned v = (c * 255u) / a;
  return v < 255u ? v : 255u;
}

TEST(RenderPixelCopyExact, EightBitMatchesTheIntegerRuleForEveryWord) {
  std::vector<uint32_t> words = everyWord();
  PF_EffectWorld world = convert(PF_PixelFormat_ARGB32, cairoCopy8, words);
  int wrong = 0;
  for (unsigned a = 0; a < kSide; ++a)
    for (unsigned c = 0; c < kSide; ++c) {
      const PF_Pixel8& p = *sampleIntegral8(world, static_cast<int>(c), static_cast<int>(a));
      if (a == 0) {  // alpha cleared, colour bytes kept
        wrong += p.alpha != 0 || p.red != 0x5A || p.green != 0x5A || p.blue != 0x5A;
        continue;
      }
      wrong += p.alpha != a || p.red != straight8(redOf(c), a) || p.green != straight8(greenOf(c), a) ||
               p.blue != straight8(blueOf(c), a);
    }
  EXPECT_EQ(wrong, 0);
  pvh::freeWorld(world);
}

TEST(RenderPixelCopyExact, SixteenBitMatchesTheScaledRuleForEveryPremultipliedWord) {
  std::vector<uint32_t> words = everyWord();
  PF_EffectWorld world = convert(PF_PixelFormat_ARGB64, cairoCopy16, words);
  auto scaled = [](unsigned v) { return static_cast<A_u_short>(static_cast<double>(v) * 128.50196); };
  int wrong = 0, checked = 0;
  for (unsigned a = 0; a < kSide; ++a)
    for (unsigned c = 0; c < kSide; ++c) {
      const PF_Pixel16& p = *sampleIntegral16(world, static_cast<int>(c), static_cast<int>(a));
      if (a == 0) {  // untouched
        wrong += p.alpha != 0x5A5A || p.red != 0x5A5A;
        continue;
      }
      // Cairo's words never hold a colour above their alpha.
      if (redOf(c) > a || greenOf(c) > a || blueOf(c) > a) continue;
      ++checked;
      wrong += p.alpha != scaled(a) || p.red != scaled((redOf(c) * 255u) / a) ||
               p.green != scaled((greenOf(c) * 255u) / a) || p.blue != scaled((blueOf(c) * 255u) / a);
    }
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(wrong, 0);
  pvh::freeWorld(world);
}

TEST(RenderPixelCopyExact, FloatMatchesTheSinglePrecisionAlphaRuleForEveryWord) {
  std::vector<uint32_t> words = everyWord();
  PF_EffectWorld world = convert(PF_PixelFormat_ARGB128, cairoCopy32, words);
  auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  int wrong = 0;
  for (unsigned a = 0; a < kSide; ++a)
    for (unsigned c = 0; c < kSide; ++c) {
      const PF_PixelFloat& p = *sampleIntegral32(world, static_cast<int>(c), static_cast<int>(a));
      if (a == 0) {  // untouched
        unsigned char marker[sizeof p];
        std::memset(marker, 0x5A, sizeof marker);
        wrong += std::memcmp(&p, marker, sizeof p) != 0;
        continue;
      }
      const float alpha = static_cast<float>(a / 255.0);
      auto channel = [&](unsigned v) { return static_cast<float>((v / 255.0) / alpha); };
      wrong += !same(p.alpha, alpha) || !same(p.red, channel(redOf(c))) || !same(p.green, channel(greenOf(c))) ||
               !same(p.blue, channel(blueOf(c)));
    }
  EXPECT_EQ(wrong, 0);
  pvh::freeWorld(world);
}

}  // namespace
