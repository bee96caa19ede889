/*
 * Checks that iteration runs every row exactly once, keeps thread indices in range and exclusive,
 * reports callback errors and copes with nested jobs. Some tests go through the suite's function
 * table, others use the thread pool directly. Callbacks run on several threads at once, so they
 * count in atomics, which the tests read after the jobs have returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "AE_Suites.h"
#include "core.h"
#include "suites_world.h"
#include "thread_pool.h"

namespace {

const AEGP_IterateSuite1& iterateSuite() {
  pvh::registerWorldSuites(pvh::core().suites);
  return *static_cast<const AEGP_IterateSuite1*>(pvh::core().suites.find(kAEGPIterateSuite, kAEGPIterateSuiteVersion1));
}

// Set threads before starting a job: countRow checks indices against it, and while it is 0 every
// index counts as bad. The hits are sized once in the constructor, because atomics cannot be moved
// by a growing vector.
struct RowCounts {
  std::vector<std::atomic<int>> hits;
  std::atomic<int> badIndex{0};
  A_long threads = 0;
  explicit RowCounts(long n) : hits(static_cast<size_t>(n)) {}
};

A_Err countRow(void* refcon, A_long thread, A_long row, A_long) {
  auto* counts = static_cast<RowCounts*>(refcon);
  if (thread < 0 || thread >= counts->threads) counts->badIndex++;
  counts->hits[static_cast<size_t>(row)]++;
  return A_Err_NONE;
}

TEST(IteratePool, EveryRowRunsOnceFromSeveralThreadsConcurrently) {
  const AEGP_IterateSuite1& suite = iterateSuite();
  A_long threads = 0;
  ASSERT_EQ(suite.AEGP_GetNumThreads(&threads), A_Err_NONE);
  EXPECT_EQ(threads, static_cast<A_long>(std::max(1u, std::thread::hardware_concurrency())));
  constexpr int kCallers = 6;
  constexpr long kRows = 2000;
  std::vector<std::unique_ptr<RowCounts>> counts;
  // Starting from -1 exposes a caller that never stored a result.
  std::vector<A_Err> results(kCallers, -1);
  for (int c = 0; c < kCallers; ++c) {
    // Each caller gets its own row count, 2000 to 2005, so rows mixed up between concurrent jobs
    // would show in the counters. Five rounds make five hits a row.
    counts.push_back(std::make_unique<RowCounts>(kRows + c));
    counts.back()->threads = threads;
  }
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int round = 0; round < 5; ++round)
        results[c] = suite.AEGP_IterateGeneric(static_cast<A_long>(kRows + c), counts[c].get(), countRow);
    });
  for (auto& t : callers) t.join();
  for (int c = 0; c < kCallers; ++c) {
    EXPECT_EQ(results[c], A_Err_NONE);
    EXPECT_EQ(counts[c]->badIndex.load(), 0);
    for (long r = 0; r < kRows + c; ++r) ASSERT_EQ(counts[c]->hits[r].load(), 5) << "caller " << c << " row " << r;
  }
}

A_Err failRow(void*, A_long, A_long row, A_long) { return row == 17 ? A_Err_PARAMETER : A_Err_NONE; }

TEST(IteratePool, ReportsACallbackErrorAfterAllRows) {
  EXPECT_EQ(iterateSuite().AEGP_IterateGeneric(100, nullptr, failRow), A_Err_PARAMETER);
  // With no rows the failing callback is not reached, so the result is success; a null callback is
  // refused.
  EXPECT_EQ(iterateSuite().AEGP_IterateGeneric(0, nullptr, failRow), A_Err_NONE);
  EXPECT_EQ(iterateSuite().AEGP_IterateGeneric(10, nullptr, nullptr), A_Err_PARAMETER);
}

TEST(IteratePool, NestedJobsFromInsideAnIterationFinishOnEveryThread) {
  pvh::ThreadPool& pool = pvh::ThreadPool::shared();
  std::atomic<long> inner{0};
  // Outer jobs wait for inner ones on the same pool, so a pool whose waiting threads left the
  // inner work undone could hang here. The total is 64 * 50 = 3200.
  pool.run(64, [&](int, long) { pool.run(50, [&](int, long) { inner++; }); });
  EXPECT_EQ(inner.load(), 64 * 50);
}

TEST(IteratePool, ThreadIndicesAreExclusiveWithinAJob) {
  pvh::ThreadPool pool(4);
  std::vector<std::atomic<int>> busy(4);
  std::atomic<int> clashes{0};
  pool.run(4000, [&](int t, long) {
    // The increment returns the old value, so anything but 0 means that another thread is using
    // the same index at this moment.
    if (busy[t]++ != 0) clashes++;
    double x = 0;
    // The work lengthens the time an index is busy, which makes an overlap more likely to be
    // caught.
    for (int i = 0; i < 200; ++i) x += std::sqrt(i + x);
    if (x < 0) clashes++;  // never: keeps the work from being optimised away
    busy[t]--;
  });
  EXPECT_EQ(clashes.load(), 0);
}

}  // namespace
