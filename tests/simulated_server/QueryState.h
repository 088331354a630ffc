// What the simulated server knows and decides: the login it accepts, its
// virtual servers, the bans they hold and the session of the connected
// client. Every line the client sends becomes one answer here.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_server/FakeQueryServer.h"
#include "simulated_server/QueryText.h"

namespace korvane::simulated {

struct ServerConfig {
  std::string user = "serveradmin";
  std::string password;
  std::set<int64_t> servers{1};  // ids of the virtual servers
};

struct Ban {
  int64_t sid = 0;  // virtual server that holds it
  int64_t banid = 0;
  std::string ip, name, uid;
  int64_t created = 0;   // seconds since the epoch
  int64_t duration = 0;  // seconds; 0 for ever
  std::string reason;
};

class QueryState {
 public:
  // Log lines (logins, bans) go to log; the password never does.
  QueryState(ServerConfig config, std::ostream& log);

  // The answer to one received line of the given connection; a connection
  // number not seen before starts a new session (not logged in, no server
  // selected). The bans are shared by all connections, as on a real server.
  testing::Reply Answer(const std::string& line, size_t connection);

  std::vector<Ban> Bans() const;

 private:
  struct Session {
    size_t connection = 0;
    bool loggedIn = false;
    int64_t selected = 0;  // 0: no virtual server selected
  };

  testing::Reply Login(const QueryCommand& command);
  testing::Reply Use(const QueryCommand& command);
  testing::Reply BanAdd(const QueryCommand& command);
  testing::Reply BanList(const QueryCommand& command);
  testing::Reply BanDel(const QueryCommand& command);
  testing::Reply BanDelAll(const QueryCommand& command);

  const ServerConfig config_;
  std::ostream& log_;
  mutable std::mutex mutex_;  // the answers of an old and a new connection may overlap
  Session session_;
  std::vector<Ban> bans_;
  int64_t nextBanid_ = 1;
};

}  // namespace korvane::simulated
