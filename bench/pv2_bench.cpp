// Measures whole smart renders, the plug-in's own share of one pass, and the pixel copy, each
// with its ratio to a frame-sized memcpy of the same depth (vs_memcpy) and to the same shape
// drawn directly with cairo into a frame-sized surface (vs_cairo_direct).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "InitiateParams.h"
#include "MainFunc.h"
#include "bench_scenes.h"
#include "core.h"
#include "host.h"
#include "pixelCopy.h"
#include "render.h"
#include "scene.h"
#include "world.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best of several runs of f, in seconds.
template <typename F>
double bestOf(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, secondsOf(Clock::now() - t0));
  }
  return best;
}

double memcpyBaseline(int width, int height, int bytesPerPixel) {
  static std::map<std::array<int, 3>, double> cache;
  const std::array<int, 3> key{width, height, bytesPerPixel};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const size_t bytes = static_cast<size_t>(width) * height * bytesPerPixel;
  std::vector<unsigned char> src(bytes, 7), dst(bytes, 0);
  const double t = bestOf(15, [&] {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
  });
  return cache[key] = t;
}

void roundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -1.5707963, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, 1.5707963);
  cairo_arc(cr, x + r, y + h - r, r, 1.5707963, 3.1415926);
  cairo_arc(cr, x + r, y + r, r, 3.1415926, 4.712389);
  cairo_close_path(cr);
}

// The same shape drawn straight into a frame-sized ARGB32 surface: fill and border stroke.
double cairoDirectBaseline(int width, int height, double boxW, double boxH) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  const double t = bestOf(15, [&] {
    roundedBox(cr, (width - boxW) / 2, (height - boxH) / 2, boxW, boxH, std::min(boxW, boxH) * 0.15);
    cairo_set_source_rgba(cr, 0.2, 0.3, 0.6, 1.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_surface_flush(s);
  });
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return t;
}

void setRatios(benchmark::State& state, double perIteration, int width, int height, int bytesPerPixel,
               double boxW, double boxH) {
  state.counters["vs_memcpy"] = perIteration / memcpyBaseline(width, height, bytesPerPixel);
  state.counters["vs_cairo_direct"] = perIteration / cairoDirectBaseline(width, height, boxW, boxH);
  state.counters["ms"] = perIteration * 1e3;
}

std::unique_ptr<pvh::Host> hostWith(const nlohmann::json& scene) {
  auto host = std::make_unique<pvh::Host>();
  host->openScene(pvh::parseScene(scene, ""));
  return host;
}

// 1. A whole frame through the host: pre-render, smart render, text composite.
void BM_SmartRender(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int bpc = static_cast<int>(state.range(1));
  const bool border = state.range(2) != 0, blur = state.range(3) != 0;
  auto host = hostWith(pv2bench::titleScene(height, border, blur));
  const int width = host->scene().composition.width;
  pvh::FrameRequest request;
  request.compSeconds = 0.5;
  request.bpc = bpc;
  pvh::Frame frame;
  std::string message;
  if (pvh::renderFrame(*host, request, frame, &message) != PF_Err_NONE) {
    state.SkipWithError("render failed");
    return;
  }
  const auto t0 = Clock::now();
  for (auto _ : state) {
    pvh::renderFrame(*host, request, frame, &message);
    benchmark::DoNotOptimize(frame.pixels8.data());
  }
  const double per = secondsOf(Clock::now() - t0) / static_cast<double>(state.iterations());
  setRatios(state, per, width, height, bpc == 8 ? 4 : 16, width * 0.4, height * 0.3);
}

// A host world plus the plug-in's converted parameters for the first effect instance.
struct PassSetup {
  std::unique_ptr<pvh::Host> host;
  pvh::EffectInstance* fx = nullptr;
  PF_InData in{};
  myParams params{};
  PF_EffectWorld dest{};

  PassSetup(const nlohmann::json& scene, PF_PixelFormat format) : host(hostWith(scene)) {
    fx = host->instances().front();
    const auto& comp = host->scene().composition;
    in = host->makeInData(*fx, pvh::timeAt(comp, *fx->layer, 0));
    std::array<PF_ParamDef, 110> defs{};
    std::array<PF_ParamDef*, 110> ptrs{};
    for (A_long i = 0; i < 110; ++i) {
      if (i > 0) defs[i] = fx->params.valueAt(i, in.current_time, in.time_scale);
      ptrs[i] = &defs[i];
    }
    InitiateParams(&in, ptrs.data(), &params);
    dest = pvh::allocateWorld(comp.width, comp.height, format);
  }
  ~PassSetup() { pvh::freeWorld(dest); }
};

// 2. The plug-in's own share of one fill pass: measurement, drawing, copy and placement.
void BM_FillPass(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int boxW = static_cast<int>(state.range(1)), boxH = static_cast<int>(state.range(2));
  PassSetup setup(pv2bench::boxScene(height, boxW, boxH), PF_PixelFormat_ARGB32);
  PF_OutData out{};
  const auto t0 = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(MainFunc(&setup.in, setup.params, &out, &setup.dest, PV2_PASS_FILL));
  const double per = secondsOf(Clock::now() - t0) / static_cast<double>(state.iterations());
  setRatios(state, per, setup.dest.width, height, 4, boxW, boxH);
}

// 3. The pixel copy of a full-frame surface, on one thread and through the iterate pool.
void BM_PixelCopy(benchmark::State& state) {
  const bool pooled = state.range(0) != 0;
  const bool isFloat = state.range(1) != 0;
  const int width = 1920, height = 1080;
  static pvh::Host suitesHost;  // registers the host's suites
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  roundedBox(cr, 2, 2, width - 4, height - 4, 100);
  cairo_set_source_rgba(cr, 0.3, 0.6, 0.9, 0.8);
  cairo_fill(cr);
  cairo_surface_flush(s);
  PF_EffectWorld world =
      pvh::allocateWorld(width, height, isFloat ? PF_PixelFormat_ARGB128 : PF_PixelFormat_ARGB32);
  cairoCopyRefcon refcon{&world, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s)};
  auto* row = isFloat ? cairoCopy32 : cairoCopy8;
  const auto* iterate = static_cast<const AEGP_IterateSuite1*>(pvh::core().suites.find(kAEGPIterateSuite, 1));
  const auto t0 = Clock::now();
  for (auto _ : state) {
    if (pooled) {
      iterate->AEGP_IterateGeneric(height, &refcon, row);
    } else {
      for (A_long y = 0; y < height; ++y) row(&refcon, 0, y, height);
    }
    benchmark::DoNotOptimize(world.data);
  }
  const double per = secondsOf(Clock::now() - t0) / static_cast<double>(state.iterations());
  setRatios(state, per, width, height, isFloat ? 16 : 4, width, height);
  A_long threads = 0;
  iterate->AEGP_GetNumThreads(&threads);
  state.counters["threads"] = pooled ? threads : 1;
  pvh::freeWorld(world);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// 4. Peak memory of one 3840x2160 float render, measured in a child process.
void BM_PeakMemory4KFloat(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      long before = 0;
      {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        before = r.ru_maxrss;
      }
      auto host = hostWith(pv2bench::titleScene(2160, true, false));
      pvh::FrameRequest request;
      request.bpc = 32;
      pvh::Frame frame;
      std::string message;
      pvh::renderFrame(*host, request, frame, &message);
      rusage r{};
      getrusage(RUSAGE_SELF, &r);
      long values[2] = {before, r.ru_maxrss};
      if (write(fds[1], values, sizeof values) != sizeof values) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    long values[2] = {0, 0};
    const bool ok = read(fds[0], values, sizeof values) == sizeof values;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!ok) {
      state.SkipWithError("child failed");
      return;
    }
    const double frameMiB = 3840.0 * 2160 * 16 / (1024 * 1024);
    state.counters["peak_MiB"] = values[1] / 1024.0;
    state.counters["before_render_MiB"] = values[0] / 1024.0;
    state.counters["limit_MiB"] = 5 * frameMiB + 64;
  }
}

}  // namespace

BENCHMARK(BM_SmartRender)
    ->ArgNames({"height", "bpc", "border", "blur"})
    ->ArgsProduct({{1080, 2160}, {8, 32}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);
BENCHMARK(BM_FillPass)
    ->ArgNames({"frame", "boxW", "boxH"})
    ->Args({1080, 100, 40})
    ->Args({2160, 100, 40})
    ->Args({1080, 200, 80})
    ->Args({2160, 200, 80})
    ->Args({1080, 800, 320})
    ->Args({2160, 800, 320})
    ->Args({1080, 1900, 1060})
    ->Args({2160, 3800, 2140})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);
BENCHMARK(BM_PixelCopy)->ArgNames({"pool", "float"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory4KFloat)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
