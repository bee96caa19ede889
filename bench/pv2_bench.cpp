// Measures whole smart renders, the plug-in's own share of one pass, and the pixel copy, each
// with its ratio to a frame-sized memcpy of the same depth (vs_memcpy) and to the same shape
// drawn directly with cairo into a frame-sized surface (vs_cairo_direct); and the peak memory
// of one 3840x2160 float render in a fresh process.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "InitiateParams.h"
#include "MainFunc.h"
#include "bench_scenes.h"
#include "borderOutline.h"
#include "core.h"
#include "host.h"
#include "measure.h"
#include "outlines.h"
#include "pixelCopy.h"
#include "render.h"
#include "scene.h"
#include "world.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr double kSeconds = 0.5;  // the frame every case renders
constexpr double kPi = 3.14159265358979323846;
constexpr const char* kPeakChildFlag = "--pv2-peak-memory-child";

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best of several runs of f, in seconds: the run least disturbed by the rest of the machine.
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

// One memcpy of a frame-sized buffer (pages touched beforehand).
double memcpyBaseline(int width, int height, int bytesPerPixel) {
  static std::map<size_t, double> cache;
  const size_t bytes = static_cast<size_t>(width) * height * bytesPerPixel;
  if (auto it = cache.find(bytes); it != cache.end()) return it->second;
  std::vector<unsigned char> src(bytes, 7), dst(bytes, 0);
  const double t = bestOf(15, [&] {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  });
  return cache[bytes] = t;
}

std::unique_ptr<pvh::Host> hostWith(const json& scene) {
  auto host = std::make_unique<pvh::Host>();
  host->openScene(pvh::parseScene(scene, ""));
  return host;
}

// A host with the scene open, and the plug-in's converted parameters of the first effect
// instance at the benchmark's frame, as the smart render hands them to a drawing pass.
struct PassSetup {
  std::unique_ptr<pvh::Host> host;
  pvh::EffectInstance* fx = nullptr;
  PF_InData in{};
  myParams params{};
  int width = 0, height = 0;

  explicit PassSetup(const json& scene) : host(hostWith(scene)) {
    fx = host->instances().front();
    const auto& comp = host->scene().composition;
    width = comp.width;
    height = comp.height;
    in = host->makeInData(*fx, pvh::timeAt(comp, *fx->layer, kSeconds));
    std::array<PF_ParamDef, 110> defs{};
    std::array<PF_ParamDef*, 110> ptrs{};
    for (A_long i = 0; i < 110; ++i) {
      if (i > 0) defs[i] = fx->params.valueAt(i, in.current_time, in.time_scale);
      ptrs[i] = &defs[i];
    }
    InitiateParams(&in, ptrs.data(), &params);
  }

  // The geometry of one pass as the drawing pass measures it, with its surface size.
  coords measure(unsigned char pass) {
    coords c{};
    myParams p = params;
    calculateDims(&in, &c, pass, &p, A_Time{in.current_time, in.time_scale});
    c.surfaceW = static_cast<int>(std::ceil(c.w + params.strokeWidth) + params.polyStroke);
    c.surfaceH = static_cast<int>(std::ceil(c.h + params.strokeWidth) + params.polyStroke);
    return c;
  }
};

// Appends the pass's outline (in its own surface coordinates) to the path.
void appendOutline(PassSetup& setup, myParams& params, coords& geometry, unsigned char pass, cairo_t* cr) {
  if (pass == PV2_PASS_BORDER) {
    DrawLinesBorder(&setup.in, &params, &geometry, cr);
  } else if (params.mode == 3) {
    std::vector<A_FloatPoint> vertices;
    std::vector<handleCoords> corners;
    calcPolygonHandles(&setup.in, geometry, params, vertices, corners);
    drawPolygonPath(cr, params, vertices, corners);
  } else {
    drawBoxPath(cr, calcBoxCoords(geometry, params), boxPathClosed);
  }
}

// The same shape drawn directly with cairo into a frame-sized ARGB32 surface, where the
// passes place it: the fill, and the border stroke when the scene has one.
double cairoDirectBaseline(const json& scene, bool fill, bool border) {
  static std::map<std::string, double> cache;
  const std::string key = scene.dump() + (fill ? "f" : "") + (border ? "b" : "");
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  PassSetup setup(scene);
  const myParams& params = setup.params;
  coords fillGeometry = setup.measure(PV2_PASS_FILL), borderGeometry = setup.measure(PV2_PASS_BORDER);
  const double margin = params.halfPolyStroke + params.halfStrokeWidth;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, setup.width, setup.height);
  cairo_t* cr = cairo_create(s);
  auto draw = [&](coords& geometry, unsigned char pass) {
    myParams p = params;
    cairo_save(cr);
    cairo_translate(cr, geometry.x0 - margin, geometry.y0 - margin);
    appendOutline(setup, p, geometry, pass, cr);
    if (pass == PV2_PASS_BORDER) {
      cairo_set_source_rgba(cr, p.borderColor.red, p.borderColor.green, p.borderColor.blue, 1.0);
      cairo_set_line_width(cr, p.strokeWidth);
      cairo_stroke(cr);
    } else {
      cairo_set_source_rgba(cr, p.fillColor.red, p.fillColor.green, p.fillColor.blue, p.fillColor.alpha);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  };
  const double t = bestOf(15, [&] {
    if (fill) draw(fillGeometry, PV2_PASS_FILL);
    if (border) draw(borderGeometry, PV2_PASS_BORDER);
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  });
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return cache[key] = t;
}

// Time of one iteration of a case: the mean over the timed loop, and the best iteration.
struct CaseTime {
  double mean = 0, best = 1e30;
};

// Runs and times the case's loop, each iteration on its own.
template <typename F>
CaseTime timeLoop(benchmark::State& state, F&& once) {
  CaseTime t;
  const auto start = Clock::now();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    once();
    t.best = std::min(t.best, secondsOf(Clock::now() - t0));
  }
  t.mean = secondsOf(Clock::now() - start) / static_cast<double>(state.iterations());
  return t;
}

// The ratios compare the best iteration with the best baseline run: on a shared machine both
// are the runs the rest of the machine disturbed least. ms is the mean, best_ms the best.
void setRatios(benchmark::State& state, const CaseTime& t, int width, int height, int bytesPerPixel,
               double cairoDirect) {
  state.counters["vs_memcpy"] = t.best / memcpyBaseline(width, height, bytesPerPixel);
  state.counters["vs_cairo_direct"] = t.best / cairoDirect;
  state.counters["ms"] = t.mean * 1e3;
  state.counters["best_ms"] = t.best * 1e3;
}

// 1. A whole frame of the demo title through the host: the background, the layer's pixels, the
// smart pre-render and smart render with every pass, and the output composited into the frame.
void BM_SmartRender(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int bpc = static_cast<int>(state.range(1));
  const bool border = state.range(2) != 0, blur = state.range(3) != 0;
  const json scene = pv2bench::titleScene(height, border, blur);
  auto host = hostWith(scene);
  const int width = host->scene().composition.width;
  pvh::FrameRequest request;
  request.compSeconds = kSeconds;
  request.bpc = bpc;
  pvh::Frame frame;
  std::string message;
  if (pvh::renderFrame(*host, request, frame, &message) != PF_Err_NONE) {
    state.SkipWithError("render failed");
    return;
  }
  const CaseTime t = timeLoop(state, [&] {
    pvh::renderFrame(*host, request, frame, &message);
    benchmark::DoNotOptimize(frame.pixels8.data());
    benchmark::DoNotOptimize(frame.pixelsF.data());
  });
  setRatios(state, t, width, height, bpc == 8 ? 4 : 16, cairoDirectBaseline(scene, true, border));
}

// Seconds of one fill pass onto dest: the best of five batches of n passes.
double fillPassTime(PassSetup& setup, PF_EffectWorld& dest, int n) {
  PF_OutData out{};
  return bestOf(5, [&] {
           for (int i = 0; i < n; ++i)
             benchmark::DoNotOptimize(MainFunc(&setup.in, setup.params, &out, &dest, PV2_PASS_FILL));
         }) /
         n;
}

// 2. The plug-in's own share of one fill pass: measurement, drawing, pixel copy and placement.
// On the 3840x2160 frame, vs_1080p_frame is the same box's pass on a 1920x1080 frame.
void BM_FillPass(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const int boxW = static_cast<int>(state.range(1)), boxH = static_cast<int>(state.range(2));
  const json scene = pv2bench::boxScene(height, boxW, boxH);
  PassSetup setup(scene);
  PF_EffectWorld dest = pvh::allocateWorld(setup.width, setup.height, PF_PixelFormat_ARGB32);
  PF_OutData out{};
  MainFunc(&setup.in, setup.params, &out, &dest, PV2_PASS_FILL);  // the first pass touches the pages
  const CaseTime t = timeLoop(
      state, [&] { benchmark::DoNotOptimize(MainFunc(&setup.in, setup.params, &out, &dest, PV2_PASS_FILL)); });
  setRatios(state, t, setup.width, setup.height, 4, cairoDirectBaseline(scene, true, false));
  if (height == 2160) {
    PassSetup small(pv2bench::boxScene(1080, boxW, boxH));
    PF_EffectWorld smallDest = pvh::allocateWorld(small.width, small.height, PF_PixelFormat_ARGB32);
    const int n = std::max(1, static_cast<int>(0.02 / t.best));
    fillPassTime(small, smallDest, 1);
    state.counters["vs_1080p_frame"] = fillPassTime(setup, dest, n) / fillPassTime(small, smallDest, n);
    pvh::freeWorld(smallDest);
  }
  pvh::freeWorld(dest);
}

// 3. The pixel copy of a full-frame box (a flat fill, or a gradient whose every column differs),
// on one thread and through the host's iterate pool. The pooled case also times one thread
// in alternation with the pool: vs_one_thread is how many times faster the pool is.
void BM_PixelCopy(benchmark::State& state) {
  const bool pooled = state.range(0) != 0;
  const bool isFloat = state.range(1) != 0;
  const bool gradient = state.range(2) != 0;
  const int width = 1920, height = 1080;
  static pvh::Host suitesHost;  // registers the host's suites
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_new_sub_path(cr);
  cairo_arc(cr, width - 102, 102, 100, -kPi / 2, 0);
  cairo_arc(cr, width - 102, height - 102, 100, 0, kPi / 2);
  cairo_arc(cr, 102, height - 102, 100, kPi / 2, kPi);
  cairo_arc(cr, 102, 102, 100, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
  cairo_pattern_t* paint = gradient ? cairo_pattern_create_linear(0, 0, width, 0) : nullptr;
  if (paint) {
    cairo_pattern_add_color_stop_rgba(paint, 0, 0.1, 0.2, 0.9, 0.3);
    cairo_pattern_add_color_stop_rgba(paint, 1, 0.9, 0.6, 0.1, 1.0);
    cairo_set_source(cr, paint);
  } else {
    cairo_set_source_rgba(cr, 0.3, 0.6, 0.9, 0.8);
  }
  cairo_fill(cr);
  cairo_surface_flush(s);
  PF_EffectWorld world =
      pvh::allocateWorld(width, height, isFloat ? PF_PixelFormat_ARGB128 : PF_PixelFormat_ARGB32);
  cairoCopyRefcon refcon{&world, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s)};
  auto* row = isFloat ? cairoCopy32 : cairoCopy8;
  const auto* iterate = static_cast<const AEGP_IterateSuite1*>(pvh::core().suites.find(kAEGPIterateSuite, 1));
  auto oneThread = [&] {
    for (A_long y = 0; y < height; ++y) row(&refcon, 0, y, height);
  };
  auto throughPool = [&] { iterate->AEGP_IterateGeneric(height, &refcon, row); };
  oneThread();  // the first copy touches the world's pages
  const CaseTime t = timeLoop(state, [&] {
    if (pooled) {
      throughPool();
    } else {
      oneThread();
    }
    benchmark::DoNotOptimize(world.data);
  });
  state.counters["vs_memcpy"] = t.best / memcpyBaseline(width, height, isFloat ? 16 : 4);
  state.counters["ms"] = t.mean * 1e3;
  state.counters["best_ms"] = t.best * 1e3;
  A_long threads = 0;
  iterate->AEGP_GetNumThreads(&threads);
  state.counters["threads"] = pooled ? threads : 1;
  if (pooled) {
    double single = 1e30, pool = 1e30;
    for (int i = 0; i < 15; ++i) {
      single = std::min(single, bestOf(1, oneThread));
      pool = std::min(pool, bestOf(3, throughPool));
    }
    state.counters["vs_one_thread"] = single / pool;
    state.counters["cores"] = std::thread::hardware_concurrency();
  }
  pvh::freeWorld(world);
  if (paint) cairo_pattern_destroy(paint);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// The peak resident size of this process image in KiB (VmHWM: unlike getrusage, it does not
// carry over the size of the process that exec replaced).
long maxResidentKiB() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(status);
  return kib;
}

// The child's side of the peak-memory case: 3840x2160 float frames of the demo title in a
// fresh process, three in a row (the later ones reuse the worlds the host kept from the first);
// prints the peak resident size before the first render, after it and after the third, in KiB.
int peakMemoryChild() {
  auto host = hostWith(pv2bench::titleScene(2160, true, false));
  const long before = maxResidentKiB();
  pvh::FrameRequest request;
  request.compSeconds = kSeconds;
  request.bpc = 32;
  pvh::Frame frame;
  std::string message;
  PF_Err err = pvh::renderFrame(*host, request, frame, &message);
  const long first = maxResidentKiB();
  for (int i = 0; i < 2 && err == PF_Err_NONE; ++i) err = pvh::renderFrame(*host, request, frame, &message);
  std::printf("%ld %ld %ld\n", before, first, maxResidentKiB());
  return err == PF_Err_NONE ? 0 : 1;
}

// 4. Peak memory of 3840x2160 float renders: this program run again for those frames alone,
// so nothing of the other cases counts. peak_MiB covers three renders in a row.
void BM_PeakMemory4KFloat(benchmark::State& state) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    state.SkipWithError("no path to this program");
    return;
  }
  self[n] = '\0';
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    std::string flag = kPeakChildFlag;
    char* args[] = {self, &flag[0], nullptr};
    const pid_t child = fork();
    if (child == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execv(self, args);
      _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
      close(fds[0]);
      state.SkipWithError("fork");
      return;
    }
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    long before = 0, first = 0, peak = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%ld %ld %ld", &before, &first, &peak) != 3 || peak <= 0) {
      state.SkipWithError("the render in the child process failed");
      return;
    }
    const double frameMiB = 3840.0 * 2160 * 16 / (1024 * 1024);
    state.counters["peak_MiB"] = peak / 1024.0;
    state.counters["first_render_peak_MiB"] = first / 1024.0;
    state.counters["before_render_MiB"] = before / 1024.0;
    state.counters["frame_MiB"] = frameMiB;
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
BENCHMARK(BM_PixelCopy)
    ->ArgNames({"pool", "float", "gradient"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory4KFloat)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kPeakChildFlag) == 0) return peakMemoryChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
