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
#include <utility>
#include <vector>

namespace korvane::simulated {

std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);

// One entry of a command line: its "key=value" pairs in order, values
// unescaped (a key without "=" has ""); a key may repeat.
using QueryEntry = std::vector<std::pair<std::string, std::string>>;

struct QueryCommand {
  std::string word;                           // "banadd"
  std::map<std::string, std::string> params;  // the first entry's pairs, first of each key
  std::vector<QueryEntry> entries;            // the "|"-separated entries, the first one included
  std::set<std::string> switches;             // "-virtual" as "virtual"

  // The value of key in the first entry, or nothing when it does not carry the key.
  std::optional<std::string> Param(const std::string& key) const;
  // The value of key in every entry that carries it, in order ("clid=3|clid=7").
  std::vector<std::string> All(const std::string& key) const;
};

// Splits one received line (without its line end) at its blanks.
QueryCommand ParseCommand(std::string_view line);

}  // namespace korvane::simulated
