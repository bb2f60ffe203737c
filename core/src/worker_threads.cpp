#include "core/worker_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Threads that wait for a job once theirs is done; any more end.
constexpr size_t kKeptIdle = 2;

struct Workers {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;  // never more than the idle threads
  size_t idle = 0;                         // waiting and not yet handed a job
};

// Never destroyed: kept threads still wait on it while the process ends.
Workers& GetWorkers() {
  static Workers* workers = new Workers;
  return *workers;
}

void Serve(std::function<void()> job) {
  Workers& workers = GetWorkers();
  for (;;) {
    job();
    job = nullptr;
    std::unique_lock<std::mutex> lock(workers.mutex);
    if (workers.idle >= kKeptIdle)
      return;
    ++workers.idle;
    workers.wake.wait(lock, [&] { return !workers.jobs.empty(); });
    job = std::move(workers.jobs.front());
    workers.jobs.pop_front();
  }
}

}  // namespace

void RunDetached(std::function<void()> job) {
  Workers& workers = GetWorkers();
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    if (workers.idle > 0) {
      --workers.idle;
      workers.jobs.push_back(std::move(job));
      workers.wake.notify_one();
      return;
    }
  }
  std::thread(Serve, std::move(job)).detach();
}

size_t IdleWorkerThreads() {
  Workers& workers = GetWorkers();
  std::lock_guard<std::mutex> lock(workers.mutex);
  return workers.idle;
}
