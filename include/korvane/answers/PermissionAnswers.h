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

// Shared by the permission-list commands.
struct TGenericPermListResponse {
  std::vector<int64_t> permid;
  std::vector<std::string> permsid;
  std::vector<int64_t> permvalue;
  std::vector<bool> permnegated;
  std::vector<bool> permskip;
};

}  // namespace korvane
