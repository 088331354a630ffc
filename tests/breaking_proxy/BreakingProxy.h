// A TCP relay on 127.0.0.1 between a client and a server that breaks each
// connection at a chosen or random moment, as an unreliable network or a
// restarting server would: by a reset (RST) or by an orderly close (FIN),
// on the client's side or on the server's.
//
//   BreakingProxy proxy(server.Port(), BreakingProxy::AtRandom(seed, 150ms, 700ms));
//   ... the client connects to proxy.Port() instead of the server ...
//
// Every connection gets a plan from the planner when it is accepted (the
// first connection is number 1). Bytes are passed on at once, in order, in
// both directions (or the server's lines paced, see lineGap), until the
// plan's moment comes; then the chosen side is broken first and the other
// one closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::test_util {

struct BreakPlan {
  enum class Way { Reset, Close };
  enum class Side { Client, Server };  // broken first; the other is closed after it

  Way way = Way::Close;
  Side side = Side::Client;
  // The moment, whichever comes first; with none set the connection lasts.
  std::optional<std::chrono::milliseconds> after;  // since the connection was accepted
  // When the client's n-th line (counting from 1, ended by LF) arrives: it
  // is not passed on; or, with lineReachesServer, it is, and the server's
  // next bytes (its answer) are held back and the connection broken then.
  std::optional<size_t> atClientLine;
  bool lineReachesServer = false;
  // When the client has sent more than this many bytes (over SSH, say,
  // where lines cannot be seen); the bytes beyond are not passed on.
  std::optional<size_t> afterClientBytes;
};

class BreakingProxy {
 public:
  // The plan of the n-th connection. Called on the proxy's accepting thread,
  // one connection after the other.
  using Planner = std::function<BreakPlan(size_t connection)>;

  // Every connection breaks between shortest and longest after it opens,
  // by reset or close, on either side: all drawn from the seed.
  static Planner AtRandom(uint64_t seed, std::chrono::milliseconds shortest, std::chrono::milliseconds longest);
  // The n-th connection by the n-th plan; connections after the last plan last.
  static Planner InTurn(std::vector<BreakPlan> plans);

  // With a lineGap, the server's lines reach the client one at a time, this
  // long apart, as from a server that takes its time over each command: a
  // break then loses answers to commands the server has carried out.
  BreakingProxy(uint16_t serverPort, Planner planner, std::chrono::milliseconds lineGap = {});
  ~BreakingProxy();  // ends every relay and joins its threads
  BreakingProxy(const BreakingProxy&) = delete;
  BreakingProxy& operator=(const BreakingProxy&) = delete;

  // Where clients connect.
  uint16_t Port() const;
  size_t Connections() const;
  // How many connections were broken by their plan so far.
  size_t Breaks() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvane::test_util
