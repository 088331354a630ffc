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

struct OstrakOptions {
  std::optional<std::string> configPath;  // --config FILE
  std::optional<std::string> listPath;    // --list FILE
  bool noWait = false;                    // --no-wait
  int64_t from = 1;                       // --from N: first entry to ban, counting from 1
  bool dryRun = false;                    // --dry-run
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
