// Field listings of the permission records: each field once, its
// query key and the member that receives its value (see query/RecordReader.h).
#pragma once

#include <string_view>
#include <vector>

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"

namespace korvane {

using detail::OnlyWith;

template <class Visit>
void DescribeFields(TPermGetResponse& r, Visit&& field) {
  FIELD(permsid);
  FIELD(permid);
  FIELD(permvalue);
}

// Which lists a permission-list answer carries besides value and flags.
namespace PermListPart {
constexpr unsigned ById = 1u << 0;
constexpr unsigned ByName = 1u << 1;
}  // namespace PermListPart

template <class Visit>
void DescribeFields(TGenericPermListResponse& r, Visit&& field) {
  FIELD(permid, OnlyWith{PermListPart::ById});
  FIELD(permsid, OnlyWith{PermListPart::ByName});
  FIELD(permvalue);
  FIELD(permnegated);
  FIELD(permskip);
}

// The two runs of a "permissionlist" answer: group entries first, then the
// permissions.
namespace PermissionListPart {
constexpr unsigned Groups = 1u << 0;
constexpr unsigned Permissions = 1u << 1;
}  // namespace PermissionListPart

template <class Visit>
void DescribeFields(TPermissionListResponse& r, Visit&& field) {
  FIELD(group_id_end, OnlyWith{PermissionListPart::Groups});
  FIELD(permid, OnlyWith{PermissionListPart::Permissions});
  FIELD(permname, OnlyWith{PermissionListPart::Permissions});
  FIELD(permdesc, OnlyWith{PermissionListPart::Permissions});
}

// The answer's leading run of entries that begin with "group_id_end" fills
// group_id_end; every entry after it, whatever it begins with, is a
// permission. Both runs are read into one copy, which replaces the record at
// the end, so a value that fails to convert leaves the record as it was.
inline void ReadPermissionList(std::string_view line, TPermissionListResponse& record) {
  const std::vector<std::string_view> entries = detail::SplitEntries(line);
  size_t groups = 0;
  while (groups < entries.size() && entries[groups].starts_with("group_id_end")) ++groups;
  // The entries are views into the line: the permissions start where the
  // first of them does.
  const size_t split =
      groups < entries.size() ? static_cast<size_t>(entries[groups].data() - line.data()) : line.size();
  TPermissionListResponse copy = record;
  detail::ReadListInPlace(line.substr(0, split), copy, PermissionListPart::Groups);
  detail::ReadListInPlace(line.substr(split), copy, PermissionListPart::Permissions);
  record = std::move(copy);
}

template <class Visit>
void DescribeFields(TPermIDGetByNameResponse& r, Visit&& field) {
  FIELD(permsid);
  FIELD(permid);
}

template <class Visit>
void DescribeFields(TPermOverviewResponse& r, Visit&& field) {
  FIELD(t);
  FIELD(id1);
  FIELD(id2);
  FIELD(p);
  FIELD(v);
  FIELD(n);
  FIELD(s);
}

template <class Visit>
void DescribeFields(TPermFindResponse& r, Visit&& field) {
  FIELD(t);
  FIELD(id1);
  FIELD(id2);
  FIELD(p);
}

}  // namespace korvane
