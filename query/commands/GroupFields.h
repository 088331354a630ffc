// Field listings of the server group and channel group records: each field
// once, its query key and the member that receives its value (see
// query/RecordReader.h).
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"

namespace korvane {

template <class Visit>
void DescribeFields(TGroupLists& r, Visit&& field) {
  FIELD(name);
  FIELD(type);
  FIELD(iconid);
  FIELD(savedb);
  FIELD(sortid);
  FIELD(namemode);
  FIELD(n_modifyp);
  FIELD(n_member_addp);
  FIELD(n_member_removep);
}

template <class Visit>
void DescribeFields(TServerGroupListResponse& r, Visit&& field) {
  FIELD(sgid);
  DescribeFields(static_cast<TGroupLists&>(r), field);
}

template <class Visit>
void DescribeFields(TChannelGroupListResponse& r, Visit&& field) {
  FIELD(cgid);
  DescribeFields(static_cast<TGroupLists&>(r), field);
}

// The names of a "servergroupclientlist" answer come with -names.
namespace ServerGroupClientListPart {
constexpr unsigned Names = 1u << 0;
}  // namespace ServerGroupClientListPart

template <class Visit>
void DescribeFields(TServerGroupClientListResponse& r, Visit&& field) {
  using ServerGroupClientListPart::Names;
  using detail::OnlyWith;
  FIELD(cldbid);
  FIELD(client_nickname, OnlyWith{Names});
  FIELD(client_unique_identifier, OnlyWith{Names});
}

template <class Visit>
void DescribeFields(TServerGroupsByClientIDResponse& r, Visit&& field) {
  FIELD(name);
  FIELD(sgid);
  FIELD(cldbid);
}

template <class Visit>
void DescribeFields(TChannelGroupClientListResponse& r, Visit&& field) {
  FIELD(cid);
  FIELD(cldbid);
  FIELD(cgid);
}

}  // namespace korvane
