// The connection of a run, kept: after a lost connection the client
// connects again, logs in and selects the server (the library does that),
// and the run waits for it. The client's connection events arrive on the
// program's main thread: a run there takes them from the queue itself; a
// run on another thread (one of several jobs) relies on the main thread to
// do so. It writes the lines of a lost and of a restored connection.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "korvane/KorvaneTS3P.h"
#include "tool/OstrakSettings.h"
#include "tool/StopSignals.h"

namespace korvane::tool {

// The run ends before its last entry without a failure of its own.
struct RunCutShort {
  int signal = 0;  // the stop signal; 0 when reconnecting gave up
};

class SessionKeeper {
 public:
  // Switches reconnecting on as the settings say (Reconnect, ReconnectPause):
  // before the login, so that the session can be set up again.
  // onMainThread: the run takes the main thread's queue itself.
  SessionKeeper(TThreadedKorvaneTS3& client, const OstrakSettings& settings, const StopSignals& stop,
                bool onMainThread = true);

  bool Reconnecting() const { return attempts_ > 0; }

  // Runs the step; when the connection is lost meanwhile and reconnecting
  // is on, runs it again once the session stands.
  template <class Step>
  auto Retrying(Step step) {
    for (;;) {
      try {
        return step();
      } catch (const TSocketError& lost) {
        if (!Reconnecting()) throw;
        AwaitRestored(lost.what());
      }
    }
  }

  // The connection was lost (why): writes so, ending a line that is begun,
  // and waits until the session stands again. Throws RunCutShort when a stop
  // signal comes first, or when reconnecting gives up (after its line).
  void AwaitRestored(const std::string& why);

  // A ban was answered: the connection does its work, and the count of
  // failed attempts starts again.
  void Proved();

 private:
  struct Events {
    std::atomic<size_t> losses{0};
    std::atomic<size_t> restorations{0};
    std::mutex gaveUpMutex;
    std::optional<std::string> gaveUp;

    std::optional<std::string> GaveUp() {
      std::lock_guard lock(gaveUpMutex);
      return gaveUp;
    }
  };
  // Waits a moment for connection events.
  void AwaitEvents() const;

  [[noreturn]] void GiveUp();

  TThreadedKorvaneTS3& client_;
  const StopSignals& stop_;
  const int32_t attempts_;
  const bool onMainThread_;
  // Shared with the client's event handlers, which may run while the client
  // is destroyed, after this object is gone.
  std::shared_ptr<Events> events_;
  size_t accountedLosses_ = 0;
  bool proved_ = false;
};

}  // namespace korvane::tool
