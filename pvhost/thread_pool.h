// A process-wide pool of worker threads over all cores. run() spreads the iterations of one
// job over the workers and the calling thread and returns when every iteration is done. Any
// number of threads may call run() at once, also from inside an iteration: the caller always
// works on its own job, so a job never waits for a busy pool.
#pragma once
#include <functional>

namespace pvh {

class ThreadPool {
 public:
  // Thread indices handed to an iteration are 0 (the caller) to threads() - 1, each held by
  // one thread at a time within a job.
  using Work = std::function<void(int threadIndex, long iteration)>;

  static ThreadPool& shared();
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threads() const;
  void run(long iterations, const Work& work);

 private:
  struct State;
  State* state_;
};

}  // namespace pvh
