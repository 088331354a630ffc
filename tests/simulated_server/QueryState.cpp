/*
 * Answers query lines for many connections, each with its own Session, over one shared store.
 * Answer finds or creates the session, unwraps a "testas" line, applies the flood limit, checks
 * what the command needs and then runs its handler. Answer, Tick and Forget hold mutex_ for their
 * whole run, so handlers never overlap; SessionOf and FloodWait take no lock and rely on the
 * caller's.
 */
#include "simulated_server/QueryState.h"

#include <algorithm>
#include <ostream>

#include "simulated_server/commands/Population.h"
#include "simulated_server/commands/Visitors.h"

namespace korvane::simulated {
namespace {

// "testas clid=N <line>" (tests only): the line is carried out for client N
// of the selected server, as if another session had sent it; N and the line.
std::optional<std::pair<int64_t, std::string>> SplitTestAs(const std::string& line) {
  const std::string prefix = "testas clid=";
  if (!line.starts_with(prefix)) return std::nullopt;
  // "testas clid=5 clientlist" gives 5 and "clientlist"; without a blank after the number there is
  // no line to carry out.
  const size_t blank = line.find(' ', prefix.size());
  if (blank == std::string::npos) return std::nullopt;
  const std::optional<int64_t> clid = ToInteger(line.substr(prefix.size(), blank - prefix.size()));
  if (!clid) return std::nullopt;
  return std::make_pair(*clid, line.substr(blank + 1));
}

}  // namespace

QueryState::QueryState(ServerConfig config, std::ostream& log) : config_(std::move(config)), log_(log) {}

Session& QueryState::SessionOf(size_t connection) {
  const auto [found, fresh] = sessions_.try_emplace(connection);
  Session& session = found->second;
  if (fresh) {
    session.connection = connection;
    session.loggedIn = config_.loggedInByTransport;
    if (session.loggedIn) {
      session.user = config_.user;
      // The same id LoginDatabaseId gives the first login, so both ways of logging in look alike
      // to the commands.
      session.databaseId = 1;
    }
  }
  return session;
}

void QueryState::Forget(size_t connection) {
  std::lock_guard lock(mutex_);
  sessions_.erase(connection);
}

Reply QueryState::Answer(const std::string& line, size_t connection) {
  std::lock_guard lock(mutex_);
  Session& session = SessionOf(connection);

  // An empty line keeps the connection alive and gets no answer.
  if (line.empty()) return Reply().Silence();
  CommandContext context{config_, session, store_, log_};
  std::string carried = line;
  if (ParseCommand(line).word == "testas") {
    const auto actor = SplitTestAs(line);
    if (!actor) return InvalidParameter();
    if (!session.loggedIn) return NotLoggedIn();
    if (session.selected == 0) return InvalidServerId();
    if (SelectedPopulation(context).Client(actor->first) == nullptr) return InvalidClientId();
    context.actingClid = actor->first;
    // From here on the inner line counts: its word is looked up and its needs are checked, still
    // against the real session's login and selected server.
    carried = actor->second;
  }
  const QueryCommand command = ParseCommand(carried);
  // Handled before the flood limit and the login check, so a client can leave even while its other
  // lines are refused.
  if (command.word == "quit") return Reply().Ok().Close();
  if (const std::optional<int64_t> wait = FloodWait(session)) {
    log_ << "refused as flooding: " << command.word << std::endl;
    return Flooding(*wait);
  }

  const SimulatedCommand* known = FindCommand(command.word);
  if (known == nullptr) return CommandNotFound();
  if (known->needs != Needs::Nothing && !session.loggedIn) return NotLoggedIn();
  if (known->needs == Needs::Server && session.selected == 0) return InvalidServerId();
  return known->handler(context, command);
}

Reply QueryState::Tick(size_t connection) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(connection);
  // Looked up with find, not SessionOf, so that a tick never creates a session.
  if (found == sessions_.end()) return Reply();  // its session has not begun yet
  CommandContext context{config_, found->second, store_, log_};
  return VisitorsTick(context, std::chrono::steady_clock::now());
}

std::optional<int64_t> QueryState::FloodWait(Session& session) {
  // Without a limit no times are recorded, so recentCommands does not grow.
  if (config_.floodCommands <= 0) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  auto& recent = session.recentCommands;
  while (!recent.empty() && now - recent.front() >= config_.floodPeriod) recent.pop_front();
  if (recent.size() < static_cast<size_t>(config_.floodCommands)) {
    // A refused line is not carried out, so only the accepted ones count.
    recent.push_back(now);
    return std::nullopt;
  }
  // The oldest counted line decides the wait. With 10/3 and ten lines held, the oldest 1.2 seconds
  // old, 1.8 seconds are left, rounded up to 2 so that a client waiting that long is accepted. The
  // deque cannot be empty here, as floodCommands is at least 1.
  const auto left = std::chrono::ceil<std::chrono::seconds>(recent.front() + config_.floodPeriod - now);
  return std::max<int64_t>(1, left.count());
}

}  // namespace korvane::simulated
