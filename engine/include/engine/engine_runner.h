#pragma once
// The runner behind ImageEngine::RunEngine. The watchdog stops a run at its
// next output once the time limit has passed or a cancel was asked for; a
// watcher thread does the same for an engine that writes nothing.

#include "engine/image_engine.h"

#include <chrono>
#include <cstdint>
#include <string>

inline constexpr int64_t kEngineTimeLimitMs = 180000;

// Output callback of one run: false (stop the child) when more than limitMs
// have passed since start, which also sets *timedOut, or when a cancel is set.
class EngineWatchdog {
 public:
  EngineWatchdog(const ImageEngine& engine, bool* timedOut,
                 std::chrono::steady_clock::time_point start, int64_t limitMs)
      : engine_(&engine), timedOut_(timedOut), start_(start), limitMs_(limitMs) {}
  bool operator()(const std::string& output) const;

 private:
  const ImageEngine* engine_;  // not owned
  bool* timedOut_;             // not owned
  std::chrono::steady_clock::time_point start_;
  int64_t limitMs_;
};

// Test seam: every run started while an instance lives gets limitMs instead
// of kEngineTimeLimitMs.
class ScopedEngineTimeLimit {
 public:
  explicit ScopedEngineTimeLimit(int64_t limitMs);
  ~ScopedEngineTimeLimit();
  ScopedEngineTimeLimit(const ScopedEngineTimeLimit&) = delete;
  ScopedEngineTimeLimit& operator=(const ScopedEngineTimeLimit&) = delete;

 private:
  int64_t previous_;
};
