// The simulated server's state and its dispatch: every line the client sends
// becomes one answer here, from the command group that registered its word.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <map>
#include <optional>
#include <string>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {

class QueryState {
 public:
  // Log lines (logins, bans) go to log; the password never does.
  QueryState(ServerConfig config, std::ostream& log);

  // The answer to one received line of the given connection; a connection
  // number not seen before starts a new session (no server selected, and
  // not logged in unless the transport did that). Each connection has a
  // session of its own; everything else is shared by all connections, as on
  // a real server.
  Reply Answer(const std::string& line, size_t connection);
  // The connection is gone: its session with it.
  void Forget(size_t connection);

  // What the server does of its own accord by now (visitors coming and
  // going), as the notifications the session of this connection hears;
  // empty when there are none. Called now and then by whoever serves.
  Reply Tick(size_t connection);

  // A command group's data, read when the server stops (the bans it holds).
  template <class T>
  T Snapshot() {
    std::lock_guard lock(mutex_);
    return store_.Get<T>();
  }

  // Runs use(data) on a command group's data under the lock that the
  // answers hold: for the file-transfer port, which shares the file store.
  template <class T, class Use>
  auto With(Use&& use) {
    std::lock_guard lock(mutex_);
    return use(store_.Get<T>());
  }

 private:
  // The wait in seconds a flood refusal names when this line exceeds the
  // flood limit; nothing when it may be carried out (and then it counts).
  std::optional<int64_t> FloodWait(Session& session);
  Session& SessionOf(size_t connection);

  const ServerConfig config_;
  std::ostream& log_;
  std::mutex mutex_;  // the answers of an old and a new connection may overlap
  std::map<size_t, Session> sessions_;  // by connection number
  DataStore store_;
};

}  // namespace korvane::simulated
