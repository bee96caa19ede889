// Values a saved project can hold although the panel would not allow them, written straight
// into the host's parameter store and layer: every slider at its valid bounds and beyond, NaN
// and infinities, popups and angles out of range, surfaces past cairo's size limit, empty,
// zero-size, huge and very long text, scale 0 on the layer and on the shape, reference scale
// 0 with the ascender/descender override on. Each must end with a clear result (an error or
// a frame), nothing held, no hang; the sanitizer builds catch reads and writes out of bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "host_probe.h"
#include "host_test.h"

// A host allocation the effect asks for past any memory (a world of 10^5 x 10^5 pixels) must
// come back as an allocation failure, not end the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace pv2test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs work with a watchdog that ends the process with a message when it does not finish in a
// generous time: a hang must show as a failure, not as a stalled test run.
void bounded(const std::string& what, const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(300), [&] { return done; })) {
      std::fprintf(stderr, "hang: %s did not finish within 300 s\n", what.c_str());
      std::abort();
    }
  });
  work();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
}

struct Rendered {
  PF_Err err = PF_Err_NONE;
  pvh::Frame frame;
  std::string message;
};

// The fixture checks the ledger after every command the host sends.
class HostileValues : public pvtest::HostTest, public ::testing::WithParamInterface<std::tuple<Variant, A_short>> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    installBrokerProbe();
    const Variant v = std::get<0>(GetParam());
    host_ = &makeHost(v == Variant::Mac ? pvtest::Variant::Mac : pvtest::Variant::Windows,
                      hostOptions(v, std::get<1>(GetParam())));
  }

  // Opens the scene with the everything-on base values of the given flavour (0: box with a
  // linear gradient, trim and the ascender/descender override; 1: polygon with a radial
  // gradient), dashes and border on in both.
  void open(int flavour, SceneSpec spec = SceneSpec()) {
    if (spec.effect.empty()) {
      spec.effect = {{"@3", 6}, {"@48", true}, {"@63", true}, {"@57", true}, {"@58", 10}, {"@30", true}};
      if (flavour == 0) {
        spec.effect.update({{"@1", 1}, {"@31", 1}, {"@100", true}, {"@102", 8}, {"@103", -30}, {"@104", 1}});
      } else {
        spec.effect.update({{"@1", 3}, {"@2", 5}, {"@31", 2}, {"@15", 30}});
      }
    }
    host_->openScene(makeScene(spec));
    ASSERT_NE(host_->instance("T"), nullptr);
  }

  pvh::EffectInstance& instance() { return *host_->instance("T"); }
  pvh::Layer& layer() { return *host_->scene().find("T"); }

  void set(PF_ParamIndex position, double x) {
    pvh::ParamValue v;
    v.x = x;
    instance().params.setConstant(position, v);
  }

  // Renders the frame, then sends the UI update and presses "Update Vertices" on the same
  // values; the frame must be usable when the render reports no error.
  Rendered exercise(const std::string& what, int bpc = 8) {
    SCOPED_TRACE(what);
    Rendered r;
    bounded(what, [&] {
      pvh::FrameRequest request;
      request.compSeconds = 0.5;
      request.bpc = bpc;
      r.err = pvh::renderFrame(*host_, request, r.frame, &r.message);
    });
    if (r.err == PF_Err_NONE) {
      EXPECT_EQ(r.frame.width, host_->scene().composition.width) << what;
      EXPECT_TRUE(finitePixels(r.frame)) << what << ": pixels that are not numbers";
    }
    bounded(what + " (UI update)", [&] { host_->updateParamsUI(instance()); });
    bounded(what + " (Update Vertices)", [&] {
      std::string undoName;
      host_->userChanged(instance(), 101, &undoName);
      if (!undoName.empty()) host_->undo(instance());
    });
    return r;
  }

  pvh::Host* host_ = nullptr;
};

std::string label(PF_ParamIndex position, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "@%d = %g", static_cast<int>(position), v);
  return buf;
}

TEST_P(HostileValues, SlidersAtAndBeyondTheirBounds) {
  for (int flavour : {0, 1}) {
    open(flavour);
    const pvh::ParamStore& store = instance().params;
    int sliders = 0;
    for (PF_ParamIndex p = 1; p < store.count(); ++p) {
      const PF_ParamDef& def = store.slot(p).def;
      if (def.param_type != PF_Param_FLOAT_SLIDER) continue;
      ++sliders;
      const double lo = def.u.fs_d.valid_min, hi = def.u.fs_d.valid_max, range = hi - lo;
      const pvh::ParamValue original = store.rawAt(p, 0.5);
      for (double v : {lo, hi, lo - 0.1 * range, hi + 0.1 * range, kNaN, kInf, -kInf}) {
        set(p, v);
        exercise("flavour " + std::to_string(flavour) + " " + label(p, v));
      }
      instance().params.setConstant(p, original);
    }
    EXPECT_GE(sliders, 40);
  }
}

TEST_P(HostileValues, PopupsAnglesAndCheckboxesOutOfRange) {
  for (int flavour : {0, 1}) {
    open(flavour);
    for (PF_ParamIndex p : {1, 31, 55, 89, 90}) {
      for (double v : {0.0, -1.0, 4.0, 1000.0, kNaN}) {
        set(p, v);
        exercise("flavour " + std::to_string(flavour) + " popup " + label(p, v));
      }
      set(p, 1);
    }
    for (double v : {kNaN, kInf, 1e12, -1e12}) {
      set(79, v);
      exercise("rotation " + label(79, v));
    }
    set(79, 0);
    for (PF_ParamIndex p : {48, 49, 50, 63, 80, 94, 95, 100}) {
      set(p, 2);
      exercise("checkbox " + label(p, 2));
      set(p, -1);
      exercise("checkbox " + label(p, -1));
      set(p, 0);
    }
  }
}

TEST_P(HostileValues, SurfacePastCairosSizeLimit) {
  open(0);
  set(100, 0);
  set(3, 20000);  // the box becomes some 40000 pixels wide
  for (int bpc : {8, 32}) {
    const Rendered r = exercise("uniform expansion 20000 at " + std::to_string(bpc) + " bits", bpc);
    EXPECT_TRUE(r.err == PF_Err_NONE || r.err == PF_Err_INTERNAL_STRUCT_DAMAGED || r.err == PF_Err_OUT_OF_MEMORY)
        << r.err;
  }
  set(3, 6);
  set(51, 40000);  // the stroke alone passes the limit
  exercise("stroke width 40000");
  set(51, 3);
  set(100, 1);
  set(102, 40000);  // the override pushes the bottom far down
  set(103, -40000);
  exercise("ascender/descender offsets 40000");
}

TEST_P(HostileValues, TextEmptyTinyHugeAndLong) {
  struct TextCase {
    std::string name;
    std::string text;
    double size;
  };
  std::string longLine(10000, 'a');
  std::string longLines;
  for (int i = 0; i < 100; ++i) longLines += std::string(99, 'W') + "\n";
  const TextCase cases[] = {{"empty text", "", 40},
                            {"spaces only", "    ", 40},
                            {"size 0", "Hi", 0},
                            {"size 0.01", "Hi", 0.01},
                            {"size -40", "Hi", -40},
                            {"size 2000", "Hi", 2000},
                            {"size 1e6", "Hi", 1e6},
                            {"10000 characters on one line", longLine, 40},
                            {"10000 characters on 100 lines", longLines, 12}};
  for (int flavour : {0, 1}) {
    open(flavour);
    for (const TextCase& t : cases) {
      layer().text = t.text;
      layer().size = t.size;
      for (int bpc : {8, 32}) {
        const Rendered r = exercise("flavour " + std::to_string(flavour) + " " + t.name + " at " + std::to_string(bpc), bpc);
        if (t.text.find_first_not_of(' ') == std::string::npos) {
          EXPECT_EQ(r.err, PF_Err_NONE) << t.name;
          EXPECT_TRUE(transparent(r.frame)) << t.name << ": no text, yet something drawn";
        }
      }
    }
  }
}

TEST_P(HostileValues, ScaleZeroOnLayerAndShape) {
  for (int flavour : {0, 1}) {
    open(flavour);
    layer().scale = pvh::Keyed2(0, 0);
    exercise("layer scale 0");
    layer().scale = pvh::Keyed2(0, 100);
    exercise("layer scale 0 x 100");
    layer().scale = pvh::Keyed2(100, 100);
    for (bool uniform : {true, false}) {
      set(80, uniform ? 1 : 0);
      set(81, 0);
      set(82, 0);
      const Rendered r = exercise(std::string("shape scale 0, uniform ") + (uniform ? "on" : "off"));
      EXPECT_EQ(r.err, PF_Err_NONE);
    }
  }
}

TEST_P(HostileValues, ReferenceScaleZeroWithTheOverrideOn) {
  open(0);
  set(100, 1);
  set(104, 0);
  for (int bpc : {8, 32}) exercise("reference scale 0 at " + std::to_string(bpc) + " bits", bpc);
  layer().scale = pvh::Keyed2(0, 0);
  exercise("reference scale 0 and layer scale 0");
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostileValues,
                         ::testing::Combine(::testing::Values(Variant::Mac, Variant::Win),
                                            ::testing::Values(A_short(28), A_short(14))),
                         [](const ::testing::TestParamInfo<std::tuple<Variant, A_short>>& p) {
                           return std::string(variantName(std::get<0>(p.param))) + "_api" +
                                  std::to_string(std::get<1>(p.param));
                         });

}  // namespace
}  // namespace pv2test
