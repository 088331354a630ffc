// The decisions behind pacing, flood retry and reconnecting, kept apart from
// sockets, clocks and threads so that they can be checked on their own.
//
// A query server whose client is not on its whitelist takes only so many
// commands within a few seconds (10 in 3 s by default) and refuses the rest
// with error 524 ("client is flooding"), naming the wait in its extra_msg:
//   error id=524 msg=client\sis\sflooding extra_msg=please\swait\s1\sseconds
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace korvane::detail {

using FloodClock = std::chrono::steady_clock;

// At most `commands` lines within any `period`: when the next one may go.
class FloodWindow {
 public:
  // commands <= 0 or a period <= 0 lets every line go at once.
  FloodWindow(int32_t commands, std::chrono::milliseconds period);

  bool Limits() const { return commands_ > 0 && period_.count() > 0; }
  // The earliest moment, not before now, at which one more line keeps the limit.
  FloodClock::time_point NextSend(FloodClock::time_point now) const;
  // A line went out at this moment (never earlier than the one before).
  void Sent(FloodClock::time_point at);

 private:
  int32_t commands_;
  std::chrono::milliseconds period_;
  std::deque<FloodClock::time_point> recent_;  // the last `commands` sends, oldest first
};

// The error id of a flood refusal.
inline constexpr int64_t kFloodErrorId = 524;

// How long to wait before sending a refused command again, read from its
// error line; nothing when the line is no flood refusal or retriesSoFar has
// reached maxRetries. The wait is the first number in extra_msg, in seconds
// ("please wait 2 seconds"; a fraction rounds up), and 1 s when it names none.
std::optional<std::chrono::milliseconds> FloodRetryWait(std::string_view errorLine, int32_t retriesSoFar,
                                                        int32_t maxRetries);

// The pauses between attempts to reconnect: first, then twice the pause
// before, up to most.
class ReconnectBackoff {
 public:
  ReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds most);

  std::chrono::milliseconds Next();
  // The connection stands again: the next loss starts from first.
  void Reset() { next_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds most_;
  std::chrono::milliseconds next_;
};

}  // namespace korvane::detail
