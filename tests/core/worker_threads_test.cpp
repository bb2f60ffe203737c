#include "core/worker_threads.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <set>

#include "core/handle.h"

namespace {

constexpr DWORD kWaitMs = 5000;

TEST(RunDetached, AJobNeverWaitsForAnother) {
  ScopedHandle second(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ScopedHandle first(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The first job is busy until the second has run.
  RunDetached([&] {
    if (WaitForSingleObject(second.Get(), kWaitMs) == WAIT_OBJECT_0)
      SetEvent(first.Get());
  });
  RunDetached([&] { SetEvent(second.Get()); });
  EXPECT_EQ(WaitForSingleObject(first.Get(), kWaitMs), WAIT_OBJECT_0);
}

TEST(RunDetached, LaterJobsRunOnKeptThreadsAndCapturesAreReleased) {
  constexpr int kJobs = 20;
  std::set<DWORD> threads;
  for (int n = 0; n < kJobs; ++n) {
    auto captured = std::make_shared<int>(n);
    ScopedHandle ran(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    DWORD thread = 0;
    RunDetached([&, captured] {
      thread = GetCurrentThreadId();
      SetEvent(ran.Get());
    });
    ASSERT_EQ(WaitForSingleObject(ran.Get(), kWaitMs), WAIT_OBJECT_0);
    threads.insert(thread);
    // Released when the job returns, not when its thread ends.
    for (DWORD waited = 0; captured.use_count() > 1 && waited < kWaitMs; waited += 5)
      Sleep(5);
    EXPECT_EQ(captured.use_count(), 1) << "job " << n;
    // A kept thread waits before the next job comes.
    for (DWORD waited = 0; IdleWorkerThreads() == 0 && waited < kWaitMs; waited += 5)
      Sleep(5);
    ASSERT_GT(IdleWorkerThreads(), 0u) << "no thread went back to waiting after job " << n;
  }
  // A thread per job would give one each.
  EXPECT_LE(threads.size(), 5u);
}

}  // namespace
