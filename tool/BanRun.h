// One run of ostrak: connect, log in, select the virtual server, ban every
// entry of the list file, report each step on the console and wait for Enter.
#pragma once

#include <string>

namespace korvane::tool {

// Runs with "ostrak.ini" and "Ostrak.txt" from the folder (which ends in
// "/"). Returns the exit code: 0 after "Done", 1 after a failure report.
int RunOstrak(const std::string& folder);

}  // namespace korvane::tool
