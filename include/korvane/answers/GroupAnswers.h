// Answer records: server groups and channel groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The lists that a server group list and a channel group list share, one
// element per group.
struct TGroupLists {
  std::vector<std::string> name;
  std::vector<uint8_t> type;  // 0 template, 1 regular, 2 query
  std::vector<int64_t> iconid;
  std::vector<bool> savedb;
  std::vector<int64_t> sortid;
  std::vector<int64_t> namemode;
  std::vector<int64_t> n_modifyp;
  std::vector<int64_t> n_member_addp;
  std::vector<int64_t> n_member_removep;
};

// "servergrouplist"
struct TServerGroupListResponse : TGroupLists {
  std::vector<int64_t> sgid;
};

// "channelgrouplist"
struct TChannelGroupListResponse : TGroupLists {
  std::vector<int64_t> cgid;
};

// "servergroupclientlist": the names only with -names; without it they keep
// the caller's content.
struct TServerGroupClientListResponse {
  std::vector<int64_t> cldbid;
  std::vector<std::string> client_nickname;
  std::vector<std::string> client_unique_identifier;
};

// "servergroupsbyclientid"
struct TServerGroupsByClientIDResponse {
  std::vector<std::string> name;
  std::vector<int64_t> sgid;
  std::vector<int64_t> cldbid;
};

// "channelgroupclientlist"
struct TChannelGroupClientListResponse {
  std::vector<int64_t> cid;
  std::vector<int64_t> cldbid;
  std::vector<int64_t> cgid;
};

}  // namespace korvane
