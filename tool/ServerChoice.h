// The virtual servers a run works on: the setting Server, "1", "1,2,7" or
// "all" (every virtual server the instance lists).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::tool {

struct ServerChoice {
  bool all = false;
  std::vector<int64_t> ids;  // in the order given, each once; empty with all

  // As the settings file would write it: "all" or "1,2,7".
  std::string Text() const;
};

// "all" (in any case), or ids of 1 or more separated by commas (blanks
// around each allowed; decimal, or hexadecimal after "$" or "0x"). Nothing
// for any other text.
std::optional<ServerChoice> ParseServerChoice(std::string_view text);

}  // namespace korvane::tool
