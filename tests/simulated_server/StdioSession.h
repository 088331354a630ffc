// One query session on a pair of file descriptors: standard input and
// output, no TCP, as an SSH server runs it for each SSH session (as the
// forced command of a key, say), so that the simulated server is reached
// over SSH as a real one is; or one accepted connection of the server that
// serves several connections at once.
#pragma once

#include <cstddef>

#include "simulated_server/QueryState.h"

namespace korvane::simulated {

// Sends the banner, then answers every line read from `in` on `out` until
// the input ends or an answer ends the session ("quit", a Close or Reset
// step). Returns whether an answer asked for the connection to be reset.
bool ServeSession(QueryState& state, const Reply& banner, int in, int out, size_t connection);

// The session on standard input and output.
inline void ServeStdio(QueryState& state, const Reply& banner) { ServeSession(state, banner, 0, 1, 1); }

}  // namespace korvane::simulated
