// Answer records: permissions (lookup, lists and queries).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// "permget"
struct TPermGetResponse {
  std::string permsid;
  int64_t permid = 0;
  int64_t permvalue = 0;
};

// Shared by the permission-list commands ("servergrouppermlist",
// "channelgrouppermlist", "channelpermlist", "clientpermlist",
// "channelclientpermlist"); exactly one of permid and permsid is filled,
// the one the call asked for.
struct TGenericPermListResponse {
  std::vector<int64_t> permid;
  std::vector<std::string> permsid;
  std::vector<int64_t> permvalue;
  std::vector<bool> permnegated;
  std::vector<bool> permskip;
};

// "permissionlist": the group entries the answer begins with, then one entry
// per permission; the two parts have lengths of their own.
struct TPermissionListResponse {
  std::vector<int64_t> group_id_end;
  std::vector<int64_t> permid;
  std::vector<std::string> permname;
  std::vector<std::string> permdesc;
};

// "permidgetbyname"
struct TPermIDGetByNameResponse {
  std::vector<std::string> permsid;
  std::vector<int64_t> permid;
};

// "permoverview": per entry the holder type t, the holder ids id1 and id2,
// the permission p, its value v and its negated and skip flags n and s.
struct TPermOverviewResponse {
  std::vector<int64_t> t;
  std::vector<int64_t> id1;
  std::vector<int64_t> id2;
  std::vector<int64_t> p;
  std::vector<int64_t> v;
  std::vector<bool> n;
  std::vector<bool> s;
};

// "permfind": per entry the holder type t, the holder ids id1 and id2 and the
// permission p.
struct TPermFindResponse {
  std::vector<int64_t> t;
  std::vector<int64_t> id1;
  std::vector<int64_t> id2;
  std::vector<int64_t> p;
};

}  // namespace korvane
