// A record's field listing as (key, type, options) rows, so that a test can
// hold it against a table written once from the protocol's description of
// the answer: a key misspelt, a field left out, read with the wrong type or
// tied to the wrong option shows as a differing row.
//
//   EXPECT_EQ(ListingOf<TChannelFindResponse>(),
//             (Listing{{"cid", "list of int64"}, {"channelname", "list of text"}}));
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "query/RecordReader.h"

namespace korvane::test_util {

struct ListedField {
  std::string key;
  // "int64", "uint8", "text", "bool", "ids" (a comma list of ids), with
  // "list of " in front for one element per entry; "text of at most 2" for a
  // text cut to 2 characters, "... inside <key>" for a value read from inside
  // another key's value.
  std::string type;
  unsigned onlyWith = 0;  // the options that make the server send it; 0: always read

  bool operator==(const ListedField&) const = default;
  friend void PrintTo(const ListedField& f, std::ostream* out) {
    *out << "{" << f.key << ", " << f.type << ", " << f.onlyWith << "}";
  }
};
using Listing = std::vector<ListedField>;

namespace listing_detail {

template <class T>
std::string ValueTypeName() {
  if constexpr (std::is_same_v<T, std::string>) return "text";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, int64_t>) return "int64";
  else if constexpr (std::is_same_v<T, int32_t>) return "int32";
  else if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
  else if constexpr (std::is_same_v<T, uint64_t>) return "uint64";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else static_assert(sizeof(T) == 0, "a field type without a name here");
}

template <class Field, class... Modifiers>
std::string TypeName(const Modifiers&... modifiers) {
  using namespace detail;
  if constexpr (kIsEntryList<Field, Modifiers...>) {
    return "list of " + TypeName<typename Field::value_type>(modifiers...);
  } else {
    std::string name;
    if constexpr (kHas<CommaIds, Modifiers...>) {
      name = "ids";
    } else if constexpr (kHas<CutTo, Modifiers...>) {
      name = "text of at most " + std::to_string(Find<CutTo>(modifiers...).characters);
    } else {
      name = ValueTypeName<Field>();
    }
    if constexpr (kHas<InsideOf, Modifiers...>) {
      const InsideOf& inside = Find<InsideOf>(modifiers...);
      name += std::string(" inside ") + inside.key;
      if (inside.separator != ' ') name += std::string(" split at ") + inside.separator;
    }
    return name;
  }
}

}  // namespace listing_detail

template <class Record>
Listing ListingOf() {
  Record record;
  Listing listing;
  DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
    using Field = std::remove_reference_t<decltype(field)>;
    unsigned onlyWith = 0;
    if constexpr (detail::kHas<detail::OnlyWith, std::remove_cvref_t<decltype(modifiers)>...>) {
      onlyWith = detail::Find<detail::OnlyWith>(modifiers...).bits;
    }
    listing.push_back({key, listing_detail::TypeName<Field>(modifiers...), onlyWith});
  });
  return listing;
}

}  // namespace korvane::test_util
