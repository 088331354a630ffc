// Every field of an answer record as text, in the order of its listing, so
// that two readings of the same line can be compared field by field.
#pragma once

#include <bit>
#include <exception>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace korvane::test_util {

template <class T>
std::string ValueText(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return '"' + value + '"';
  } else if constexpr (std::is_same_v<T, double>) {
    return "bits:" + std::to_string(std::bit_cast<uint64_t>(value));  // -0.0 and 0.0 differ too
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (requires { value.begin(); }) {
    std::string text = "[";
    for (const auto& element : value) text += ValueText(static_cast<typename T::value_type>(element)) + ",";
    return text + "]";
  } else {
    return std::to_string(value);
  }
}

// "key: value" per field.
template <class Record>
std::vector<std::string> DumpFields(Record& record) {
  std::vector<std::string> fields;
  DescribeFields(record, [&](const char* key, auto& field, const auto&...) {
    fields.push_back(std::string(key) + ": " + ValueText(field));
  });
  return fields;
}

// What a reading gave: the fields, or the failure.
template <class Record, class Read>
std::vector<std::string> Outcome(Read read) {
  Record record;
  try {
    read(record);
  } catch (const std::exception& failure) {
    return {std::string("failed: ") + failure.what()};
  }
  return DumpFields(record);
}

}  // namespace korvane::test_util
