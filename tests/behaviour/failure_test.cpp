// Ways out of a frame, driven through the host's fault switch: the call that fails, the
// command's result and message, what the frame shows, that nothing stays held (the fixture
// checks the ledger after every command) and that the next frame on another thread proceeds.
#include <chrono>
#include <cstdlib>
#include <future>
#include <regex>
#include <thread>

#include "behaviour.h"
#include "core.h"

namespace pvbt {
namespace {

using pvtest::Variant;

constexpr A_Err kInjected = 0x4B1D;

class Failures : public BehaviourTest, public ::testing::WithParamInterface<Variant> {
 protected:
  void SetUp() override {
    BehaviourTest::SetUp();
    layer = textLayer({{"Uniform Expansion", 10}, {"Color", {255, 0, 0}}});
    open(composition({layer}), GetParam());
    clean = render();
    pvh::core().faults.setLogging(true);
    pvh::core().faults.resetCount();
    render();
    calls = pvh::core().faults.log();
    pvh::core().faults.setLogging(false);
  }

  // The frame with the n-th host call (1-based, in the order of a clean frame) failing.
  pvh::Frame renderFailing(long n, pvh::FaultKind kind, PF_Err* err, std::string* message) {
    pvh::FaultPlan plan;
    plan.failAt = n;
    plan.kind = kind;
    plan.code = kInjected;
    pvh::core().faults.arm(plan);
    pvh::Frame f = render(0, 8, 1, err, message);
    EXPECT_TRUE(pvh::core().faults.fired()) << "call " << n << " was never made";
    pvh::core().faults.disarm();
    return f;
  }

  long callOf(const std::string& name, int occurrence) {
    const long n = pvtest::callNumber(calls, name, occurrence);
    EXPECT_GT(n, 0) << name << " #" << occurrence << " is not called by a frame";
    return n;
  }

  // A frame rendered on another thread after the failure: the render lock is free again.
  void expectNextFrameProceeds() {
    std::promise<pvh::Frame> done;
    std::future<pvh::Frame> result = done.get_future();
    std::thread([&] {
      pvh::FrameRequest r;
      pvh::Frame f;
      pvh::renderFrame(host(), r, f, nullptr);
      done.set_value(std::move(f));
    }).detach();
    if (result.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      ADD_FAILURE() << "the next frame never finished: the render lock is still held";
      std::_Exit(1);
    }
    EXPECT_EQ(result.get().pixels8, clean.pixels8) << "the next frame differs from a clean one";
  }

  json layer;
  pvh::Frame clean;
  std::vector<std::string> calls;
};

bool allClear(const pvh::Frame& f) {
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (!clear(pvh::framePixel(f, x, y))) return false;
  return true;
}

TEST_P(Failures, RefusedWorldSuiteEndsTheFrameWithMissingSuiteAndItsMessage) {
  // The world suite is held around every pixel-format query: the frame's and its fill pass's.
  for (int occurrence : {1, 2}) {
    SCOPED_TRACE(occurrence);
    const long query = callOf("PF_GetPixelFormat", occurrence);
    ASSERT_GT(query, 1);
    ASSERT_EQ(calls[query - 2], "AcquireSuite");
    PF_Err err = 0;
    std::string message;
    renderFailing(query - 1, pvh::FaultKind::RefuseSuite, &err, &message);
    EXPECT_EQ(err, A_Err_MISSING_SUITE);
    EXPECT_EQ(message, "Not able to acquire AEFX Suite.");
    expectNextFrameProceeds();
  }
}

TEST_P(Failures, WorldThatCannotBeMadeEndsTheFrameWithTheHostsErrorAndTheSize) {
  const Bounds box = grown(boundsOf(layerVertices(layer)), 10);
  struct Case {
    int occurrence;
    double width, height;  // what was asked for
  } cases[] = {{1, 320, 180},  // the frame's shape world, the output's size
               {2, std::ceil(box.width() + 2), std::ceil(box.height() + 2)}};  // the fill pass's surface
  for (const Case& c : cases) {
    SCOPED_TRACE(c.occurrence);
    PF_Err err = 0;
    std::string message;
    const pvh::Frame f = renderFailing(callOf("PF_NewWorld", c.occurrence), pvh::FaultKind::Allocation, &err, &message);
    EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(allClear(f)) << "nothing is drawn, not even the text";
    if (GetParam() == Variant::Mac) {
      std::smatch m;
      const std::regex dims("VH_EffectWorld failed to init world of dims: (\\d+) (\\d+)");
      ASSERT_TRUE(std::regex_match(message, m, dims)) << message;
      EXPECT_NEAR(std::stod(m[1]), c.width, 1.0);
      EXPECT_NEAR(std::stod(m[2]), c.height, 1.0);
    } else {
      EXPECT_EQ(message, "") << "the Windows wrapper sends no message";
    }
    expectNextFrameProceeds();
  }
}

TEST_P(Failures, SixteenBitFramesAreRefusedOnMacAndDrawnOnWindows) {
  PF_Err err = 0;
  std::string message;
  const pvh::Frame f = render(0, 16, 1, &err, &message);
  const Region box = boxRegion(grown(boundsOf(layerVertices(layer)), 10));
  if (GetParam() == Variant::Mac) {
    EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(message, "VH_EffectWorld failed to init, illegal PF_PixelFormat 909206881");
    EXPECT_TRUE(allClear(f));
  } else {
    EXPECT_EQ(err, PF_Err_NONE) << message;
    long inside = 0;
    EXPECT_EQ(countInside(f, box, 1.5, [](const pvh::Rgba& c) { return !opaque(c); }, &inside), 0);
    EXPECT_GT(inside, 4000);
    EXPECT_EQ(countOutside(f, box, 1.5, [](const pvh::Rgba& c) { return !clear(c); }), 0);
  }
  expectNextFrameProceeds();
}

TEST_P(Failures, FailedHostCallsEndTheFrameAsTheirPlaceDecides) {
  const Region box = boxRegion(grown(boundsOf(layerVertices(layer)), 10));
  const Bounds text = boundsOf(layerVertices(layer));
  struct Case {
    const char* call;
    int occurrence;
    PF_Err result;
    bool textShows;  // else the frame is clear
  } cases[] = {
      {"checkout_param", 1, kInjected, false},
      {"AEGP_GetNewTextOutlines", 1, PF_Err_NONE, false},  // the frame's own look: no outlines, no error
      {"AEGP_GetNewTextOutlines", 2, kInjected, false},    // the fill pass's measurement: no text
      {"AEGP_GetLayerToWorldXform", 1, kInjected, false},
      {"transform_world", 1, PF_Err_NONE, true},           // not examined: the fill is simply missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence));
    PF_Err err = -1;
    std::string message;
    const pvh::Frame f = renderFailing(callOf(c.call, c.occurrence), pvh::FaultKind::ErrorCode, &err, &message);
    EXPECT_EQ(err, c.result);
    if (c.textShows) {
      // No fill around the text, the text itself is there.
      const Region margin = [&](double x, double y) {
        return std::max(box(x, y), -boxRegion(text)(x, y));
      };
      EXPECT_EQ(countInside(f, margin, 2, [](const pvh::Rgba& px) { return !clear(px); }), 0);
      EXPECT_GT(countInside(f, boxRegion(text), 0, opaque), 300);
    } else {
      EXPECT_TRUE(allClear(f));
    }
    expectNextFrameProceeds();
  }
}

// A suite acquired to give something back: the world suite before PF_DisposeWorld, the handle
// suite before the handle is unlocked and disposed.
bool cleanUp(const std::vector<std::string>& calls, size_t i) {
  const std::string next = i + 1 < calls.size() ? calls[i + 1] : "";
  return next == "PF_DisposeWorld" || next == "host_unlock_handle" || next == "host_dispose_handle";
}

// Every suite the frame acquires to do its work, refused in turn: the frame ends with the suite
// error of the handler (516) or of the world-suite scoper (13, with its message), gives
// everything back and leaves the next frame free to run.
TEST_P(Failures, EveryRefusedSuiteEndsTheFrameCleanly) {
  int refused = 0, missing = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] != "AcquireSuite" || cleanUp(calls, i)) continue;
    SCOPED_TRACE("call " + std::to_string(i + 1) + ", before " + (i + 1 < calls.size() ? calls[i + 1] : ""));
    ++refused;
    PF_Err err = -1;
    std::string message;
    renderFailing(static_cast<long>(i) + 1, pvh::FaultKind::RefuseSuite, &err, &message);
    if (err == A_Err_MISSING_SUITE) {
      ++missing;
      EXPECT_EQ(message, "Not able to acquire AEFX Suite.");
    } else {
      EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM) << message;
    }
    expectLedgerClean("after the refused suite");
    expectNextFrameProceeds();
  }
  EXPECT_GT(refused, 10);
  EXPECT_GE(missing, 3) << "the frame's, the fill pass's and the temporary worlds' world suite";
}

// A suite refused while a destructor gives a world or the handle back never leaves the
// destructor as an error: the frame is complete and reported as such. What could not be
// given back without the suite stays with the host, so the ledger is reset here.
TEST_P(Failures, RefusedSuiteWhileCleaningUpDoesNotFailTheFinishedFrame) {
  int seen = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] != "AcquireSuite" || !cleanUp(calls, i)) continue;
    SCOPED_TRACE("call " + std::to_string(i + 1) + ", before " + calls[i + 1]);
    ++seen;
    PF_Err err = -1;
    std::string message;
    checkLedger = false;
    const pvh::Frame f = renderFailing(static_cast<long>(i) + 1, pvh::FaultKind::RefuseSuite, &err, &message);
    EXPECT_EQ(err, PF_Err_NONE) << message;
    EXPECT_EQ(f.pixels8, clean.pixels8);
    pvh::core().ledger.clear();
    checkLedger = true;
    expectNextFrameProceeds();
  }
  EXPECT_GE(seen, 1) << "at least the fill pass's handle is given back through a suite of its own";
}

INSTANTIATE_TEST_SUITE_P(Variants, Failures, pvtest::bothVariants(), pvtest::variantParamName);

}  // namespace
}  // namespace pvbt
