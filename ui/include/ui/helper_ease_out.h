#pragma once
// EaseOut: animates a value of a window on its host's per-frame timeline,
// fast at first and slowing toward the target:
// value = from + (1 - (1 - t)^3) * (to - from) for t = elapsed / duration,
// never below 0, exactly the target on the last frame. EaseOutWidth animates a
// window's width in dp.

#include <cstdint>

#include "toolkit/host.h"
#include "toolkit/window.h"

namespace soui::helper {

// The eased value at the fraction `t` (0 <= t < 1) of a run; 0 where it would
// be negative.
int EaseOutValue(int from, int to, float t);

class EaseOut : public tk::ITimelineHandler {
 public:
  explicit EaseOut(tk::SWindow* animated) : window(animated) {}
  // Does not unregister: delete only while stopped, or with the window.
  virtual ~EaseOut() = default;
  EaseOut(const EaseOut&) = delete;
  EaseOut& operator=(const EaseOut&) = delete;

  void OnNextFrame() override;
  virtual int GetValue() = 0;
  virtual void SetValue(int value) = 0;

  // Runs from the current value to `target` in `durationMs`; a running run
  // stops first. Nothing without a window or its host, or for a duration not
  // above 0; a target equal to the current value only stops.
  void Start(int target, int durationMs);
  void Stop();

 protected:
  tk::SWindow* window;  // not owned
  int from = 0;
  int to = 0;
  int durationMs = 0;
  uint64_t startTick = 0;  // GetTickCount at the start
};

class EaseOutWidth : public EaseOut {
 public:
  using EaseOut::EaseOut;
  // The width in dp at the window's scale; 0 for a window 0 pixels wide.
  int GetValue() override;
  // Sets "width" to "<value>dp", laid out and repainted.
  void SetValue(int value) override;
};

}  // namespace soui::helper
