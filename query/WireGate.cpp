#include "query/WireGate.h"

#include <thread>

namespace korvane::detail {

void WireGate::SetPacing(int32_t commands, std::chrono::milliseconds period) {
  std::lock_guard lock(mutex_);
  window_ = FloodWindow(commands, period);
  paced_ = window_.Limits();
}

void WireGate::BeforeWrite() {
  // Without pacing a line waits for nothing: the clock is read only when a
  // keep-alive needs the time of the last line.
  if (!paced_.load()) {
    if (keepAliveMs_.load() > 0) lastLine_ = FloodClock::now().time_since_epoch().count();
    return;
  }
  std::lock_guard lock(mutex_);
  // Held while waiting: a line behind this one has to wait longer still.
  std::this_thread::sleep_until(window_.NextSend(FloodClock::now()));
  const FloodClock::time_point now = FloodClock::now();
  window_.Sent(now);
  lastLine_ = now.time_since_epoch().count();
}

void WireGate::SetKeepAlive(std::chrono::milliseconds interval) {
  keepAliveMs_ = interval.count();
  lastLine_ = FloodClock::now().time_since_epoch().count();
}

bool WireGate::KeepAliveDue() const {
  const std::chrono::milliseconds interval(keepAliveMs_.load());
  const FloodClock::time_point last{FloodClock::duration(lastLine_.load())};
  return interval.count() > 0 && FloodClock::now() - last >= interval;
}

}  // namespace korvane::detail
