// What a run does with each line of the list: ban its entry, skip it (a
// blank line, a comment beginning with "#"), or refuse the whole list for
// it (a line that is no address, or that cannot be decoded).
//
// Blanks around an entry are removed (spaces, tabs, no-break spaces, byte-
// order marks). Every entry must be an IPv4 or IPv6 address, unless the list
// holds the server's own address patterns, which are then taken as written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tool/ListFile.h"

namespace korvane::tool {

enum class Verdict { Entry, Blank, Comment, NotAnAddress, Undecodable };

struct CheckedLine {
  size_t number;  // counting from 1
  Verdict verdict;
  std::string text;  // the entry, trimmed; for other lines the line as decoded
  std::string why;   // for a refused line, what is wrong with it
};

struct CheckedList {
  std::string encoding;
  bool patterns = false;
  std::vector<std::string> entries;  // what a run bans, in order
  std::vector<CheckedLine> lines;    // every line

  size_t Count(Verdict verdict) const;
  size_t Refused() const { return Count(Verdict::NotAnAddress) + Count(Verdict::Undecodable); }
};

// patterns: the entries are the server's address patterns, not checked.
CheckedList CheckList(DecodedList decoded, bool patterns);

bool IsIpAddress(std::string_view text);

// A refused line: its text in quotes and what is wrong with it.
std::string RefusalText(const CheckedLine& line);
// What a run does with the line, for --dry-run: "Would ban <entry>" for an
// entry, "Line N ..." for any other line.
std::string VerdictText(const CheckedLine& line);

}  // namespace korvane::tool
