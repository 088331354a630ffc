// One query session on standard input and output, no TCP: what an SSH server
// runs for each SSH session (as the forced command of a key, say), so that
// the simulated server is reached over SSH as a real one is.
#pragma once

#include "simulated_server/QueryState.h"

namespace korvane::simulated {

// Sends the banner, then answers every line read until the input ends or an
// answer ends the session ("quit").
void ServeStdio(QueryState& state, const Reply& banner);

}  // namespace korvane::simulated
