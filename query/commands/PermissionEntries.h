// How the permission commands put permissions on a line: "permid=" with a
// number, "permsid=" with a name, one "|"-joined entry per permission.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "query/CommandLine.h"

namespace korvane {

// The key that names a permission in a list of Ids: names are text.
template <class Ids>
inline constexpr std::string_view kPermKey =
    std::is_same_v<typename Ids::value_type, std::string> ? "permsid" : "permid";

// The line with one entry per permission appended (a trailing blank alone
// when the list is empty).
template <class Ids>
detail::CommandLine PermEntries(detail::CommandLine line, const Ids& ids) {
  line.Entries({kPermKey<Ids>}, ids);
  return line;
}

}  // namespace korvane
