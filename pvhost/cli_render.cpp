/*
 * Turns the options into a list of frame jobs and renders them on several threads, each job ending
 * in one PNG file. Options are parsed first, then the scene is opened, because the frame range can
 * only be checked against its composition; the output folder is tested before the first frame. The
 * workers share the host, an atomic job counter, a failure flag and a progress printer with its
 * own lock. The exit status is 0 on success, 1 when a frame failed and 2 when an exception ended
 * the command.
 */
#include "cli_render.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "cli_common.h"
#include "host.h"
#include "png_writer.h"
#include "render.h"
#include "scene.h"

namespace pvh {

std::vector<std::string> commandArguments(int argc, char** argv) {
  // With argc 3 this gives argv[1] and argv[2]. With argc 0 there is no name to skip, and the
  // range is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Leaves i on the value, so the caller's own loop increment moves on to the next option. The next
// argument is taken whatever it looks like, so "--time -1" reads -1 as the value. The reference
// points into args and is valid only as long as args is.
const std::string& optionValue(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
  return args[++i];
}

double numberValue(const std::vector<std::string>& args, size_t& i) {
  // Bound before optionValue moves i; afterwards args[i] would be the value, and the error would
  // name the wrong text.
  const std::string& option = args[i];
  const std::string& v = optionValue(args, i);
  size_t used = 0;
  double x = 0;
  try {
    x = std::stod(v, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stod accepts a number followed by other text: "1.5x" uses 3 of 4 characters and is refused
  // here. Text it can't convert throws and arrives with used at 0.
  if (used != v.size() || !std::isfinite(x)) throw std::runtime_error(option + " takes a number, not " + v);
  return x;
}

namespace {

// seconds is the moment rendered, while number only serves the file name and the messages. They
// can differ: --time 0.05 at 24 fps renders 0.05 s exactly and is numbered frame 1.
struct FrameJob {
  long number = 0;
  double seconds = 0;
  std::string path;
};

// Separate flags record which time option was given, because 0 is a valid time and frame. threads
// stays 0 when the count is to be chosen automatically.
struct RenderSettings {
  std::string scenePath, outPath;
  bool haveTime = false, haveFrame = false, haveRange = false;
  double time = 0;
  long frame = 0, first = 0, last = 0;
  int bpc = 8, downsample = 1, threads = 0;
  HostOptions host;
};

int resolutionFactor(const std::string& v) {
  if (v == "full") return 1;
  if (v == "half") return 2;
  if (v == "third") return 3;
  if (v == "quarter") return 4;
  throw std::runtime_error("--resolution takes full, half, third or quarter, not " + v);
}

long integerValue(const std::string& option, const std::string& v) {
  size_t used = 0;
  long n = 0;
  try {
    n = std::stol(v, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The empty text needs its own test, as 0 characters used equals its length. This is what
  // refuses the missing end in "--frames 5-".
  if (used != v.size() || v.empty()) throw std::runtime_error(option + " takes a whole number, not " + v);
  return n;
}

RenderSettings parseSettings(const std::vector<std::string>& args) {
  RenderSettings s;
  s.host.pluginPath = defaultPluginPath();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") {
      s.outPath = optionValue(args, i);
    } else if (a == "--time") {
      s.time = numberValue(args, i), s.haveTime = true;
    } else if (a == "--frame") {
      s.frame = integerValue(a, optionValue(args, i)), s.haveFrame = true;
    } else if (a == "--frames") {
      const std::string& v = optionValue(args, i);
      // The search starts at 1 so that a leading minus is not taken for the separator. "10-20"
      // splits at position 2, and "-3-5" gives -3 and 5, which frameJobs then refuses as outside
      // the composition.
      const size_t dash = v.find('-', 1);
      if (dash == std::string::npos) throw std::runtime_error("--frames takes A-B, not " + v);
      s.first = integerValue(a, v.substr(0, dash));
      s.last = integerValue(a, v.substr(dash + 1));
      if (s.last < s.first) throw std::runtime_error("--frames " + v + " ends before it starts");
      s.haveRange = true;
    } else if (a == "--bpc") {
      const std::string& v = optionValue(args, i);
      if (v != "8" && v != "16" && v != "32") throw std::runtime_error("--bpc takes 8 or 32, not " + v);
      s.bpc = std::stoi(v);
    } else if (a == "--resolution") {
      s.downsample = resolutionFactor(optionValue(args, i));
    } else if (a == "--threads") {
      s.threads = static_cast<int>(integerValue(a, optionValue(args, i)));
      // 0 is refused because it stands for the automatic choice.
      if (s.threads < 1) throw std::runtime_error("--threads takes a number from 1 up");
    } else if (takeHostOptionArg(args, i, s.host)) {
    } else if (!a.empty() && a[0] == '-') {
      throw std::runtime_error("unknown option " + a);
    } else if (s.scenePath.empty()) {
      s.scenePath = a;
    } else {
      throw std::runtime_error("one scene only (got " + s.scenePath + " and " + a + ")");
    }
  }
  if (s.scenePath.empty() || s.outPath.empty())
    throw std::runtime_error(
        "usage: pvhost render SCENE.json -o OUT.png [--time S | --frame N | --frames A-B] [--bpc 8|32] "
        "[--resolution full|half|third|quarter]");
  // The flags add up as 0 or 1, so a sum above 1 means that two options compete. None at all is
  // allowed and renders time 0.
  if (s.haveTime + s.haveFrame + s.haveRange > 1)
    throw std::runtime_error("give one of --time, --frame and --frames");
  // Without the placeholder every frame of the range would be written to the same file.
  if (s.haveRange && s.outPath.find("####") == std::string::npos)
    throw std::runtime_error("--frames needs #### in the output name for the frame number");
  return s;
}

std::string secondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}

// "out_####.png" with 7 gives "out_0007.png". Four digits are a minimum, so 12345 is written in
// full. Only the first "####" is replaced, and a name without one is returned unchanged.
std::string framePath(const std::string& pattern, long number) {
  const size_t at = pattern.find("####");
  if (at == std::string::npos) return pattern;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04ld", number);
  return pattern.substr(0, at) + digits + pattern.substr(at + 4);
}

std::vector<FrameJob> frameJobs(const RenderSettings& s, const Composition& comp) {
  // A started frame counts: 2.5 s at 25 fps is 62.5, so 63 frames. The small subtraction absorbs
  // rounding, so a product of 72.0000000000001 gives 72 and not 73. There is at least one frame.
  const long frameCount = std::max(1L, static_cast<long>(std::ceil(comp.duration * comp.fps - 1e-9)));
  // Only builds the exception; the callers throw it.
  auto outside = [&](const std::string& what) {
    return std::runtime_error(what + " is outside the composition (frames 0-" + std::to_string(frameCount - 1) +
                              ", 0 to " + secondsText(comp.duration) + ")");
  };
  std::vector<FrameJob> jobs;
  if (s.haveRange) {
    if (s.first < 0 || s.last >= frameCount)
      throw outside("--frames " + std::to_string(s.first) + "-" + std::to_string(s.last));
    for (long n = s.first; n <= s.last; ++n) jobs.push_back({n, n / comp.fps, framePath(s.outPath, n)});
  } else if (s.haveFrame) {
    if (s.frame < 0 || s.frame >= frameCount) throw outside("frame " + std::to_string(s.frame));
    jobs.push_back({s.frame, s.frame / comp.fps, framePath(s.outPath, s.frame)});
  } else {
    if (s.time < 0 || s.time >= comp.duration) throw outside("time " + secondsText(s.time));
    // The small addition keeps a product just below a whole number, such as 2.9999999999, in frame
    // 3.
    const long n = static_cast<long>(std::floor(s.time * comp.fps + 1e-9));
    jobs.push_back({n, s.time, framePath(s.outPath, n)});
  }
  return jobs;
}

// The folder of the output must exist and be writable before any frame is rendered.
void checkWritable(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "out.png" gives ".", "/out.png" gives "/", and "a/b.png" gives "a".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (access(dir.c_str(), W_OK) != 0) throw std::runtime_error("cannot write " + path + ": " + dir + " is not a writable folder");
}

// Called from all workers; the lock keeps their lines whole and the count exact. Frames are
// counted as they finish, which need not be in frame order.
class Progress {
 public:
  explicit Progress(size_t total) : total_(total), terminal_(isatty(fileno(stdout)) != 0) {}
  void done(const FrameJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    if (total_ == 1) {
      std::printf("%s\n", job.path.c_str());
    } else if (terminal_) {
      // The carriage return rewrites the same line on a terminal, so the newline comes only after
      // the last frame.
      std::printf("\rrendered %zu/%zu frames (last: frame %ld)", count_, total_, job.number);
      if (count_ == total_) std::printf("\n");
    } else {
      std::printf("rendered %zu/%zu: frame %ld -> %s\n", count_, total_, job.number, job.path.c_str());
    }
    std::fflush(stdout);
  }
  void fail(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ends a progress line that is still open, so the error starts on a line of its own. Flushing
    // stdout first keeps the two streams in order.
    if (terminal_ && count_ > 0 && total_ > 1) std::printf("\n");
    std::fflush(stdout);
    std::fprintf(stderr, "pvhost render: %s\n", line.c_str());
  }

 private:
  std::mutex mutex_;
  size_t total_, count_ = 0;
  bool terminal_;
};

}  // namespace

int runRenderCommand(int argc, char** argv) {
  try {
    const RenderSettings s = parseSettings(commandArguments(argc, argv));
    Scene scene = loadScene(s.scenePath);
    Host host(s.host);
    host.openScene(std::move(scene));
    const std::vector<FrameJob> jobs = frameJobs(s, host.scene().composition);
    checkWritable(jobs.front().path);

    Progress progress(jobs.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
      // The atomic increment gives each index to exactly one worker. failed is read first, so no
      // new frame starts after a failure, but frames already under way in other threads are
      // finished and written.
      for (size_t i; !failed && (i = next++) < jobs.size();) {
        const FrameJob& job = jobs[i];
        FrameRequest request;
        request.compSeconds = job.seconds;
        request.bpc = s.bpc;
        request.downsample = s.downsample;
        Frame frame;
        std::string said, error;
        const PF_Err err = renderFrame(host, request, frame, &said);
        // A message alone is not a failure: it is printed, and the frame is still written if err
        // is 0.
        if (!said.empty()) progress.fail("frame " + std::to_string(job.number) + ": effect message: " + said);
        if (err) {
          failed = true;
          progress.fail("frame " + std::to_string(job.number) + " (" + secondsText(job.seconds) +
                        "): the effect returned error " + errorName(err) + "; frame not written");
        } else if (!writePng(job.path, frame, &error)) {
          failed = true;
          progress.fail(error);
        } else {
          progress.done(job);
        }
      }
    };
    // Without --threads at most 4 are used: 8 cores and 100 frames give 4, but 2 frames give 2.
    // hardware_concurrency may return 0 when the number is unknown, hence the inner minimum of 1.
    const int threads = std::max(1, std::min<int>(s.threads ? s.threads : std::min(4u, std::max(1u, std::thread::hardware_concurrency())),
                                                  static_cast<int>(jobs.size())));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works as well.
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // The workers use locals of this function by reference, so all must have ended before it
    // returns.
    for (auto& t : pool) t.join();
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pvhost render: %s\n", e.what());
    return 2;
  }
}

}  // namespace pvh
