// A descriptor that a thread makes readable to end another thread's poll.
#pragma once

namespace korvane::platform {

class WakeSignal {
 public:
  WakeSignal();  // throws TSocketError when the system has no descriptor left
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // For poll(): readable once raised, until drained.
  int Fd() const { return fd_; }
  // Safe from any thread, also from a signal handler.
  void Raise();
  // Makes it unreadable again.
  void Drain();

 private:
  int fd_;
};

}  // namespace korvane::platform
