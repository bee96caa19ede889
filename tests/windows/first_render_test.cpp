// The Windows deliverable takes no render lock, and its cairo is linked in statically: the
// very first frames of a process, rendered on several threads at once, must still come out
// whole and equal. Each test runs in a process of its own, so cairo is untouched until the
// threads below reach it together.
#ifdef _WIN32
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_test.h"
#include "render.h"

namespace {

class WindowsFirstRenders : public pvtest::HostTest {};

TEST_F(WindowsFirstRenders, ConcurrentFirstFramesEqualASerialFrame) {
  makeHost(pvtest::Variant::Windows);
  openScene(pvtest::textScene(R"({"Uniform Expansion": 12, "Border/Enable": true, "Border/Stroke Width": 5})"));

  constexpr int kThreads = 8;
  std::vector<pvh::Frame> frames(kThreads);
  std::vector<PF_Err> errors(kThreads, PF_Err_NONE);
  std::vector<std::string> messages(kThreads);
  std::mutex gate;
  std::condition_variable opened;
  int waiting = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      {
        std::unique_lock<std::mutex> lock(gate);
        ++waiting;
        opened.notify_all();
        opened.wait(lock, [&] { return waiting == kThreads; });
      }
      pvh::FrameRequest request;
      request.bpc = i % 2 == 0 ? 8 : 32;
      errors[i] = pvh::renderFrame(host(), request, frames[i], &messages[i]);
    });
  }
  for (std::thread& t : threads) t.join();

  for (int bpc : {8, 32}) {
    pvh::FrameRequest request;
    request.bpc = bpc;
    pvh::Frame serial;
    std::string message;
    ASSERT_EQ(pvh::renderFrame(host(), request, serial, &message), PF_Err_NONE) << message;
    for (int i = bpc == 8 ? 0 : 1; i < kThreads; i += 2) {
      EXPECT_EQ(errors[i], PF_Err_NONE) << messages[i];
      EXPECT_EQ(frames[i].pixels8, serial.pixels8) << "thread " << i;
      EXPECT_EQ(frames[i].pixelsF, serial.pixelsF) << "thread " << i;
    }
  }
  // Something was drawn: the shape covers more than the text alone.
  size_t opaque = 0;
  for (size_t p = 0; p < frames[0].pixels8.size(); p += 4) opaque += frames[0].pixels8[p] != 0;
  EXPECT_GT(opaque, 1000u);
}

}  // namespace

#endif  // _WIN32
