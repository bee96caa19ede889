// Pixel transfer from cairo surfaces into host worlds, and the temporary world wrapper.
#include <cairo.h>

#include <string>

#include "AEGP_SuiteHandler.h"
#include "VH_EffectWorld.h"
#include "pixelCopy.h"
#include "render_pipeline_fakes.h"

namespace {

// Packs a pixel the way cairo's ARGB32 format stores it: one 32-bit word with alpha in the top
// byte. Cairo's colours are premultiplied, and nothing is multiplied here, so callers pass colours
// already scaled by alpha.
uint32_t argbWord(unsigned a, unsigned r, unsigned g, unsigned b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// One cairo row of words and the world it is copied into.
struct copyFixture {
  // The world is one row high and as wide as the word list. Its buffer is owned here and freed in
  // the destructor, so the fixture must not be copied.
  explicit copyFixture(PF_PixelFormat format, const std::vector<uint32_t>& words)
      : row(words), world(pipelineAllocWorld(static_cast<A_long>(words.size()), 1, format)) {}
  ~copyFixture() { std::free(world.data); }
  // Calls a row copier directly, with the arguments the host's generic iteration would give it:
  // thread 0, row 0, one row in all. The stride is four bytes for each word.
  A_Err run(A_Err (*fn)(void*, A_long, A_long, A_long)) {
    cairoCopyRefcon refcon = {&world, reinterpret_cast<unsigned char*>(row.data()),
                              static_cast<int>(row.size() * 4)};
    return fn(&refcon, 0, 0, 1);
  }
  std::vector<uint32_t> row;
  PF_EffectWorld world;
};

TEST(RenderPipelinePixelCopy, EightBitUnpremultipliesAndLeavesTransparentColour) {
  copyFixture f(PF_PixelFormat_ARGB32, {argbWord(255, 255, 255, 255), argbWord(128, 128, 0, 64),
                                        argbWord(64, 32, 64, 0), argbWord(0, 0, 0, 0), argbWord(10, 20, 0, 0)});
  // Filled with values other than zero beforehand, so that a byte left alone can be told from one
  // written as zero.
  PF_Pixel8* transparent = sampleIntegral8(f.world, 3, 0);
  *transparent = PF_Pixel8{9, 7, 7, 7};
  EXPECT_EQ(f.run(cairoCopy8), A_Err_NONE);

  const PF_Pixel8 white = *sampleIntegral8(f.world, 0, 0);
  EXPECT_EQ(white.alpha, 255);
  EXPECT_EQ(white.red, 255);
  EXPECT_EQ(white.blue, 255);
  const PF_Pixel8 half = *sampleIntegral8(f.world, 1, 0);
  EXPECT_EQ(half.alpha, 128);
  EXPECT_EQ(half.red, 255);
  // 64 * 255 / 128 is 127.5, and the division drops the fraction.
  EXPECT_EQ(half.blue, 127);
  EXPECT_EQ(sampleIntegral8(f.world, 2, 0)->red, 127);  // (32 * 255) / 64
  EXPECT_EQ(sampleIntegral8(f.world, 2, 0)->green, 255);
  // A = 0: alpha written as 0, colour bytes kept.
  EXPECT_EQ(transparent->alpha, 0);
  EXPECT_EQ(transparent->red, 7);
  EXPECT_EQ(transparent->blue, 7);
  // A colour above its alpha is clamped.
  EXPECT_EQ(sampleIntegral8(f.world, 4, 0)->red, 255);
}

TEST(RenderPipelinePixelCopy, SixteenBitUsesTheScaleWithoutReachingHostWhite) {
  copyFixture f(PF_PixelFormat_ARGB64, {argbWord(255, 255, 255, 255), argbWord(128, 128, 0, 0), argbWord(0, 0, 0, 0)});
  *sampleIntegral16(f.world, 2, 0) = PF_Pixel16{11, 12, 13, 14};
  EXPECT_EQ(f.run(cairoCopy16), A_Err_NONE);
  const PF_Pixel16 white = *sampleIntegral16(f.world, 0, 0);
  // The results fit a factor of 128.5 with the fraction dropped: 255 * 128.5 = 32767.5 becomes
  // 32767, and 128 * 128.5 = 16448 for the half-transparent pixel.
  EXPECT_EQ(white.alpha, 32767);
  EXPECT_EQ(white.red, 32767);
  EXPECT_EQ(white.green, 32767);
  const PF_Pixel16 half = *sampleIntegral16(f.world, 1, 0);
  EXPECT_EQ(half.alpha, 16448);
  EXPECT_EQ(half.red, 32767);
  EXPECT_EQ(half.green, 0);
  const PF_Pixel16 untouched = *sampleIntegral16(f.world, 2, 0);
  // Unlike the 8-bit copy, which writes a zero alpha, this one leaves the whole pixel as it was,
  // alpha included.
  EXPECT_EQ(untouched.alpha, 11);
  EXPECT_EQ(untouched.blue, 14);
}

TEST(RenderPipelinePixelCopy, FloatDividesBySinglePrecisionAlpha) {
  copyFixture f(PF_PixelFormat_ARGB128, {argbWord(255, 255, 255, 255), argbWord(128, 128, 0, 0), argbWord(0, 0, 0, 0)});
  *sampleIntegral32(f.world, 2, 0) = PF_PixelFloat{0.25f, 0.5f, 0.5f, 0.5f};
  EXPECT_EQ(f.run(cairoCopy32), A_Err_NONE);
  const PF_PixelFloat white = *sampleIntegral32(f.world, 0, 0);
  EXPECT_EQ(white.alpha, 1.0f);
  EXPECT_EQ(white.red, 1.0f);
  const PF_PixelFloat half = *sampleIntegral32(f.world, 1, 0);
  EXPECT_EQ(half.alpha, 0.5019608f);
  // One step below 1 in single precision. The exact comparison pins down the order and precision
  // of the arithmetic, so a tidier formula that returns 1.0 would fail here.
  EXPECT_EQ(half.red, 0.99999994f);
  EXPECT_EQ(half.green, 0.0f);
  // The float copy also skips transparent pixels entirely. Only a destination cleared beforehand
  // therefore ends up transparent there.
  EXPECT_EQ(sampleIntegral32(f.world, 2, 0)->alpha, 0.25f);
}

TEST(RenderPipelinePixelCopy, SampleAddressesFollowRowbytes) {
  PF_EffectWorld world = pipelineAllocWorld(5, 3, PF_PixelFormat_ARGB128);
  auto* base = static_cast<unsigned char*>(world.data);
  // A float pixel takes 16 bytes, so x = 2 is 32 bytes into the row. The 8-bit and 16-bit pixels
  // below take 4 and 8 bytes. The row step is the world's rowbytes in each case and not derived
  // from the width.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(sampleIntegral32(world, 2, 1)), base + world.rowbytes + 32);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(sampleIntegral8(world, 1, 2)), base + 2 * world.rowbytes + 4);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(sampleIntegral16(world, 3, 2)), base + 2 * world.rowbytes + 24);
  std::free(world.data);
}

// These tests take the wrapper through its life: make() fills in the fields, ActuallyInit()
// creates the host world, and the destructor gives it back.
class RenderPipelineWorld : public pipelineHostTest {
 protected:
  // Only describes the world, and nothing is held yet. The caller must run ActuallyInit() and
  // store its result in err, as the tests do.
  VH_EffectWorld make(int w, int h, PF_PixelFormat format) {
    VH_EffectWorld world{};
    world.inData = &in_data;
    world.outData = &out_data;
    world.effectRef = in_data.effect_ref;
    world.width = w;
    world.height = h;
    world.format = format;
    return world;
  }
  std::string message() const { return out_data.return_msg; }
};

TEST_F(RenderPipelineWorld, CreatesClearedWorldsAndDisposesThem) {
  for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB128}) {
    {
      // The inner scope makes the destructor run before the ledger is read again, so the count
      // goes from one to zero.
      VH_EffectWorld world = make(7, 3, format);
      world.err = world.ActuallyInit();
      EXPECT_EQ(world.err, PF_Err_NONE);
      ASSERT_TRUE(world.success);
      EXPECT_EQ(world.GetWorld()->width, 7);
      EXPECT_EQ(pvh::core().ledger.count(pvh::Held::World), 1);
      EXPECT_EQ(message(), "");
    }
    EXPECT_EQ(pvh::core().ledger.count(pvh::Held::World), 0);
  }
  EXPECT_EQ(pipelineFake().disposedWorlds, 2);
}

TEST_F(RenderPipelineWorld, RefusesEmptySizes) {
  {
    VH_EffectWorld world = make(0, 100, PF_PixelFormat_ARGB32);
    world.err = world.ActuallyInit();
    EXPECT_FALSE(world.success);
#ifdef PV2_TEST_WINDOWS
    EXPECT_EQ(world.err, PF_Err_BAD_CALLBACK_PARAM);  // the host's own refusal
    EXPECT_EQ(message(), "");
#else
    // Here the wrapper refuses the size itself, without asking the host, and reports no error
    // code. Callers therefore have to check success and not only err.
    EXPECT_EQ(world.err, PF_Err_NONE);
    EXPECT_EQ(message(), "VH_EffectWorld passed illegal or no dimensions");
    EXPECT_EQ(pipelineFake().calls["PF_NewWorld"], 0);
#endif
  }
  // A world that was never created must not be disposed, in either build.
  EXPECT_EQ(pipelineFake().disposedWorlds, 0);
}

TEST_F(RenderPipelineWorld, SixteenBitFormat) {
  {
    VH_EffectWorld world = make(4, 4, PF_PixelFormat_ARGB64);
    world.err = world.ActuallyInit();
    EXPECT_EQ(world.err, PF_Err_NONE);
#ifdef PV2_TEST_WINDOWS
    EXPECT_TRUE(world.success);
    EXPECT_EQ(message(), "");
#else
    // As with an empty size, err is PF_Err_NONE although no world exists, and only success and the
    // message tell.
    EXPECT_FALSE(world.success);
    EXPECT_EQ(message(), "VH_EffectWorld failed to init, illegal PF_PixelFormat 909206881");
#endif
  }
#ifndef PV2_TEST_WINDOWS
  // Checked in this build only, because in the other one a world was created and its disposal is
  // counted.
  EXPECT_EQ(pipelineFake().disposedWorlds, 0);
#endif
}

TEST_F(RenderPipelineWorld, HostFailureIsReturnedWithTheSize) {
  pipelineFake().failures["PF_NewWorld"] = PF_Err_OUT_OF_MEMORY;
  {
    VH_EffectWorld world = make(640, 360, PF_PixelFormat_ARGB128);
    world.err = world.ActuallyInit();
    // An error from the host, unlike a refusal by the wrapper, does come back as a code. Where the
    // build writes a message, it names the requested size.
    EXPECT_EQ(world.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(world.success);
#ifdef PV2_TEST_WINDOWS
    EXPECT_EQ(message(), "");
#else
    EXPECT_EQ(message(), "VH_EffectWorld failed to init world of dims: 640 360");
#endif
  }
  EXPECT_EQ(pipelineFake().disposedWorlds, 0);
}

TEST_F(RenderPipelineWorld, MissingWorldSuiteRaisesWithTheScopersMessage) {
  // The first host call is refused. make() does no host work, so the refusal falls into
  // ActuallyInit(), inside the try block.
  pvh::core().faults.arm({1, pvh::FaultKind::RefuseSuite, 0});
  VH_EffectWorld world = make(8, 8, PF_PixelFormat_ARGB32);
  try {
    world.ActuallyInit();
    FAIL() << "no exception";
  } catch (int e) {
    EXPECT_EQ(e, A_Err_MISSING_SUITE);
  }
  // The exception leaves success false, so the destructor has no world to give back.
  EXPECT_FALSE(world.success);
  EXPECT_EQ(message(), "Not able to acquire AEFX Suite.");
  EXPECT_NE(out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

TEST_F(RenderPipelineWorld, MessagesAreCutTo255Characters) {
  VH_EffectWorld world = make(1, 1, PF_PixelFormat_ARGB32);
  // Filled with a visible character first, so that a missing terminator after the 255 characters
  // would show up as trailing x's.
  std::memset(out_data.return_msg, 'x', sizeof out_data.return_msg);
  world.SendMessage(std::string(300, 'm'), &out_data);
  EXPECT_EQ(std::string(out_data.return_msg), std::string(255, 'm'));
  world.SendMessage("short", &out_data);
  EXPECT_EQ(message(), "short");
  // Sending a message only writes the text. It sets no flag that would make the host display it.
  EXPECT_EQ(out_data.out_flags, 0);
}

TEST_F(RenderPipelineWorld, GetWorldOfAnUncreatedWorldWarns) {
  VH_EffectWorld world = make(0, 0, PF_PixelFormat_ARGB32);
  testing::internal::CaptureStdout();
  // Still returns the address of the inner world, never null, so a caller cannot tell from the
  // pointer that nothing was created. The warning goes to standard output in one build and into
  // the return message in the other.
  EXPECT_EQ(world.GetWorld(), &world.world);
  const std::string printed = testing::internal::GetCapturedStdout();
#ifdef PV2_TEST_WINDOWS
  EXPECT_EQ(printed, "Warning: returned uninitialised world\n");
  EXPECT_EQ(message(), "");
#else
  EXPECT_EQ(printed, "");
  EXPECT_EQ(message(), "Warning: VH_EffectWorld called GetWorld() but success = false; returned uninitialised world");
#endif
}

// The surface copy through the iterate suite, with cairo's own drawing.
class RenderPipelineSurfaceCopy : public RenderPipelineWorld {};

TEST_F(RenderPipelineSurfaceCopy, CopiesEveryRowOfADrawnSurface) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 9, 5);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
  // Covers x 3..9 and y 1..5, up to the last column and row, so pixel (8, 4) is reached only if
  // the last row is copied in full.
  cairo_rectangle(cr, 3, 1, 6, 4);
  cairo_fill(cr);
  cairo_destroy(cr);
  {
    AEGP_SuiteHandler suites(in_data.pica_basicP);
    VH_EffectWorld world = make(9, 5, PF_PixelFormat_ARGB128);
    world.err = world.ActuallyInit();
    ASSERT_TRUE(world.success);
    copySurfaceToWorld(world, surface, PF_PixelFormat_ARGB128, suites);
    PF_EffectWorld& w = *world.GetWorld();
    // The float copy writes nothing for transparent pixels, so these zeros also show that the new
    // world starts out cleared.
    EXPECT_EQ(sampleIntegral32(w, 0, 0)->alpha, 0.0f);
    EXPECT_EQ(sampleIntegral32(w, 2, 4)->alpha, 0.0f);
    const PF_PixelFloat inside = *sampleIntegral32(w, 8, 4);
    // Cairo keeps alpha in 8 bits, so 0.5 is stored as the nearest step of 1/255. Blue is divided
    // by that same stored alpha and returns almost exactly to 1.
    EXPECT_NEAR(inside.alpha, 0.5, 0.003);
    EXPECT_NEAR(inside.blue, 1.0, 1e-6);
    EXPECT_EQ(inside.red, 0.0f);
  }
  cairo_surface_destroy(surface);
}

TEST_F(RenderPipelineSurfaceCopy, UnknownFormatCopiesNothingAndSaysSo) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  // Paints the whole surface with cairo's default source, opaque black. Any pixel copied by
  // mistake would then show up as a nonzero alpha.
  cairo_paint(cr);
  cairo_destroy(cr);
  {
    AEGP_SuiteHandler suites(in_data.pica_basicP);
    VH_EffectWorld world = make(4, 4, PF_PixelFormat_ARGB32);
    world.err = world.ActuallyInit();
    ASSERT_TRUE(world.success);
    testing::internal::CaptureStdout();
    copySurfaceToWorld(world, surface, PF_PixelFormat_INVALID, suites);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Cairo Copy passed bad PF_PixelFormat\n");
    EXPECT_EQ(sampleIntegral8(*world.GetWorld(), 1, 1)->alpha, 0);
    // The format is checked before the iteration starts, so the host is not asked to run any rows.
    EXPECT_EQ(pipelineFake().calls["AEGP_IterateGeneric"], 0);
  }
  cairo_surface_destroy(surface);
}

}  // namespace
