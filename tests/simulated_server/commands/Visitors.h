// Voice clients that the simulated server plays: they come and go on a
// test command, or on their own schedule, so that a session registered for
// server events sees clients enter and leave as on a real server.
//
//   "testcliententer client_nickname=NAME": a voice client connects to the
//     selected server's default channel; answers "clid=N".
//   "testclientleave clid=N [reasonmsg=TEXT]": a client online leaves the
//     server on its own (reason 8).
//
// Visitors: a session registered for server events sees a visitor enter
// ServerConfig::visitorPause after it registered or after the last visitor
// left. A visitor answers the session's first private message to it, leaves
// after the second, and otherwise after 30 pauses.
#pragma once

#include <chrono>
#include <cstdint>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {

// What the visitors do by now, as the notifications the session hears.
Reply VisitorsTick(CommandContext& context, std::chrono::steady_clock::time_point now);

// The session sent client clid a private message: a visitor answers or
// leaves, into reply.
void VisitorHeard(CommandContext& context, Reply& reply, int64_t clid);

}  // namespace korvane::simulated
