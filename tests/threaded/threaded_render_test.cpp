// Smart renders of different frames from 16 threads at once: every frame equals the same frame
// rendered alone, in both variants. The lock-taking variant is shown to run its smart renders
// one at a time and the other to run them side by side, from what the plug-in does inside the
// command (its suite acquisitions), never from timing: a render inside its smart render waits
// for a second one to arrive there too (generous timeout), which only the lock-free variant
// allows; the lock-taking variant's renders never interleave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "../reliability/host_probe.h"

namespace pv2test {
namespace {

constexpr int kThreads = 16;
constexpr int kFramesPerThread = 2;

struct Job {
  double seconds;
  int bpc;
};

std::vector<Job> jobs() {
  std::vector<Job> all;
  for (int i = 0; i < kThreads * kFramesPerThread; ++i) all.push_back({i / 30.0, i % 4 == 3 ? 32 : 8});
  return all;
}

SceneSpec threadedScene() {
  SceneSpec spec;
  spec.width = 240;
  spec.height = 120;
  spec.text = "Thread";
  spec.size = 36;
  spec.motionBlur = true;
  spec.effect = {{"@3", 8},   {"@15", 30},   {"@30", true}, {"@48", true}, {"@51", 3},
                 {"@63", true}, {"@64", 8}, {"@65", 5},    {"@66", {{"keys", {{0, 0}, {1, 40}}}}}};
  return spec;
}

// Who is inside a smart render, seen from the plug-in's suite acquisitions on the render's
// own thread.
struct InsideProbe {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> sequence;  // render ids, one per acquisition inside a smart render
  int maxInFlight = 0;
  bool waitForCompany = false;  // the first render inside waits for a second one to arrive
  int arrived = 0;
  bool met = false;
  bool timedOut = false;
};

thread_local int tRenderId = 0;
thread_local bool tInSmartRender = false;
thread_local bool tArrived = false;

class ThreadedRender : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    installBrokerProbe();
    pvh::core().faults.disarm();
    pvh::core().ledger.clear();
    host_ = std::make_unique<pvh::Host>(hostOptions(GetParam(), 28));
    host_->openScene(makeScene(threadedScene()));
    host_->afterCommand = [](PF_Cmd cmd, PF_Err) {
      if (cmd == PF_Cmd_SMART_PRE_RENDER) tInSmartRender = true;
      if (cmd == PF_Cmd_SMART_RENDER) tInSmartRender = false;
    };
    pvh::Host* host = host_.get();
    InsideProbe* probe = &probe_;
    brokerProbe().onAcquire = [host, probe](const char*) {
      if (!tInSmartRender || tRenderId == 0) return;
      std::unique_lock<std::mutex> lock(probe->mutex);
      probe->sequence.push_back(tRenderId);
      probe->maxInFlight = std::max(probe->maxInFlight, host->commandsInFlight());
      if (!probe->waitForCompany || tArrived || probe->met) return;
      tArrived = true;
      if (++probe->arrived >= 2) {
        probe->met = true;
        probe->cv.notify_all();
        return;
      }
      if (!probe->cv.wait_for(lock, std::chrono::seconds(60), [&] { return probe->met; })) probe->timedOut = true;
      probe->met = true;  // one meeting only: the others go on without waiting
    };
  }

  void TearDown() override {
    brokerProbe().onAcquire = nullptr;
    host_.reset();
  }

  PF_Err render(const Job& job, int renderId, pvh::Frame* frame) {
    tRenderId = renderId;
    tInSmartRender = false;
    tArrived = false;
    pvh::FrameRequest request;
    request.compSeconds = job.seconds;
    request.bpc = job.bpc;
    const PF_Err err = pvh::renderFrame(*host_, request, *frame, nullptr);
    tRenderId = 0;
    return err;
  }

  // Renders every job on kThreads threads started together; frames by job index.
  std::vector<pvh::Frame> renderConcurrently(std::vector<PF_Err>* errors) {
    const std::vector<Job> all = jobs();
    std::vector<pvh::Frame> frames(all.size());
    errors->assign(all.size(), PF_Err_NONE);
    std::mutex startMutex;
    std::condition_variable startCv;
    int ready = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        {
          std::unique_lock<std::mutex> lock(startMutex);
          ++ready;
          startCv.notify_all();
          startCv.wait(lock, [&] { return ready == kThreads; });
        }
        for (int k = 0; k < kFramesPerThread; ++k) {
          const size_t i = static_cast<size_t>(t * kFramesPerThread + k);
          (*errors)[i] = render(all[i], static_cast<int>(i) + 1, &frames[i]);
        }
      });
    }
    for (std::thread& th : threads) th.join();
    return frames;
  }

  // The sequence of render ids with repeats merged: a render that appears in two runs was
  // interrupted by another one inside its smart render.
  bool interleaved() {
    std::vector<int> runs;
    for (int id : probe_.sequence)
      if (runs.empty() || runs.back() != id) runs.push_back(id);
    std::vector<int> seen;
    for (int id : runs) {
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) return true;
      seen.push_back(id);
    }
    return false;
  }

  std::unique_ptr<pvh::Host> host_;
  InsideProbe probe_;
};

TEST_P(ThreadedRender, SixteenThreadsRenderTheFramesOfOneByOneRenders) {
  const std::vector<Job> all = jobs();
  std::vector<pvh::Frame> alone(all.size());
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(render(all[i], 0, &alone[i]), PF_Err_NONE) << "frame " << i;
  ASSERT_FALSE(transparent(alone[0]));
  ASSERT_FALSE(sameFrame(alone[0], alone[4])) << "the frames should differ";

  probe_.waitForCompany = GetParam() == Variant::Win;
  std::vector<PF_Err> errors;
  const std::vector<pvh::Frame> together = renderConcurrently(&errors);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(errors[i], PF_Err_NONE) << "frame " << i;
    EXPECT_TRUE(sameFrame(together[i], alone[i])) << "frame " << i << " differs when rendered with others";
  }
  EXPECT_TRUE(ledgerTrouble().empty()) << ledgerTrouble();
  std::cout << "[threaded] " << variantName(GetParam()) << ": " << all.size() << " frames on " << kThreads
            << " threads compared with one-by-one renders; at most " << probe_.maxInFlight
            << " commands in flight inside a smart render" << std::endl;

  if (GetParam() == Variant::Win) {
    EXPECT_FALSE(probe_.timedOut) << "no second smart render came in while one was inside: renders do not overlap";
    EXPECT_TRUE(probe_.met);
    EXPECT_GE(probe_.maxInFlight, 2);
    EXPECT_TRUE(interleaved()) << "the lock-free variant's smart renders never ran side by side";
  } else {
    EXPECT_FALSE(interleaved()) << "two smart renders of the lock-taking variant ran at the same time";
  }
}

// The lock-taking variant: while one smart render is inside (holding the lock), the others
// that have been sent wait; none of them gets inside until it is done.
TEST(ThreadedRenderLock, MacLockHoldsOffOtherRendersUntilTheFirstIsDone) {
  installBrokerProbe();
  pvh::core().ledger.clear();
  pvh::Host host(hostOptions(Variant::Mac, 28));
  host.openScene(makeScene(threadedScene()));
  host.afterCommand = [](PF_Cmd cmd, PF_Err) {
    if (cmd == PF_Cmd_SMART_PRE_RENDER) tInSmartRender = true;
    if (cmd == PF_Cmd_SMART_RENDER) tInSmartRender = false;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> sequence;
  bool holding = false;
  brokerProbe().onAcquire = [&](const char*) {
    if (!tInSmartRender || tRenderId == 0) return;
    std::unique_lock<std::mutex> lock(mutex);
    sequence.push_back(tRenderId);
    if (tRenderId == 1 && !holding) {
      // Render 1 is inside and holds the lock: let the others be sent, and wait until they
      // all are (or a generous time has passed; that only weakens the check, never fails it).
      holding = true;
      cv.notify_all();
      lock.unlock();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (host.commandsInFlight() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }
  };
  auto renderAs = [&](int id) {
    tRenderId = id;
    tInSmartRender = false;
    pvh::FrameRequest request;
    request.compSeconds = id / 30.0;
    pvh::Frame frame;
    EXPECT_EQ(pvh::renderFrame(host, request, frame, nullptr), PF_Err_NONE);
    tRenderId = 0;
  };
  std::thread first(renderAs, 1);
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return holding; });
  }
  std::vector<std::thread> others;
  for (int id = 2; id <= 4; ++id) others.emplace_back(renderAs, id);
  first.join();
  for (std::thread& t : others) t.join();
  brokerProbe().onAcquire = nullptr;

  ASSERT_FALSE(sequence.empty());
  size_t lastOfFirst = 0;
  for (size_t i = 0; i < sequence.size(); ++i)
    if (sequence[i] == 1) lastOfFirst = i;
  for (size_t i = 0; i < lastOfFirst; ++i)
    EXPECT_EQ(sequence[i], 1) << "render " << sequence[i] << " got inside while render 1 held the lock";
  EXPECT_TRUE(ledgerTrouble().empty()) << ledgerTrouble();
}

INSTANTIATE_TEST_SUITE_P(Variants, ThreadedRender, ::testing::Values(Variant::Mac, Variant::Win),
                         [](const ::testing::TestParamInfo<Variant>& p) { return std::string(variantName(p.param)); });

}  // namespace
}  // namespace pv2test
