// libFuzzer target: one frame through the plug-in's smart pre-render and smart render in the
// simulated host, from fuzzed parameter values (valid, at and beyond their bounds, NaN,
// infinities), layer transform and text, motion blur, bit depth and downsampling, on both
// variants and both host versions. A crash, a sanitizer report, anything still held in the
// host's ledger after the frame, or a float frame holding values that are not numbers is a
// finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host_probe.h"

namespace {

using pv2test::Variant;

struct Rig {
  std::unique_ptr<pvh::Host> host;
  std::vector<pvh::ParamValue> defaults;  // by position
};

// The hosts live as long as the process: their modules stay loaded (the effect's own lasting
// tables with them) until it ends.
Rig& rig(int which) {
  static Rig* rigs = new Rig[4];
  Rig& r = rigs[which];
  if (!r.host) {
    const Variant variant = which % 2 == 0 ? Variant::Mac : Variant::Win;
    r.host = std::make_unique<pvh::Host>(pv2test::hostOptions(variant, which < 2 ? 28 : 14));
    pv2test::SceneSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.size = 24;
    spec.effect = {{"@48", true}};
    r.host->openScene(pv2test::makeScene(spec));
    const pvh::ParamStore& store = r.host->instance("T")->params;
    for (PF_ParamIndex p = 0; p < store.count(); ++p) r.defaults.push_back(store.rawAt(p, 0));
  }
  return r;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sliders whose value sizes the drawing surface: kept mostly small so that a run stays fast;
// their bounds, values past cairo's limit and non-numbers still come up.
bool sizesTheSurface(PF_ParamIndex p) {
  return (p >= 3 && p <= 10) || p == 51 || p == 52 || p == 102 || p == 103;
}

// Mostly inside [lo, hi] (within +-typical), sometimes at or beyond the bounds or not a number.
double fuzzedValue(FuzzedDataProvider& in, double lo, double hi, double typical) {
  const double range = hi - lo;
  switch (in.ConsumeIntegralInRange<int>(0, 31)) {
    case 0: return lo;
    case 1: return hi;
    case 2: return kNaN;
    case 3: return in.ConsumeBool() ? kInf : -kInf;
    case 4: return in.ConsumeFloatingPointInRange(lo - 0.25 * range, hi + 0.25 * range);
    case 5: return in.ConsumeIntegralInRange<int>(-4, 4) * 1e9;  // past cairo's size limit
    case 6: return 0.0;
    default: return in.ConsumeFloatingPointInRange(std::max(lo, -typical), std::min(hi, typical));
  }
}

double fuzzedValue(FuzzedDataProvider& in, double lo, double hi) { return fuzzedValue(in, lo, hi, 1e300); }

void fuzzParams(FuzzedDataProvider& in, Rig& r) {
  pvh::ParamStore& store = r.host->instance("T")->params;
  for (PF_ParamIndex p = 1; p < store.count(); ++p) {
    store.setConstant(p, r.defaults[static_cast<size_t>(p)]);
    if (!store.hasValue(p) || !in.ConsumeBool()) continue;
    const PF_ParamDef& def = store.slot(p).def;
    pvh::ParamValue v = r.defaults[static_cast<size_t>(p)];
    switch (def.param_type) {
      case PF_Param_FLOAT_SLIDER:
        v.x = fuzzedValue(in, def.u.fs_d.valid_min, def.u.fs_d.valid_max, sizesTheSurface(p) ? 120 : 1e300);
        break;
      case PF_Param_POPUP: v.x = in.ConsumeIntegralInRange<int>(0, def.u.pd.num_choices + 1); break;
      case PF_Param_CHECKBOX: v.x = in.ConsumeIntegralInRange<int>(0, 8) == 0 ? 2 : in.ConsumeBool(); break;
      case PF_Param_ANGLE: v.x = fuzzedValue(in, -720, 720); break;
      case PF_Param_COLOR:
        v.r = in.ConsumeIntegral<unsigned char>();
        v.g = in.ConsumeIntegral<unsigned char>();
        v.b = in.ConsumeIntegral<unsigned char>();
        v.a = in.ConsumeIntegral<unsigned char>();
        break;
      default: continue;
    }
    store.setConstant(p, v);
  }
}

std::string fuzzedText(FuzzedDataProvider& in) {
  std::string raw = in.ConsumeRandomLengthString(24);
  std::string text;
  for (char c : raw) text += (c == '\n' || (c >= 32 && c < 127)) ? c : 'x';
  return text;
}

void fuzzLayer(FuzzedDataProvider& in, Rig& r) {
  pvh::Composition& comp = r.host->scene().composition;
  pvh::Layer& layer = *r.host->scene().find("T");
  layer.text = in.ConsumeBool() ? "Hi" : fuzzedText(in);
  layer.size = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? 0.0 : in.ConsumeFloatingPointInRange(0.5, 120.0);
  layer.position = pvh::Keyed2(fuzzedValue(in, -100, 200), fuzzedValue(in, -100, 200));
  layer.anchor = pvh::Keyed2(fuzzedValue(in, -50, 50), fuzzedValue(in, -50, 50));
  layer.rotation = pvh::Keyed(fuzzedValue(in, -360, 360));
  layer.scale = pvh::Keyed2(fuzzedValue(in, -200, 400), fuzzedValue(in, -200, 400));
  if (in.ConsumeBool()) {  // moving, so that motion blur has something to blur
    layer.position.x.keys = {{0.0, layer.position.x.valueAt(0)}, {1.0, in.ConsumeFloatingPointInRange(-100.0, 200.0)}};
    layer.rotation.keys = {{0.0, layer.rotation.valueAt(0)}, {1.0, in.ConsumeFloatingPointInRange(-360.0, 360.0)}};
  }
  layer.motionBlur = in.ConsumeBool();
  comp.motionBlur = in.ConsumeBool();
  comp.shutterAngle = in.ConsumeFloatingPointInRange(0.0, 720.0);
  comp.shutterPhase = in.ConsumeFloatingPointInRange(-360.0, 360.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Rig& r = rig(in.ConsumeIntegralInRange<int>(0, 3));
  pvh::FrameRequest request;
  request.compSeconds = in.ConsumeFloatingPointInRange(0.0, 1.0);
  const int depths[] = {8, 32, 16};
  request.bpc = depths[in.ConsumeIntegralInRange<int>(0, 2)];
  request.downsample = in.ConsumeIntegralInRange<int>(1, 4);
  fuzzLayer(in, r);
  fuzzParams(in, r);

  pvh::Frame frame;
  std::string message;
  pvh::renderFrame(*r.host, request, frame, &message);
  const std::string held = pv2test::ledgerTrouble();
  if (!held.empty()) {
    std::fprintf(stderr, "the plug-in still holds after the frame:\n%s", held.c_str());
    std::abort();
  }
  if (!pv2test::finitePixels(frame)) {
    std::fprintf(stderr, "a float frame holds values that are not numbers\n");
    std::abort();
  }
  return 0;
}
