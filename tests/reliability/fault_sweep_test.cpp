// Fails every host call of every command kind in turn (the N-th call, N = 1 to the number of
// calls the command makes) under each kind of fault, and checks each way out: no crash, nothing
// left in the host's ledger, the prescribed error, the output cleared where it must be, and in
// the lock-taking variant a render on another thread that proceeds normally afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "fault_oracle.h"
#include "host_probe.h"
#include "host_test.h"

namespace pv2test {
namespace {

using pvh::FaultKind;
using pvh::FaultPlan;

// Returned by the failing call under ErrorCode. Finding this value in a command's result shows
// that the error of that very call was passed on.
constexpr A_Err kInjected = 0x4B1D;
// The swept render and the follow-up render on the other thread both use this time, which is what
// makes their frames comparable.
constexpr double kFrameTime = 0.5;

enum class Command { GlobalSetup, ParamsSetup, UpdateUI, About, Button, PreRender, SmartRender };

// Switches of the smart render, as bits of SweepCase::switches.
enum Switch { kSolo = 1, kMatte = 2, kSubtract = 4, kBorderOver = 8, kDashes = 16, kMotionBlur = 32 };

// allCases() fills this by position, so the order of the fields matters: a button case is {Button,
// v, minor, 0, b}, with 0 for the unused switches.
struct SweepCase {
  Command command;
  Variant variant;
  A_short apiMinor;
  int switches = 0;        // SmartRender
  PF_ParamIndex position = 0;  // Button
};

const char* commandName(Command c) {
  switch (c) {
    case Command::GlobalSetup: return "GlobalSetup";
    case Command::ParamsSetup: return "ParamsSetup";
    case Command::UpdateUI: return "UpdateParamsUI";
    case Command::About: return "About";
    case Command::Button: return "Button";
    case Command::PreRender: return "SmartPreRender";
    case Command::SmartRender: return "SmartRender";
  }
  return "?";
}

// The result is both the GoogleTest name of the case and the start of each failure message. It
// must be unique and made of letters, digits and underscores, so every field that tells cases
// apart goes in. Switches 5, for instance, end the name in "_SoloSubtract".
std::string caseName(const SweepCase& c) {
  std::string name = std::string(commandName(c.command)) + "_" + variantName(c.variant) + "_api" +
                     std::to_string(c.apiMinor);
  if (c.command == Command::Button) name += "_at" + std::to_string(c.position);
  if (c.command == Command::SmartRender) {
    name += "_";
    if (c.switches == 0) name += "Plain";
    if (c.switches & kSolo) name += "Solo";
    if (c.switches & kMatte) name += "Matte";
    if (c.switches & kSubtract) name += "Subtract";
    if (c.switches & kBorderOver) name += "Over";
    if (c.switches & kDashes) name += "Dashes";
    if (c.switches & kMotionBlur) name += "Blur";
  }
  return name;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SweepCase& c, std::ostream* os) { *os << caseName(c); }

const char* kindName(FaultKind k) {
  switch (k) {
    case FaultKind::ErrorCode: return "ErrorCode";
    case FaultKind::RefuseSuite: return "RefuseSuite";
    case FaultKind::Allocation: return "Allocation";
  }
  return "?";
}

SceneSpec sceneFor(const SweepCase& c) {
  SceneSpec spec;
  spec.motionBlur = (c.switches & kMotionBlur) != 0;
  // These values are the same in every case, and the switches then add one parameter each.
  // Switches 20 (4 + 16), for example, turn on "@95" and "@63" and leave the other three off;
  // motion blur is set on the scene itself.
  spec.effect = {{"@3", 6}, {"@48", true}, {"@51", 3}, {"@64", 6}, {"@65", 4}};
  spec.effect["@49"] = (c.switches & kSolo) != 0;
  spec.effect["@94"] = (c.switches & kMatte) != 0;
  spec.effect["@95"] = (c.switches & kSubtract) != 0;
  spec.effect["@50"] = (c.switches & kBorderOver) != 0;
  spec.effect["@63"] = (c.switches & kDashes) != 0;
  return spec;
}

// What one run of the swept command gave.
struct Outcome {
  PF_Err err = PF_Err_NONE;
  bool done = false;  // the swept command was sent
  long calls = 0;
  bool fired = false;
  std::string firedAt;
  std::string suite;
  std::vector<std::string> log;
  pvh::Frame frame;
  std::string message;
  std::string ledger;
  size_t undoSteps = 0;
};

// Arms the fault for the swept command only and collects its result, on the sweeping thread.
class Harness {
 public:
  explicit Harness(pvh::Host& host) {
    // The hook keeps a pointer to this harness, so the harness must outlive the host's use of the
    // hook. FaultSweep::TearDown() destroys it last for that reason.
    chainAfterCommand(host, [this](PF_Cmd cmd, PF_Err err) { onCommand(cmd, err); });
  }

  // Call this just before sending the command, and finish() afterwards on the same thread. Without
  // armAfter the fault is armed at once. With it, arming waits until that earlier command has
  // succeeded, so the N-th call is counted from the start of the target and not from the command
  // before it.
  void expect(PF_Cmd target, std::optional<PF_Cmd> armAfter, const FaultPlan& plan) {
    owner_ = std::this_thread::get_id();
    target_ = target;
    armAfter_ = armAfter;
    plan_ = plan;
    outcome_ = Outcome();
    takeRefusedSuite();
    if (!armAfter_) arm();
  }

  // Ends the watch whether or not the command arrived. Clearing owner_ makes onCommand() ignore
  // whatever the host sends until the next expect(). Ledger entries are recorded and then cleared,
  // so one leak is reported against the call that caused it and not again in every later run.
  Outcome finish() {
    pvh::core().faults.disarm();
    pvh::core().faults.setLogging(false);
    owner_ = std::thread::id();
    outcome_.suite = takeRefusedSuite();
    outcome_.ledger = ledgerTrouble();
    if (!outcome_.ledger.empty()) pvh::core().ledger.clear();
    return outcome_;
  }

 private:
  void arm() {
    pvh::core().faults.setLogging(true);
    pvh::core().faults.arm(plan_);
  }

  void onCommand(PF_Cmd cmd, PF_Err err) {
    // Commands from other threads are ignored, and so is anything after the first target, so a
    // repeated command cannot overwrite the result.
    if (std::this_thread::get_id() != owner_ || outcome_.done) return;
    if (armAfter_ && cmd == *armAfter_) {
      if (err == PF_Err_NONE) arm();
      armAfter_.reset();
      return;
    }
    // A target that arrives while the harness still waits for the earlier command does not count,
    // as no fault was armed for it.
    if (cmd != target_ || armAfter_) return;
    pvh::Faults& faults = pvh::core().faults;
    outcome_.done = true;
    outcome_.err = err;
    // The counters and the log are copied as soon as the command returns, so host calls made later
    // in the same frame do not enter the outcome.
    outcome_.calls = faults.calls();
    outcome_.fired = faults.fired();
    outcome_.firedAt = faults.firedAt();
    outcome_.log = faults.log();
    faults.disarm();
  }

  std::thread::id owner_;
  PF_Cmd target_ = PF_Cmd_ABOUT;
  std::optional<PF_Cmd> armAfter_;
  FaultPlan plan_;
  Outcome outcome_;
};

// One thread kept for the test that runs work on request; a piece of work that does not
// return in time (a render waiting for a lock nobody gives back) leaves the thread behind.
class OtherThread {
 public:
  OtherThread() : thread_([this] { loop(); }) {}
  ~OtherThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    // Joining a thread that hangs in its work would hang the whole test run, so a stuck thread is
    // detached instead.
    if (stuck_) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  // Hands over one piece of work and waits for it. done_ is reset under the lock before the thread
  // is woken, so the end of an earlier piece cannot be taken for this one. False means that the
  // time ran out and the work may still be running.
  bool run(std::function<void()> work, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = std::move(work);
    done_ = false;
    cv_.notify_all();
    if (cv_.wait_for(lock, timeout, [&] { return done_; })) return true;
    stuck_ = true;
    return false;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || work_; });
      if (stop_) return;
      std::function<void()> work = std::move(work_);
      // A moved-from std::function may still hold something, so it is emptied explicitly.
      // Otherwise the wait above could see work again and run it twice.
      work_ = nullptr;
      // The work runs without the mutex. run() needs the mutex back to return after its timeout,
      // so holding it here would turn a stuck render into a stuck test.
      lock.unlock();
      work();
      lock.lock();
      done_ = true;
      cv_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> work_;
  bool done_ = false, stop_ = false, stuck_ = false;
  // Declared last so that the mutex, the condition variable and the flags exist before the
  // constructor starts loop(), which uses them at once.
  std::thread thread_;
};

class FaultSweep : public pvtest::HostTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    installBrokerProbe();
    const SweepCase& c = GetParam();
    host_ = &makeHost(c.variant == Variant::Mac ? pvtest::Variant::Mac : pvtest::Variant::Windows,
                      hostOptions(c.variant, c.apiMinor));
    host_->openScene(makeScene(sceneFor(c)));
    ASSERT_NE(host_->instance("T"), nullptr);
    harness_ = std::make_unique<Harness>(*host_);
  }

  // The order matters. Faults are switched off first so that closing down is not hit by one, the
  // other thread is finished before the host it renders with is taken down, and the harness goes
  // last because the host's hook points to it.
  void TearDown() override {
    pvh::core().faults.disarm();
    other_.reset();
    HostTest::TearDown();
    harness_.reset();
  }

  pvh::EffectInstance& instance() { return *host_->instance("T"); }

  // Sends the swept command once with the given plan. Each case calls expect() right before the
  // step that makes the host send the command, so preparation such as building a scene stays
  // outside the count. Runs must leave the host in a state from which the next one repeats the
  // same calls, since the sweep finds a call by its number.
  Outcome run(const FaultPlan& plan) {
    const SweepCase& c = GetParam();
    Outcome out;
    switch (c.command) {
      case Command::GlobalSetup: {
        PF_InData in = host_->makeInData(instance(), pvh::TimeContext());
        PF_OutData o{};
        harness_->expect(PF_Cmd_GLOBAL_SETUP, std::nullopt, plan);
        host_->send(instance(), PF_Cmd_GLOBAL_SETUP, in, o, nullptr, nullptr);
        break;
      }
      case Command::ParamsSetup: {
        pvh::Scene scene = makeScene(sceneFor(c));
        harness_->expect(PF_Cmd_PARAMS_SETUP, std::nullopt, plan);
        // Opening the scene may throw when parameter setup fails, which a fault is meant to cause.
        // The result is taken from the harness, so the exception carries nothing that the sweep
        // needs.
        try {
          host_->openScene(std::move(scene));
        } catch (const pvh::HostError&) {
        }
        break;
      }
      case Command::UpdateUI:
        harness_->expect(PF_Cmd_UPDATE_PARAMS_UI, std::nullopt, plan);
        host_->updateParamsUI(instance());
        break;
      case Command::About: {
        std::string text;
        harness_->expect(PF_Cmd_ABOUT, std::nullopt, plan);
        host_->about(&text);
        break;
      }
      case Command::Button: {
        const size_t before = instance().params.undoSteps().size();
        harness_->expect(PF_Cmd_USER_CHANGED_PARAM, std::nullopt, plan);
        std::string undoName;
        host_->userChanged(instance(), c.position, &undoName);
        // The watch ends before the undo below, so the undo's own host calls are neither counted
        // nor hit by the fault. The undo steps are the difference from the number before the
        // click.
        Outcome o = harness_->finish();
        o.undoSteps = instance().params.undoSteps().size() - before;
        if (o.undoSteps > 0) host_->undo(instance());  // back to the same values for the next run
        return o;
      }
      case Command::PreRender:
      case Command::SmartRender: {
        const bool smart = c.command == Command::SmartRender;
        // A smart render is preceded by its pre-render, so for SmartRender the fault waits for
        // that to succeed. For PreRender the fault is armed from the start.
        harness_->expect(smart ? PF_Cmd_SMART_RENDER : PF_Cmd_SMART_PRE_RENDER,
                         smart ? std::optional<PF_Cmd>(PF_Cmd_SMART_PRE_RENDER) : std::nullopt, plan);
        pvh::FrameRequest request;
        request.compSeconds = kFrameTime;
        pvh::renderFrame(*host_, request, out.frame, &out.message);
        Outcome o = harness_->finish();
        o.frame = std::move(out.frame);
        o.message = std::move(out.message);
        return o;
      }
    }
    return harness_->finish();
  }

  // A render on another thread, without faults: it must finish (the render lock is free) and
  // give the frame of the run without a fault. False when it did not finish in time.
  bool renderOnAnotherThread(PF_Err* err, pvh::Frame* frame) {
    if (!other_) other_ = std::make_unique<OtherThread>();
    pvh::Host* host = host_;
    return other_->run(
        [host, err, frame] {
          pvh::FrameRequest request;
          request.compSeconds = kFrameTime;
          *err = pvh::renderFrame(*host, request, *frame, nullptr);
        },
        std::chrono::seconds(120));
  }

  pvh::Host* host_ = nullptr;
  std::unique_ptr<Harness> harness_;
  std::unique_ptr<OtherThread> other_;
};

int failureCount() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

std::string describe(const std::vector<PF_Err>& allowed) {
  std::ostringstream s;
  for (size_t i = 0; i < allowed.size(); ++i) s << (i ? " or " : "") << allowed[i];
  return s.str();
}

// A first run with call number 0 gives the baseline: its result, frame and list of calls. Then,
// for each kind of fault, call n fails in run n, and the outcome is compared with what the oracle
// derives from the baseline's log. Numbers are 1-based in the plan and 0-based in the log, hence n
// - 1 throughout.
TEST_P(FaultSweep, EveryCallFailsCleanly) {
  const SweepCase& c = GetParam();
  const bool render = c.command == Command::SmartRender || c.command == Command::PreRender;
  const Outcome baseline = run(FaultPlan{0});
  // From here on every run checks the ledger itself, naming the call that failed.
  checkLedger = false;
  ASSERT_TRUE(baseline.done) << "the command was not sent";
  ASSERT_TRUE(baseline.ledger.empty()) << "held after the command without a fault:\n" << baseline.ledger;
  ASSERT_EQ(baseline.err, PF_Err_NONE);
  // The sweep looks up the n-th call's name in the log, so there must be exactly one entry per
  // counted call.
  ASSERT_EQ(static_cast<long>(baseline.log.size()), baseline.calls);
  if (c.command == Command::SmartRender) {
    ASSERT_FALSE(transparent(baseline.frame)) << "nothing drawn";
  }

  std::map<FaultKind, long> points;
  for (FaultKind kind : {FaultKind::ErrorCode, FaultKind::RefuseSuite, FaultKind::Allocation}) {
    std::map<std::string, bool> fires;  // by call name: whether this kind of fault fires there
    std::map<std::string, int> followUps;
    for (long n = 1; n <= baseline.calls; ++n) {
      const std::string& name = baseline.log[static_cast<size_t>(n - 1)];
      auto known = fires.find(name);
      // Once a kind of fault has failed to fire at a call name, later calls of that name are
      // skipped for that kind. This saves runs: a kind that does not apply to a call is tried
      // there once and not at every repeat.
      if (known != fires.end() && !known->second) continue;
      const Outcome out = run(FaultPlan{n, kind, kInjected});
      const std::string where = caseName(c) + " " + kindName(kind) + " at call " + std::to_string(n) + " (" + name +
                                (out.suite.empty() ? "" : " \"" + out.suite + "\"") + ")";
      ASSERT_TRUE(out.done) << where << ": the command was not sent";
      EXPECT_TRUE(out.ledger.empty()) << where << " left held:\n" << out.ledger;
      fires[name] = out.fired;
      if (!out.fired) {
        EXPECT_EQ(out.err, baseline.err) << where << ": no fault fired, yet the result changed";
        continue;
      }
      ++points[kind];
      EXPECT_EQ(out.firedAt, name) << where << ": the command's calls are not repeatable";
      // For RefuseSuite at AcquireSuite this value goes unused, because the oracle then decides by
      // the name of the refused suite.
      const PF_Err injected =
          kind == FaultKind::ErrorCode ? PF_Err(kInjected) : PF_Err(PF_Err_OUT_OF_MEMORY);  // allocations
      const Expectation e = c.command == Command::SmartRender
                                ? expectSmartRender(baseline.log, static_cast<size_t>(n - 1), out.suite, injected,
                                                    baseline.err)
                                : expectCommand(baseline.log, static_cast<size_t>(n - 1), out.suite, injected,
                                                baseline.err);
      if (!e.allowed.empty()) {
        EXPECT_NE(std::find(e.allowed.begin(), e.allowed.end(), out.err), e.allowed.end())
            << where << " [" << e.context << "]: result " << out.err << ", expected " << describe(e.allowed);
      }
      if (e.cleared) {
        EXPECT_TRUE(transparent(out.frame)) << where << " [" << e.context << "]: output not cleared";
      }
      if (e.asBaseline) {
        EXPECT_TRUE(sameFrame(out.frame, baseline.frame)) << where << " [" << e.context << "]: output changed";
      }
      if (render && out.suite == "PF World Suite") {
        EXPECT_EQ(out.message, "Not able to acquire AEFX Suite.") << where;
      }
      if (c.command == Command::Button && name == "AEGP_GetNewEffectForEffect") {
        EXPECT_EQ(out.undoSteps, 0u) << where << ": an undo step without an effect handle";
      }
      const auto undoStart = std::find(baseline.log.begin(), baseline.log.end(), "AEGP_StartUndoGroup");
      // For this button, a failure before the first "AEGP_StartUndoGroup" must leave no undo step.
      // If the baseline has no such call, undoStart is the end of the log and every failing call
      // is held to the rule.
      if (c.command == Command::Button && c.position == 101 && n - 1 < undoStart - baseline.log.begin() &&
          out.err != PF_Err_NONE) {
        EXPECT_EQ(out.undoSteps, 0u) << where << ": a failed measurement still wrote";
      }
      // The lock and the state after each way out: checked for the first runs failing at each
      // call (and suite), which covers every way out without repeating the 109 alike.
      if (render && c.variant == Variant::Mac && followUps[name + out.suite]++ < 3) {
        PF_Err next = PF_Err_NONE;
        pvh::Frame frame;
        // A render lock left held by the failed run would block this render. The time limit turns
        // that hang into a failure that names the call.
        ASSERT_TRUE(renderOnAnotherThread(&next, &frame)) << where << ": the render lock is still held";
        EXPECT_EQ(next, PF_Err_NONE) << where << ": the next render failed";
        EXPECT_TRUE(sameFrame(frame, baseline.frame)) << where << ": the next render differs";
        EXPECT_TRUE(ledgerTrouble().empty()) << where << ": the next render left held:\n" << ledgerTrouble();
        pvh::core().ledger.clear();
      }
      if (failureCount() > 40) GTEST_FAIL() << "stopping the sweep after 40 failures";
    }
  }
  checkLedger = true;
  std::cout << "[injection points] " << caseName(c) << ": " << baseline.calls << " calls; ErrorCode "
            << points[FaultKind::ErrorCode] << ", RefuseSuite " << points[FaultKind::RefuseSuite] << ", Allocation "
            << points[FaultKind::Allocation] << std::endl;
  // With no calls the sweep above has nothing to fail and would pass without testing anything, so
  // the absence of calls is itself the check.
  if (c.command == Command::GlobalSetup) {
    EXPECT_EQ(baseline.calls, 0) << "global setup calls the host";
  }
}

// Each pair of variant and API minor version gets 5 plain commands, 11 buttons and 64 smart
// renders, which makes 80 cases, or 320 over the four pairs.
std::vector<SweepCase> allCases() {
  std::vector<SweepCase> cases;
  const PF_ParamIndex buttons[] = {11, 27, 41, 42, 43, 73, 91, 98, 101, 1, 31};
  for (Variant v : {Variant::Mac, Variant::Win}) {
    for (A_short minor : {A_short(28), A_short(14)}) {
      for (Command cmd : {Command::GlobalSetup, Command::ParamsSetup, Command::UpdateUI, Command::About,
                          Command::PreRender})
        cases.push_back({cmd, v, minor});
      for (PF_ParamIndex b : buttons) cases.push_back({Command::Button, v, minor, 0, b});
      // The six switches are single bits, so 0 to 63 covers every combination. A seventh switch
      // would need this limit doubled.
      for (int s = 0; s < 64; ++s) cases.push_back({Command::SmartRender, v, minor, s});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& param) { return caseName(param.param); });

}  // namespace
}  // namespace pv2test
