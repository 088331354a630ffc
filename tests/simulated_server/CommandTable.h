// The commands the simulated server knows, gathered from one source per
// command group. A group registers its commands with a static CommandGroup
// and keeps its own data in the server's store:
//
//   struct Bans { std::vector<Ban> held; };
//   Reply BanList(CommandContext& context, const QueryCommand&) {
//     const Bans& bans = context.Data<Bans>();  ...
//   }
//   const CommandGroup kBanCommands({{"banlist", Needs::Server, BanList}, ...});
//
// Handlers run one at a time (the server holds a lock around each answer).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fake_server/FakeQueryServer.h"
#include "simulated_server/QueryText.h"

namespace korvane::simulated {

using testing::Reply;

struct ServerConfig {
  std::string user = "serveradmin";
  std::string password;
  std::set<int64_t> servers{1};  // ids of the virtual servers
  // Reached over SSH: the SSH login has logged every session in as user.
  bool loggedInByTransport = false;
  // The flood limit of a client not on the whitelist: more than floodCommands
  // lines within floodPeriod are refused with error 524. 0: no limit.
  int floodCommands = 0;
  std::chrono::milliseconds floodPeriod{0};
  // A session registered for server events sees a visitor come this long
  // after it registered or after the last visitor left. 0: no visitors.
  std::chrono::milliseconds visitorPause{1000};
  // The bans: kept in this file, so that the processes of an SSH server's
  // sessions share them, rather than in memory. Empty: in memory.
  std::string banFile;
  // The login may add bans but not list them (banlist: error 2568).
  bool banListDenied = false;
  // Further logins (name, password): their client database ids are 2, 3, ...
  // in this order; the first login's is 1.
  std::vector<std::pair<std::string, std::string>> otherLogins;
  // Virtual servers that "use" refuses (error 2568), as for a login without
  // rights there; serverlist still lists them.
  std::set<int64_t> refusedServers;
};

// The client database id of the login; 0 when name and password match none.
int64_t LoginDatabaseId(const ServerConfig& config, const std::string& name, const std::string& password);

// The state of the one connected client.
struct Session {
  size_t connection = 0;
  bool loggedIn = false;
  std::string user;         // the login name, once logged in
  int64_t databaseId = 0;  // its client database id
  int64_t selected = 0;  // 0: no virtual server selected
  std::set<std::string> notifyEvents;  // "server", "textserver", ... (servernotifyregister)
  std::set<int64_t> notifyChannels;    // event=channel: the channels heard, 0 for every one
  std::deque<std::chrono::steady_clock::time_point> recentCommands;  // for the flood limit
};

// What a command group's data lives in: one object per type, made on first use.
class DataStore {
 public:
  template <class T>
  T& Get() {
    auto& slot = slots_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

struct CommandContext {
  const ServerConfig& config;
  Session& session;
  DataStore& store;
  std::ostream& log;  // logins, bans: never a password
  // The client a line is carried out for ("testas"); 0: the session itself.
  int64_t actingClid = 0;

  template <class T>
  T& Data() {
    return store.Get<T>();
  }
};

// What a command needs before its handler runs; the server answers with the
// usual error otherwise.
enum class Needs { Nothing, Login, Server };

using CommandHandler = std::function<Reply(CommandContext&, const QueryCommand&)>;

struct SimulatedCommand {
  const char* word;
  Needs needs;
  CommandHandler handler;
};

class CommandGroup {
 public:
  CommandGroup(std::initializer_list<SimulatedCommand> commands);
};

// The registered command with this word, or nullptr.
const SimulatedCommand* FindCommand(std::string_view word);
// Every registered command word, sorted (for the banner and --help).
std::vector<std::string> KnownCommandWords();

// The error lines a query server answers with.
Reply ErrorReply(int64_t id, const std::string& message);
Reply CommandNotFound();     // 256
Reply NotLoggedIn();         // 518
Reply InvalidLogin();        // 520
Reply InvalidServerId();     // 1024
Reply EmptyResult();         // 1281
Reply InvalidParameter();    // 1538
Reply ConvertError();        // 1540
Reply Flooding(int64_t waitSeconds);  // 524, the wait named in extra_msg

// "key=value" with the value escaped; the key alone when the value is empty.
std::string Field(const std::string& key, const std::string& value);
std::optional<int64_t> ToInteger(const std::string& text);

}  // namespace korvane::simulated
