#include "simulated_server/QueryState.h"

namespace korvane::simulated {

QueryState::QueryState(ServerConfig config, std::ostream& log) : config_(std::move(config)), log_(log) {}

Reply QueryState::Answer(const std::string& line, size_t connection) {
  std::lock_guard lock(mutex_);
  if (session_.connection != connection) session_ = Session{connection, config_.loggedInByTransport};

  // An empty line keeps the connection alive and gets no answer.
  if (line.empty()) return Reply().Silence();
  const QueryCommand command = ParseCommand(line);
  if (command.word == "quit") return Reply().Ok().Close();

  const SimulatedCommand* known = FindCommand(command.word);
  if (known == nullptr) return CommandNotFound();
  if (known->needs != Needs::Nothing && !session_.loggedIn) return NotLoggedIn();
  if (known->needs == Needs::Server && session_.selected == 0) return InvalidServerId();
  CommandContext context{config_, session_, store_, log_};
  return known->handler(context, command);
}

}  // namespace korvane::simulated
