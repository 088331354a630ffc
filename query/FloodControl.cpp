#include "query/FloodControl.h"

#include <algorithm>
#include <cctype>

#include "query/AnswerFields.h"

namespace korvane::detail {

FloodWindow::FloodWindow(int32_t commands, std::chrono::milliseconds period) : commands_(commands), period_(period) {}

FloodClock::time_point FloodWindow::NextSend(FloodClock::time_point now) const {
  if (!Limits() || recent_.size() < static_cast<size_t>(commands_)) return now;
  // The oldest of the last `commands` sends has to leave the period first.
  return std::max(now, recent_.front() + period_);
}

void FloodWindow::Sent(FloodClock::time_point at) {
  if (!Limits()) return;
  recent_.push_back(at);
  while (recent_.size() > static_cast<size_t>(commands_)) recent_.pop_front();
}

std::optional<std::chrono::milliseconds> FloodRetryWait(std::string_view errorLine, int32_t retriesSoFar,
                                                        int32_t maxRetries) {
  // Without "524" in it the line is no flood refusal: most lines are not, and
  // this spares reading their id.
  if (retriesSoFar >= maxRetries || errorLine.find("524") == std::string_view::npos ||
      ReadInt("id", errorLine) != kFloodErrorId) {
    return std::nullopt;
  }
  const std::string extra = ReadStr("extra_msg", errorLine);
  const auto digit = std::find_if(extra.begin(), extra.end(), [](unsigned char c) { return std::isdigit(c); });
  if (digit == extra.end()) return std::chrono::seconds(1);
  auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  int64_t seconds = 0;
  auto c = digit;
  for (; c != extra.end() && isDigit(*c); ++c) {
    seconds = std::min<int64_t>(seconds * 10 + (*c - '0'), 24 * 3600);  // a day is beyond any sane wait
  }
  // A fraction ("1.5 seconds") rounds up: sent earlier, the line would be refused again.
  if (c != extra.end() && *c == '.' && std::any_of(c + 1, std::find_if_not(c + 1, extra.end(), isDigit),
                                                   [](char d) { return d != '0'; })) {
    ++seconds;
  }
  return std::chrono::seconds(seconds);
}

ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds most)
    : first_(std::max(first, std::chrono::milliseconds(1))), most_(std::max(most, first_)), next_(first_) {}

std::chrono::milliseconds ReconnectBackoff::Next() {
  const std::chrono::milliseconds pause = next_;
  next_ = std::min(most_, next_ * 2);
  return pause;
}

}  // namespace korvane::detail
