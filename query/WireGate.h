// Where every line passes on its way onto the wire, from any thread: pacing
// (a line waits until one more keeps the flood limit) and the time of the
// last line, which tells when an idle connection is due a keep-alive.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "query/FloodControl.h"

namespace korvane::detail {

class WireGate {
 public:
  // At most commands lines per period; 0 for either lets every line go.
  void SetPacing(int32_t commands, std::chrono::milliseconds period);
  // A line is about to be written: waits as long as pacing asks, then
  // counts it. The callers are serialised around their write, so that the
  // lines leave in the order they passed here.
  void BeforeWrite();

  // An idle connection sends a keep-alive after this long; 0: never.
  void SetKeepAlive(std::chrono::milliseconds interval);
  // True when the keep-alive interval has passed since the last line.
  bool KeepAliveDue() const;

 private:
  std::mutex mutex_;  // held by a line that waits, so the lines behind it wait too
  FloodWindow window_{0, std::chrono::milliseconds(0)};
  std::atomic<bool> paced_{false};  // window_ limits the lines
  // Read without the lock: a keep-alive check never waits behind pacing.
  std::atomic<int64_t> keepAliveMs_{0};
  std::atomic<FloodClock::rep> lastLine_{FloodClock::now().time_since_epoch().count()};
};

}  // namespace korvane::detail
