// The text of the query interface as the simulated server reads and writes
// it: escaped values and command lines of "word key=value ... -switch".
// Kept apart from the client library on purpose: the server is an
// independent peer of the client it talks to.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvane::simulated {

std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);

struct QueryCommand {
  std::string word;                           // "banadd"
  std::map<std::string, std::string> params;  // unescaped values; a key without "=" has ""
  std::set<std::string> switches;             // "-virtual" as "virtual"

  // The value of key, or nothing when the line does not carry the key.
  std::optional<std::string> Param(const std::string& key) const;
};

// Splits one received line (without its line end) at its blanks.
QueryCommand ParseCommand(std::string_view line);

}  // namespace korvane::simulated
