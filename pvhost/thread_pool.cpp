#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pvh {

namespace {

// One run() call. Shared with the workers that joined it, so the caller may return as soon as
// every iteration is done: a worker that comes late finds none left and touches nothing else.
struct Job {
  long count = 0;
  const ThreadPool::Work* work = nullptr;
  std::atomic<long> next{0};
  std::atomic<long> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  bool allDone = false;  // guarded by mutex
};

// How long an idle worker keeps looking for the next job before it sleeps, and how long the
// caller looks for the last iterations before it sleeps. The jobs of one frame mostly follow
// each other within a fraction of a millisecond; a worker still looking starts at once, one
// woken through the scheduler of a busy machine often starts late. Looking yields the processor.
constexpr auto kWorkerSpin = std::chrono::microseconds(300);
constexpr auto kCallerSpin = std::chrono::microseconds(200);

}  // namespace

struct ThreadPool::State {
  std::mutex mutex;
  std::condition_variable wake;  // workers: a job arrived, or stop
  std::list<std::shared_ptr<Job>> jobs;
  std::atomic<long> arrivals{0};  // jobs queued so far, for idle workers to watch
  bool stop = false;
  int threads = 1;
  std::vector<std::thread> workers;

  // A queued job with unclaimed iterations; drops exhausted ones. Called with mutex held.
  std::shared_ptr<Job> claimable() {
    for (auto it = jobs.begin(); it != jobs.end();) {
      if ((*it)->next.load() < (*it)->count) return *it;
      it = jobs.erase(it);
    }
    return nullptr;
  }

  // Runs iterations of the job until none is left unclaimed; the thread that finishes the last
  // one tells the caller.
  static void drain(Job& job, int threadIndex) {
    for (long i; (i = job.next.fetch_add(1)) < job.count;) {
      (*job.work)(threadIndex, i);
      if (job.done.fetch_add(1) + 1 == job.count) {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.allDone = true;
        job.finished.notify_one();
      }
    }
  }

  // Watches for a new job for a short while; true when one arrived.
  bool arrivesSoon(long seen) {
    const auto until = std::chrono::steady_clock::now() + kWorkerSpin;
    while (arrivals.load() == seen) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }

  void workerLoop(int threadIndex) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      std::shared_ptr<Job> job;
      const long seen = arrivals.load();
      if (!stop && !(job = claimable())) {
        lock.unlock();
        const bool arrived = arrivesSoon(seen);
        lock.lock();
        if (!arrived) wake.wait(lock, [&] { return stop || (job = claimable()) != nullptr; });
      }
      if (stop) return;
      if (!job) continue;
      lock.unlock();
      drain(*job, threadIndex);
      job.reset();
      lock.lock();
    }
  }
};

ThreadPool& ThreadPool::shared() {
  static ThreadPool pool(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  return pool;
}

ThreadPool::ThreadPool(int threads) : state_(new State) {
  state_->threads = std::max(1, threads);
  for (int i = 1; i < state_->threads; ++i) state_->workers.emplace_back([this, i] { state_->workerLoop(i); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
  for (auto& t : state_->workers) t.join();
  delete state_;
}

int ThreadPool::threads() const { return state_->threads; }

void ThreadPool::run(long iterations, const Work& work) {
  if (iterations <= 0) return;
  if (iterations == 1 || state_->threads == 1) {
    for (long i = 0; i < iterations; ++i) work(0, i);
    return;
  }
  auto job = std::make_shared<Job>();
  job->count = iterations;
  job->work = &work;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->jobs.push_back(job);
    state_->arrivals.fetch_add(1);
  }
  // Wake no more workers than there are iterations for them.
  const long helpers = std::min<long>(iterations - 1, state_->threads - 1);
  if (helpers >= state_->threads - 1) {
    state_->wake.notify_all();
  } else {
    for (long i = 0; i < helpers; ++i) state_->wake.notify_one();
  }
  State::drain(*job, 0);
  if (job->done.load() != iterations) {
    const auto until = std::chrono::steady_clock::now() + kCallerSpin;
    while (job->done.load() != iterations && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait(lock, [&] { return job->allDone; });
  }
  // The exhausted job leaves the queue with the next look for work.
}

}  // namespace pvh
