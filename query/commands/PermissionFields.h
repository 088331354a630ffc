// Field listings of the permission records: each field once, its
// query key and the member that receives its value (see query/RecordReader.h).
#pragma once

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

}  // namespace korvane
