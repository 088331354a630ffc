// One run of ostrak: connect, log in, select the virtual server, ban every
// entry of the list file, report each step on the console and wait for Enter.
#pragma once

#include <string>

#include "tool/Arguments.h"

namespace korvane::tool {

// Runs with the files the options name, by default "ostrak.ini" and
// "Ostrak.txt" from the folder (which ends in "/"). Returns the exit code: 0
// after "Done", 1 after a failure report, 2 when the settings, the list or
// --from were wrong (then nothing was sent), 128 plus the signal's number
// after a stop by SIGINT or SIGTERM.
int RunOstrak(const OstrakOptions& options, const std::string& folder);

}  // namespace korvane::tool
