/*
 * Animates a window's integer value (here its width in dp) with a cubic ease-out on the
 * container's timeline. Start records the current value and registers for frames; each frame sets
 * the eased value, and the last one snaps to the target and unregisters.
 */
#include "ui/helper_ease_out.h"

#include "core/format.h"

namespace soui::helper {

int EaseOutValue(int from, int to, float t) {
  double rest = 1.0 - static_cast<double>(t);
  double e = rest * rest * rest;
  float step = static_cast<float>(1.0 - e) * static_cast<float>(to - from);
  int value = from + static_cast<int>(step);
  // The curve is 1 - (1 - t)^3: from 0 to 200 at t = 0.5 it gives 0.875 of the way, so 175.
  // Results below 0 become 0.
  return value >= 0 ? value : 0;
}

void EaseOut::Start(int target, int ms) {
  if (!window || ms <= 0 || !window->GetContainer())
    return;
  // Any running animation stops, even when the new target equals the current value.
  Stop();
  from = GetValue();
  if (target == from)
    return;
  to = target;
  durationMs = ms;
  startTick = GetTickCount();
  window->GetContainer()->RegisterTimelineHandler(this);
}

void EaseOut::Stop() {
  if (window && window->GetContainer())
    window->GetContainer()->UnregisterTimelineHandler(this);
}

void EaseOut::OnNextFrame() {
  // On 64 bits without sign: a tick count that wrapped during the run makes
  // the difference huge, and the run ends.
  uint64_t elapsed = static_cast<uint64_t>(GetTickCount()) - startTick;
  float t = static_cast<float>(elapsed) / static_cast<float>(durationMs);
  if (t >= 1.0f) {
    SetValue(to);
    Stop();
    return;
  }
  SetValue(EaseOutValue(from, to, t));
}

int EaseOutWidth::GetValue() {
  const RECT& rc = window->GetWindowRect();
  int width = rc.right - rc.left;
  // 150 px at scale 150 reads as 100 dp.
  return width == 0 ? 0 : width * 100 / window->GetScale();
}

void EaseOutWidth::SetValue(int value) {
  window->SetAttribute(L"width", FormatString(L"{}dp", value));
}

}  // namespace soui::helper
