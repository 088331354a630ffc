// Reading a notification into event records: the one place that decides
// what a whole notification is. Decisions only: no I/O, no threads.
//
// A notification's data (the line after its event word) is whole when
//   - it holds no line end (two lines run together) and no escape cut in
//     half (a backslash at the end of a value);
//   - every entry, with the keys it takes from the first entry, carries
//     each key its record's listing marks Required (threaded/EventFields.h);
//   - every value its record reads as a number is one: a whole decimal
//     number (booleans too), a decimal fraction, or a comma list of ids.
// A whole line gives one record per entry; any other gives none at all, so
// that no handler ever sees a record read from half a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "threaded/EventFields.h"

namespace korvane::detail {

// No line end and no escape cut in half anywhere in the data.
bool WholeText(std::string_view data);
// The value of key in entry ("" for a key given without "="); nothing when
// the entry does not carry the key.
std::optional<std::string_view> EventValue(std::string_view key, std::string_view entry);
// The entry, followed by each field of first whose key it does not carry.
std::string WithSharedKeys(std::string_view entry, std::string_view first);
// Whether the value reads as the number its field holds.
bool WholeNumber(std::string_view value);
bool DecimalFraction(std::string_view value);
bool CommaIdList(std::string_view value);

// Whether the entry carries every Required key of Event and every number
// it reads is one.
template <class Event>
bool WholeEntry(std::string_view entry) {
  bool whole = true;
  Event sample{};
  DescribeFields(sample, [&](const char* key, auto& field, const auto&... modifiers) {
    using Field = std::remove_reference_t<decltype(field)>;
    const std::optional<std::string_view> value = EventValue(key, entry);
    if (!value) {
      whole = whole && !kHas<Required, std::remove_cvref_t<decltype(modifiers)>...>;
    } else if constexpr (kHas<CommaIds, std::remove_cvref_t<decltype(modifiers)>...>) {
      whole = whole && CommaIdList(*value);
    } else if constexpr (std::is_same_v<Field, double>) {
      whole = whole && DecimalFraction(*value);
    } else if constexpr (std::is_integral_v<Field>) {
      whole = whole && WholeNumber(*value);
    }
  });
  return whole;
}

// The events of one notification's data, one per entry, or nothing when
// the data is not whole.
template <class Event>
std::optional<std::vector<Event>> ReadEvents(std::string_view data) {
  if (!WholeText(data)) return std::nullopt;
  const std::vector<std::string_view> entries = SplitEntries(data);
  if (entries.empty()) return std::nullopt;
  std::vector<Event> events(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string entry = i == 0 ? std::string(entries[0]) : WithSharedKeys(entries[i], entries[0]);
    if (!WholeEntry<Event>(entry)) return std::nullopt;
    ReadRecord(entry, events[i]);
  }
  return events;
}

}  // namespace korvane::detail
