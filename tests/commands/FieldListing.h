// What a record's field listing reads: each query key with the kind of value
// its field's type makes the reader produce. Tests hold these against a
// table of (key, kind) written from the protocol, so a misspelled key, a
// forgotten field or a field of the wrong type fails.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvane::test_util {

// "text", "int64", "uint64" (digits only), "uint8" and "uint16" (low bits), "double",
// "bool" (equals 1), or "list of " one of those.
template <class T>
std::string KindOf() {
  if constexpr (std::is_same_v<T, std::string>) return "text";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else if constexpr (std::is_same_v<T, int64_t>) return "int64";
  else if constexpr (std::is_same_v<T, uint64_t>) return "uint64";
  else if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
  else if constexpr (std::is_same_v<T, uint16_t>) return "uint16";
  else if constexpr (std::is_same_v<T, int32_t>) return "int32";
  else if constexpr (requires { typename T::value_type; }) return "list of " + KindOf<typename T::value_type>();
  else return "unknown";
}

using Listing = std::vector<std::pair<std::string, std::string>>;  // (key, kind)

// The record's listing, sorted by key (the order of reading does not matter:
// every field is looked up by its key).
template <class Record>
Listing ListingOf() {
  Record record;
  Listing listing;
  DescribeFields(record, [&](const char* key, auto& field, const auto&...) {
    listing.emplace_back(key, KindOf<std::remove_reference_t<decltype(field)>>());
  });
  std::sort(listing.begin(), listing.end());
  return listing;
}

inline Listing Sorted(Listing listing) {
  std::sort(listing.begin(), listing.end());
  return listing;
}

}  // namespace korvane::test_util
