// Answer records: bans and complaints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// "banlist"
struct TBanListResponse {
  std::vector<int64_t> banid;
  std::vector<std::string> ip;
  std::vector<std::string> name;
  std::vector<std::string> uid;
  std::vector<int64_t> created;
  std::vector<int64_t> duration;
  std::vector<std::string> invokername;
  std::vector<int64_t> invokercldbid;
  std::vector<std::string> invokeruid;
  std::vector<std::string> reason;
  std::vector<int64_t> enforcements;
};

// "complainlist"
struct TComplainListResponse {
  std::vector<int64_t> tcldbid;
  std::vector<std::string> tname;
  std::vector<int64_t> fcldbid;
  std::vector<std::string> fname;
  std::vector<std::string> message;
  std::vector<int64_t> timestamp;
};

// The two bans that "banclient" creates: the first and second "banid" the
// answer carries, -1 where there is none.
struct TBanClientResponse {
  int64_t FirstBanID = -1;
  int64_t SecondBanID = -1;
};

}  // namespace korvane
