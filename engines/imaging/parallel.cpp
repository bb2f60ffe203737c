#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {
namespace {

constexpr int kMaxWorkers = 3;
// Workers look for the next loop this long before they sleep: waking a
// sleeping thread costs a trip through the system (through wineserver under
// Wine), and the loops of one task follow each other closely.
constexpr auto kSpin = std::chrono::milliseconds(2);

thread_local bool t_inside = false;  // a worker, or the caller during a loop

struct SpinLock {
  std::atomic_flag& flag;
  explicit SpinLock(std::atomic_flag& f) : flag(f) {
    while (flag.test_and_set(std::memory_order_acquire))
      std::this_thread::yield();
  }
  ~SpinLock() { flag.clear(std::memory_order_release); }
};

class Pool {
 public:
  explicit Pool(int workers) : wanted_(workers) {}

  int SetWorkers(int workers) {
    std::lock_guard<std::mutex> lock(run_);
    const int before = wanted_;
    wanted_ = std::clamp(workers, 0, kMaxWorkers);
    return before;
  }

  void Run(int count, int grain, const std::function<void(int, int)>& body) {
    std::unique_lock<std::mutex> running(run_, std::defer_lock);
    const int chunks =
        t_inside || !running.try_lock() ? 1 : std::min(count / std::max(1, grain), wanted_ + 1);
    if (chunks <= 1) {
      body(0, count);
      return;
    }
    while (int(threads_.size()) < wanted_)
      threads_.emplace_back([this] { Work(); });
    {
      SpinLock lock(state_);
      body_ = &body;
      count_ = count;
      chunks_ = chunks;
      next_ = 0;
      left_ = chunks;
      generation_.fetch_add(1, std::memory_order_release);
    }
    {
      std::lock_guard<std::mutex> lock(sleep_);
      if (sleeping_)
        wake_.notify_all();
    }
    t_inside = true;
    Drain();
    t_inside = false;
    std::exception_ptr failure;
    for (;;) {
      {
        SpinLock lock(state_);
        if (left_ == 0) {
          body_ = nullptr;
          failure = failure_;
          failure_ = nullptr;
          break;
        }
      }
      std::this_thread::yield();
    }
    // The first exception of any chunk, thrown on the caller's thread.
    if (failure)
      std::rethrow_exception(failure);
  }

 private:
  // Takes chunks of the current loop until none is left.
  void Drain() {
    for (;;) {
      const std::function<void(int, int)>* body;
      int begin, end;
      {
        SpinLock lock(state_);
        if (!body_ || next_ >= chunks_)
          return;
        const int chunk = next_++;
        body = body_;
        begin = int(int64_t(count_) * chunk / chunks_);
        end = int(int64_t(count_) * (chunk + 1) / chunks_);
      }
      std::exception_ptr failure;
      try {
        (*body)(begin, end);
      } catch (...) {
        failure = std::current_exception();
      }
      SpinLock lock(state_);
      if (failure && !failure_)
        failure_ = failure;
      --left_;
    }
  }

  void Work() {
    t_inside = true;
    uint64_t seen = 0;
    for (;;) {
      const auto until = std::chrono::steady_clock::now() + kSpin;
      while (generation_.load(std::memory_order_acquire) == seen &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      if (generation_.load(std::memory_order_acquire) == seen) {
        std::unique_lock<std::mutex> lock(sleep_);
        ++sleeping_;
        wake_.wait(lock, [&] { return generation_.load() != seen; });
        --sleeping_;
      }
      seen = generation_.load(std::memory_order_acquire);
      Drain();
    }
  }

  std::mutex run_;  // one parallel loop at a time
  std::vector<std::thread> threads_;
  int wanted_;
  // The current loop, under state_.
  std::atomic_flag state_ = ATOMIC_FLAG_INIT;
  const std::function<void(int, int)>* body_ = nullptr;
  int count_ = 0, chunks_ = 0, next_ = 0, left_ = 0;
  std::exception_ptr failure_;
  std::atomic<uint64_t> generation_{0};
  // Sleeping workers, under sleep_.
  std::mutex sleep_;
  std::condition_variable wake_;
  int sleeping_ = 0;
};

// Never destroyed: at exit the system ends the idle workers with the process,
// where waking and joining each would add milliseconds to every engine run.
Pool& ThePool() {
  static Pool& pool =
      *new Pool(std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, kMaxWorkers));
  return pool;
}

}  // namespace

void ParallelFor(int count, int grain, const std::function<void(int, int)>& body) {
  ThePool().Run(count, grain, body);
}

int SetWorkers(int workers) {
  return ThePool().SetWorkers(workers);
}

}  // namespace imaging
