// The bans the simulated server holds, shared by all connections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::simulated {

struct Ban {
  int64_t sid = 0;  // virtual server that holds it
  int64_t banid = 0;
  std::string ip, name, uid;
  int64_t created = 0;   // seconds since the epoch
  int64_t duration = 0;  // seconds; 0 for ever
  std::string reason;
  std::string invokerName;    // the login that made it
  int64_t invokerDatabaseId = 0;
};

struct Bans {
  std::vector<Ban> held;
  int64_t nextBanid = 1;
};

}  // namespace korvane::simulated
