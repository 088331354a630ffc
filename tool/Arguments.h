// The command line of ostrak. Without arguments it behaves as it always
// has: "ostrak.ini" and "Ostrak.txt" beside the executable, every entry
// banned, a wait for Enter at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::tool {

// What a run does with the list.
enum class RunMode {
  Ban,     // bans every entry (the default)
  Unban,   // --unban: removes the address bans of every entry
  Export,  // --export FILE: writes the server's address bans as a list
  Sync,    // --sync: the bans this list manages become the list
};

struct OstrakOptions {
  std::vector<std::string> configPaths;   // --config FILE, once per instance
  std::optional<std::string> listPath;    // --list FILE
  bool noWait = false;                    // --no-wait
  int64_t from = 1;                       // --from N: first entry to ban, counting from 1
  bool dryRun = false;                    // --dry-run
  RunMode mode = RunMode::Ban;
  std::string exportPath;                 // --export FILE; "-" for standard output
  bool help = false;                      // --help
  bool version = false;                   // --version
};

// The options, or nothing with the reason in error.
std::optional<OstrakOptions> ParseArguments(const std::vector<std::string>& arguments, std::string& error);

// The text of --help: every option and every setting.
std::string UsageText();

// A wrong command line, in one line, and where to read the usage.
void WriteUsageError(std::ostream& out, const std::string& error);

}  // namespace korvane::tool
