// Reading answer records key by key: every field's key is looked up in its
// line (or entry) on its own. The record reader of query/RecordReader.h
// walks each line once instead and must come to the same result; this one
// stays as the plain statement of what a record's reading gives, for the
// records whose keys cannot be walked for, and to compare against.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "query/FieldValues.h"

namespace korvane::detail {

template <class Record>
void ReadRecordKeyByKeyInPlace(std::string_view line, Record& record, unsigned enabledBits) {
  DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
    if (!Enabled(enabledBits, modifiers...)) return;
    field = ReadValue<std::remove_reference_t<decltype(field)>>(key, line, modifiers...);
  });
}

// The entry a head value of a list answer is read from: the first that
// carries the key (a value ends at a blank, not at "|", so reading the whole
// line would run a last key of its entry into the next entry). When none
// does, the first entry, whose reading then gives the key's absent code.
inline std::string_view HeadEntry(std::string_view key, const std::vector<std::string_view>& entries) {
  for (std::string_view entry : entries) {
    if (FindValue(key, entry)) return entry;
  }
  return entries.empty() ? std::string_view() : entries.front();
}

template <class Record>
void ReadListKeyByKeyInPlace(std::string_view line, Record& record, unsigned enabledBits) {
  const std::vector<std::string_view> entries = SplitEntries(line);
  // Head values and list sizes first, then each entry's elements.
  DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
    using Field = std::remove_reference_t<decltype(field)>;
    if (!Enabled(enabledBits, modifiers...)) return;
    if constexpr (kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
      field.assign(entries.size(), typename Field::value_type());
    } else {
      field = ReadValue<Field>(key, HeadEntry(key, entries), modifiers...);
    }
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
      using Field = std::remove_reference_t<decltype(field)>;
      if constexpr (kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
        if (!Enabled(enabledBits, modifiers...)) return;
        field[i] = ReadValue<typename Field::value_type>(key, entries[i], modifiers...);
      }
    });
  }
}

// A copy is filled and assigned at the end, so a field that fails to
// convert leaves the caller's record as it was.
template <class Record, class Read>
void ReadIntoCopy(Record& record, Read&& read) {
  Record copy = record;
  read(copy);
  record = std::move(copy);
}

template <class Record>
void ReadRecordKeyByKey(std::string_view line, Record& record, unsigned enabledBits = ~0u) {
  ReadIntoCopy(record, [&](Record& copy) { ReadRecordKeyByKeyInPlace(line, copy, enabledBits); });
}

template <class Record>
void ReadListKeyByKey(std::string_view line, Record& record, unsigned enabledBits = ~0u) {
  ReadIntoCopy(record, [&](Record& copy) { ReadListKeyByKeyInPlace(line, copy, enabledBits); });
}

}  // namespace korvane::detail
