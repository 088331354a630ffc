#include "tool/SessionKeeper.h"

#include <chrono>
#include <thread>

#include "tool/Console.h"
#include "tool/FailureReport.h"

namespace korvane::tool {
namespace {

// How often a wait for the session to stand again looks for a stop signal.
constexpr auto kStopLook = std::chrono::milliseconds(100);

}  // namespace

SessionKeeper::SessionKeeper(TThreadedKorvaneTS3& client, const OstrakSettings& settings, const StopSignals& stop,
                             bool onMainThread)
    : client_(client),
      stop_(stop),
      attempts_(settings.Reconnect()),
      onMainThread_(onMainThread),
      events_(std::make_shared<Events>()) {
  if (attempts_ == 0) return;
  // A session restored but lost before a ban was answered counts as a
  // failed attempt: a server that drops every connection soon after it
  // stands uses the attempts up all the same.
  client_.SetReconnect(true, settings.ReconnectPause(), OstrakSettings::kLongestReconnectPause, attempts_,
                       /*restoredNeedsProof=*/true);
  client_.OnConnectionLost = [events = events_](const std::string&) { ++events->losses; };
  client_.OnConnectionRestored = [events = events_](const std::string&) { ++events->restorations; };
  client_.OnReconnectFailed = [events = events_](const std::string& why) {
    std::lock_guard lock(events->gaveUpMutex);
    events->gaveUp = why;
  };
}

void SessionKeeper::AwaitRestored(const std::string& why) {
  ConsoleWriteLn(ConnectionLostLine(why, ConsoleLineOpen()));
  // It stands again once the loss has been reported here and made good; a
  // loss that passed unnoticed between two bans counts as well.
  while (events_->losses == accountedLosses_ || events_->restorations < events_->losses) {
    if (const int signal = stop_.Received()) throw RunCutShort{signal};
    if (events_->GaveUp() || client_.ReaderStopped()) GiveUp();
    AwaitEvents();
  }
  accountedLosses_ = events_->losses;
  proved_ = false;
  ConsoleWriteLn(kConnectionRestored);
}

void SessionKeeper::AwaitEvents() const {
  if (onMainThread_) {
    ProcessMainThreadQueue(kStopLook);
  } else {
    std::this_thread::sleep_for(kStopLook);
  }
}

void SessionKeeper::Proved() {
  if (proved_ || !Reconnecting()) return;
  proved_ = true;
  client_.ReconnectProved();
}

void SessionKeeper::GiveUp() {
  // Why follows the end of the connection at once on the main thread's queue.
  for (int looks = 0; !events_->GaveUp() && looks < 10; ++looks) AwaitEvents();
  ConsoleWriteLn(GaveUpLine(attempts_, events_->GaveUp().value_or("")));
  throw RunCutShort{};
}

}  // namespace korvane::tool
