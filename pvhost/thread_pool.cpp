#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace pvh {

namespace {

struct Job {
  long count = 0;
  const ThreadPool::Work* work = nullptr;
  std::atomic<long> next{0};
  std::atomic<long> done{0};
  int users = 0;  // workers inside the job; guarded by the pool's mutex
};

}  // namespace

struct ThreadPool::State {
  std::mutex mutex;
  std::condition_variable wake;      // workers: a job arrived, or stop
  std::condition_variable finished;  // callers: a worker left a job or finished its last row
  std::list<Job*> jobs;
  bool stop = false;
  int threads = 1;
  std::vector<std::thread> workers;

  // A queued job with unclaimed iterations; drops exhausted ones. Called with mutex held.
  Job* claimable() {
    for (auto it = jobs.begin(); it != jobs.end();) {
      if ((*it)->next.load() < (*it)->count) return *it;
      it = jobs.erase(it);
    }
    return nullptr;
  }

  // Runs iterations of the job until none is left unclaimed; true when this call did the last.
  static bool drain(Job& job, int threadIndex) {
    bool last = false;
    for (long i; (i = job.next.fetch_add(1)) < job.count;) {
      (*job.work)(threadIndex, i);
      if (job.done.fetch_add(1) + 1 == job.count) last = true;
    }
    return last;
  }

  void workerLoop(int threadIndex) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      Job* job = nullptr;
      wake.wait(lock, [&] { return stop || (job = claimable()) != nullptr; });
      if (stop) return;
      ++job->users;
      lock.unlock();
      drain(*job, threadIndex);
      lock.lock();
      --job->users;
      finished.notify_all();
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
  Job job;
  job.count = iterations;
  job.work = &work;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->jobs.push_back(&job);
  }
  state_->wake.notify_all();
  State::drain(job, 0);
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->jobs.remove(&job);
  state_->finished.wait(lock, [&] { return job.users == 0 && job.done.load() == job.count; });
}

}  // namespace pvh
