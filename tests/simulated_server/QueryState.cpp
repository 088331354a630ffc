#include "simulated_server/QueryState.h"

#include <algorithm>
#include <ostream>

namespace korvane::simulated {

QueryState::QueryState(ServerConfig config, std::ostream& log) : config_(std::move(config)), log_(log) {}

Reply QueryState::Answer(const std::string& line, size_t connection) {
  std::lock_guard lock(mutex_);
  if (session_.connection != connection) {
    session_ = Session{};
    session_.connection = connection;
    session_.loggedIn = config_.loggedInByTransport;
  }

  // An empty line keeps the connection alive and gets no answer.
  if (line.empty()) return Reply().Silence();
  const QueryCommand command = ParseCommand(line);
  if (command.word == "quit") return Reply().Ok().Close();
  if (const std::optional<int64_t> wait = FloodWait()) {
    log_ << "refused as flooding: " << command.word << std::endl;
    return Flooding(*wait);
  }

  const SimulatedCommand* known = FindCommand(command.word);
  if (known == nullptr) return CommandNotFound();
  if (known->needs != Needs::Nothing && !session_.loggedIn) return NotLoggedIn();
  if (known->needs == Needs::Server && session_.selected == 0) return InvalidServerId();
  CommandContext context{config_, session_, store_, log_};
  return known->handler(context, command);
}

std::optional<int64_t> QueryState::FloodWait() {
  if (config_.floodCommands <= 0) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  auto& recent = session_.recentCommands;
  while (!recent.empty() && now - recent.front() >= config_.floodPeriod) recent.pop_front();
  if (recent.size() < static_cast<size_t>(config_.floodCommands)) {
    // A refused line is not carried out, so only the accepted ones count.
    recent.push_back(now);
    return std::nullopt;
  }
  const auto left = std::chrono::ceil<std::chrono::seconds>(recent.front() + config_.floodPeriod - now);
  return std::max<int64_t>(1, left.count());
}

}  // namespace korvane::simulated
