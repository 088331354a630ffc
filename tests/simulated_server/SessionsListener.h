// The query port with every connection served at once, each with a session
// of its own, as a real server serves several query clients: for tools
// that work on several virtual servers over several connections together.
// (The default listener serves one connection at a time, a new one
// replacing the old, and knows the idle timeout.)
#pragma once

#include <cstdint>
#include <memory>

#include "simulated_server/QueryState.h"

namespace korvane::simulated {

class SessionsListener {
 public:
  // Listens on 127.0.0.1:port (0: any free port) at once.
  SessionsListener(QueryState& state, Reply banner, uint16_t port);
  // Closes every connection and waits for their sessions to end.
  ~SessionsListener();
  SessionsListener(const SessionsListener&) = delete;
  SessionsListener& operator=(const SessionsListener&) = delete;

  uint16_t Port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvane::simulated
