// One run of ostrak: check the settings and the list, then for each virtual
// server connect, log in, select it and do the mode's work (ban every entry
// of the list file, by default), report each step on the console, close
// with a summary, and wait for Enter.
#pragma once

#include <string>
#include <vector>

#include "tool/Arguments.h"

namespace korvane::tool {

// Runs with the files the options name, by default "ostrak.ini" and
// "Ostrak.txt" from the first of the folders that holds each (each folder
// ends in "/"). Returns the exit code: 0 after "Done" on every server, 1
// after a failure on any, 2 when the command line, the settings, the list
// or --from were wrong (then nothing was sent), 128 plus the signal's
// number after a stop by SIGINT or SIGTERM.
int RunOstrak(const OstrakOptions& options, const std::vector<std::string>& folders);

}  // namespace korvane::tool
