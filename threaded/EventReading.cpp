/*
 * Tests notification text and fills later entries from the first, without keeping state between
 * calls. ReadEvents runs WholeText over the data, then looks up each merged entry's keys through
 * EventValue and passes numeric values to the matching check. Returned views borrow the caller's
 * text.
 */
#include "threaded/EventReading.h"

#include <algorithm>

namespace korvane::detail {
namespace {

// The fields of an entry, separated by blanks.
template <class Visit>
void ForEachField(std::string_view entry, Visit&& visit) {
  // Runs of blanks give empty fields, which are skipped; at the end, blank is entry.size(), so
  // start passes it and the loop stops.
  size_t start = 0;
  while (start <= entry.size()) {
    const size_t blank = std::min(entry.find(' ', start), entry.size());
    if (blank > start) visit(entry.substr(start, blank - start));
    start = blank + 1;
  }
}

std::string_view KeyOf(std::string_view field) { return field.substr(0, field.find('=')); }

bool Digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutSign(std::string_view text) {
  return !text.empty() && text[0] == '-' ? text.substr(1) : text;
}

}  // namespace

bool WholeText(std::string_view data) {
  if (data.find_first_of("\n\r") != std::string_view::npos) return false;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\\') {
      // A value ends at a blank, a "|" or the end: an escape needs its second character.
      if (i + 1 == data.size() || data[i + 1] == ' ' || data[i + 1] == '|') return false;
      // Skips the escaped character, so in a pair of backslashes the second does not open another
      // escape.
      ++i;
    }
  }
  return true;
}

std::optional<std::string_view> EventValue(std::string_view key, std::string_view entry) {
  if (const std::optional<std::string_view> value = FindValue(key, entry)) return value;
  std::optional<std::string_view> bare;
  ForEachField(entry, [&](std::string_view field) {
    if (!bare && field == key) bare = std::string_view();
  });
  return bare;
}

std::string WithSharedKeys(std::string_view entry, std::string_view first) {
  std::string merged(entry);
  ForEachField(first, [&](std::string_view field) {
    // Entry's own value wins: "a=2" with first "a=1 b=3" becomes "a=2 b=3".
    if (EventValue(KeyOf(field), entry)) return;
    merged += ' ';
    merged += field;
  });
  return merged;
}

bool WholeNumber(std::string_view value) { return Digits(WithoutSign(value)) && ConvertInt64(value).has_value(); }

bool DecimalFraction(std::string_view value) {
  const size_t point = value.find('.');
  // Without a point this is the whole value. "-0.5" passes; ".5" and "3." fail, since Digits
  // rejects empty text.
  const std::string_view whole = value.substr(0, point);
  if (!Digits(WithoutSign(whole)) || !ConvertInt32(whole)) return false;
  return point == std::string_view::npos || Digits(value.substr(point + 1));
}

bool CommaIdList(std::string_view value) {
  if (value.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = value.find(',', start);
    // For the last id, comma is npos; the huge count left by the subtraction is clamped by substr
    // to the end.
    if (!ConvertDecimalId(value.substr(start, comma - start))) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace korvane::detail
