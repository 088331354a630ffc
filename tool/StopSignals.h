// Ctrl-C (SIGINT) and SIGTERM as a request to stop a run in order: the
// first one is noted and announced, so that the run sends nothing more,
// waits briefly for the answers on their way and writes what it owes; a
// second one ends the program at once, as the signal does by itself.
//
// The signals are blocked in the thread that makes this object and in every
// thread made after it, and received by a thread of its own: make it before
// any other thread starts, so that no wait anywhere is broken off by them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace korvane::tool {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();  // Release()
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked to stop (SIGINT or SIGTERM); 0 while none did.
  int Received() const;
  // Adds an action that runs on the receiving thread when the first signal
  // arrives (each job of a run adds its own); returns its key.
  size_t OnStop(std::function<void()> action);
  // Removes the action: once this returns, it has finished and will not
  // run again.
  void CancelOnStop(size_t key);
  // From now on the signals act on this thread as they would without this
  // object (Ctrl-C ends the program): for the final wait for Enter.
  void Release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The name of a stop signal as a person knows it: "Ctrl-C", "SIGTERM".
const char* StopSignalName(int signal);

}  // namespace korvane::tool
