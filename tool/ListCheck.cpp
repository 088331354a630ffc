/*
 * Judges every decoded line of a list and gathers the entries to ban. CheckList passes each line
 * through Check, which trims it and settles on one verdict; entries are also copied, in list
 * order, into a list of their own. RefusalText and VerdictText turn a checked line into words.
 */
#include "tool/ListCheck.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace korvane::tool {
namespace {

// Blanks at either end of an entry: ASCII blanks, and what copying from a
// web page or joining files leaves (no-break space, zero-width space and
// the byte-order mark read as a zero-width no-break space).
constexpr std::array<std::string_view, 7> kBlanks = {" ", "\t", "\v", "\f", "\xC2\xA0", "\xE2\x80\x8B",
                                                     "\xEF\xBB\xBF"};

// Blanks may be mixed, so passes repeat until one removes nothing: with a space, a no-break space
// and a space in front, the first pass takes two and the second the last.
std::string_view TrimBlanks(std::string_view text) {
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (const std::string_view blank : kBlanks) {
      if (text.starts_with(blank)) {
        text.remove_prefix(blank.size());
        trimmed = true;
      }
      if (text.ends_with(blank)) {
        text.remove_suffix(blank.size());
        trimmed = true;
      }
    }
  }
  return text;
}

std::string NotAnAddressWhy(std::string_view entry) {
  std::string why = "is not an IPv4 or IPv6 address";
  // The asterisk is looked for first, so an entry with both signs gets the pattern hint.
  if (entry.find('*') != std::string_view::npos) {
    why += " (a list of the server's address patterns needs Patterns=1)";
  } else if (entry.find('#') != std::string_view::npos) {
    why += " (a comment stands on a line of its own)";
  }
  return why;
}

CheckedLine Check(size_t number, ListLine& line, bool patterns) {
  // A decoding fault comes first, so a damaged line counts as refused even when it begins with
  // "#". The text is moved out, which leaves the decoded line spent.
  if (!line.fault.empty()) return {number, Verdict::Undecodable, std::move(line.text), std::move(line.fault)};
  const std::string_view entry = TrimBlanks(line.text);
  if (entry.empty()) return {number, Verdict::Blank, std::move(line.text), ""};
  if (entry.front() == '#') return {number, Verdict::Comment, std::move(line.text), ""};
  // With patterns on, any text that is neither blank nor a comment becomes an entry.
  if (!patterns && !IsIpAddress(entry)) {
    return {number, Verdict::NotAnAddress, std::string(entry), NotAnAddressWhy(entry)};
  }
  return {number, Verdict::Entry, std::string(entry), ""};
}

}  // namespace

size_t CheckedList::Count(Verdict verdict) const {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const CheckedLine& line) { return line.verdict == verdict; }));
}

CheckedList CheckList(DecodedList decoded, bool patterns) {
  CheckedList list{std::move(decoded.encoding), patterns, {}, {}};
  list.lines.reserve(decoded.lines.size());
  for (size_t i = 0; i < decoded.lines.size(); ++i) {
    list.lines.push_back(Check(i + 1, decoded.lines[i], patterns));
    if (list.lines.back().verdict == Verdict::Entry) list.entries.push_back(list.lines.back().text);
  }
  return list;
}

bool IsIpAddress(std::string_view text) {
  // inet_pton takes the strict forms only: four decimal parts without
  // leading zeros, or IPv6 text without a zone.
  if (text.size() >= INET6_ADDRSTRLEN) return false;
  // inet_pton needs a terminated string, which a view does not promise; the 16 bytes hold the
  // longer, IPv6, form.
  const std::string address(text);
  unsigned char binary[16];
  return ::inet_pton(AF_INET, address.c_str(), binary) == 1 || ::inet_pton(AF_INET6, address.c_str(), binary) == 1;
}

std::string RefusalText(const CheckedLine& line) { return "\"" + line.text + "\" " + line.why; }

std::string VerdictText(const CheckedLine& line) {
  const std::string prefix = "Line " + std::to_string(line.number);
  switch (line.verdict) {
    case Verdict::Entry:
      return "Would ban " + line.text;
    case Verdict::Blank:
      return prefix + " is blank: skipped";
    case Verdict::Comment:
      return prefix + " is a comment: skipped";
    case Verdict::NotAnAddress:
    case Verdict::Undecodable:
      break;
  }
  // Both refused verdicts leave the switch by break and share this text.
  return prefix + " refused: " + RefusalText(line);
}

}  // namespace korvane::tool
