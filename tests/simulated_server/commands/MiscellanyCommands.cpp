// Privilege keys and the identity of the query connection: "whoami",
// "privilegekeyadd", "privilegekeylist", "privilegekeydelete",
// "privilegekeyuse".
#include <algorithm>
#include <ctime>
#include <ostream>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/ServerEvents.h"
#include "simulated_server/commands/VirtualServerData.h"

namespace korvane::simulated {
namespace {

// Before login and server selection most values are empty or 0, as on a real
// server.
Reply WhoAmI(CommandContext& context, const QueryCommand&) {
  // A selected id of 0 stands for no server. The status, unique identifier, port and channel below
  // all switch on it, so an unselected session reports "unknown", port 0 and channel 0.
  const int64_t sid = context.session.selected;
  const bool onServer = sid != 0;
  const std::string user = context.session.loggedIn ? context.session.user : "";
  const std::string clientId = std::to_string(context.session.connection);
  return Reply()
      .Line("virtualserver_status=" + std::string(onServer ? "online" : "unknown") +
            " virtualserver_id=" + std::to_string(sid) + " " +
            Field("virtualserver_unique_identifier", onServer ? ServerUniqueIdOf(sid) : "") +
            " virtualserver_port=" + std::to_string(onServer ? VoicePortOf(sid) : 0) + " client_id=" + clientId +
            " client_channel_id=" + (onServer ? "1" : "0") + " " +
            Field("client_nickname", user.empty() ? "" : user + " from 127.0.0.1") +
            " client_database_id=" + std::to_string(context.session.databaseId) + " " + Field("client_login_name", user) + " " +
            Field("client_unique_identifier", user) + " client_origin_server_id=0")
      .Ok();
}

// ---- privilege keys ------------------------------------------------------------

struct PrivilegeKey {
  // The server that was selected when the key was made. Listing and taking compare it with the
  // session's selection, so a key can't be seen or used from another server.
  int64_t sid = 0;
  std::string token;
  int64_t type = 0;  // 0: server group tokenid1; 1: channel group tokenid1 in channel tokenid2
  // The second id stays 0 for a server group key, whatever the command sent.
  int64_t id1 = 0, id2 = 0;
  int64_t created = 0;
  std::string description, customset;
};

// One store holds the keys of all virtual servers, in the order they were made; only the server id
// in each key separates them.
struct PrivilegeKeys {
  std::vector<PrivilegeKey> held;
  // Counts keys ever made, not keys held. It must not go down when a key is taken, because it
  // helps keep token seeds distinct.
  uint64_t made = 0;
};

// All checks come before the store is touched, so a refused command leaves no key and doesn't
// advance the counter. A missing type or first id is an invalid parameter, while text that is no
// number is a convert error.
Reply PrivilegeKeyAdd(CommandContext& context, const QueryCommand& command) {
  const auto type = command.Param("tokentype");
  const auto id1 = command.Param("tokenid1");
  if (!type || !id1) return InvalidParameter();
  PrivilegeKey key;
  const auto typeNumber = ToInteger(*type);
  const auto id1Number = ToInteger(*id1);
  // An absent second id counts as 0, which a server group key accepts. Text that is no number is
  // refused even there, although the value would not be used.
  const auto id2Number = ToInteger(command.Param("tokenid2").value_or("0"));
  if (!typeNumber || !id1Number || !id2Number) return ConvertError();
  // A channel group key needs its channel: tokentype=1 tokenid1=5 without tokenid2 gives a second
  // id of 0 and ends here.
  if ((*typeNumber != 0 && *typeNumber != 1) || *id1Number <= 0 || (*typeNumber == 1 && *id2Number <= 0)) {
    return InvalidParameter();
  }
  PrivilegeKeys& keys = context.Data<PrivilegeKeys>();
  key.sid = context.session.selected;
  key.type = *typeNumber;
  key.id1 = *id1Number;
  key.id2 = key.type == 0 ? 0 : *id2Number;
  key.created = static_cast<int64_t>(std::time(nullptr));
  // The counter rises before it is added, so the first key made at second 1700000000 gets seed
  // 1700000000001 and the next one 1700000000002. As long as the clock doesn't run backwards, no
  // seed repeats.
  key.token = ScrambledText(static_cast<uint64_t>(key.created) * 1000 + ++keys.made, 40);
  key.description = command.Param("tokendescription").value_or("");
  key.customset = command.Param("tokencustomset").value_or("");
  keys.held.push_back(key);
  context.Data<ServerLogs>().Add(key.sid, 4, "VirtualServer",
                                 "privilege key created by client '" + context.config.user + "'");
  return Reply().Line(Field("token", key.token)).Ok();
}

// Joins the selected server's keys with "|" into one data line. When the filter leaves nothing,
// the answer is the empty result, not a blank line.
Reply PrivilegeKeyList(CommandContext& context, const QueryCommand&) {
  std::string line;
  for (const PrivilegeKey& key : context.Data<PrivilegeKeys>().held) {
    if (key.sid != context.session.selected) continue;
    line += (line.empty() ? "" : "|") + Field("token", key.token) + " token_type=" + std::to_string(key.type) +
            " token_id1=" + std::to_string(key.id1) + " token_id2=" + std::to_string(key.id2) +
            " token_created=" + std::to_string(key.created) + " " + Field("token_description", key.description) +
            " " + Field("token_customset", key.customset);
  }
  return line.empty() ? EmptyResult() : Reply().Line(line).Ok();
}

// Takes the key of the selected server with this token out of the store;
// false when there is none.
bool TakeKey(CommandContext& context, const QueryCommand& command, PrivilegeKey& taken) {
  // This has to be a reference: the erase below must change the store itself, not a copy of it.
  std::vector<PrivilegeKey>& held = context.Data<PrivilegeKeys>().held;
  const std::string token = command.Param("token").value_or("");
  const auto found = std::find_if(held.begin(), held.end(), [&](const PrivilegeKey& key) {
    return key.sid == context.session.selected && key.token == token;
  });
  if (found == held.end()) return false;
  // The copy comes before the erase, which destroys the element and invalidates the iterator.
  // Callers read the key's fields afterwards.
  taken = *found;
  held.erase(found);
  return true;
}

// The copy handed back by TakeKey is dropped here. An unknown token and a key of another server
// both give the empty result.
Reply PrivilegeKeyDelete(CommandContext& context, const QueryCommand& command) {
  PrivilegeKey key;
  return TakeKey(context, command, key) ? Reply().Ok() : EmptyResult();
}

// A key is used once: the query client joins its group, the key is gone.
Reply PrivilegeKeyUse(CommandContext& context, const QueryCommand& command) {
  PrivilegeKey key;
  // The key leaves the store before anything is logged or announced, so a second use of the same
  // token finds nothing.
  if (!TakeKey(context, command, key)) return EmptyResult();
  // Shared by both log lines below; a key of type 1 with first id 5 reads "channel group 5".
  const std::string group = (key.type == 0 ? "server group " : "channel group ") + std::to_string(key.id1);
  context.Data<ServerLogs>().Add(key.sid, 4, "VirtualServer",
                                 "privilege key used by client '" + context.config.user + "' for " + group);
  context.log << "privilege key used on server " << key.sid << " for " << group << std::endl;
  Reply reply = Reply().Ok();
  const Invoker invoker = InvokerOf(context);
  Notify(context, reply, Registration::TokenUsed,
         "notifytokenused clid=" + std::to_string(invoker.clid) + " cldbid=" + std::to_string(invoker.cldbid) + " " +
             Field("cluid", invoker.uid) + " " + Field("token", key.token) + " " +
             Field("tokencustomset", key.customset) + " token1=" + std::to_string(key.id1) +
             " token2=" + std::to_string(key.id2));
  return reply;
}

// WhoAmI copes with a session that has neither login nor server, so it needs nothing. The key
// commands stamp or match the selected server id and therefore ask for one.
const CommandGroup kMiscellanyCommands({
    {"whoami", Needs::Nothing, WhoAmI},
    {"privilegekeyadd", Needs::Server, PrivilegeKeyAdd},
    {"privilegekeylist", Needs::Server, PrivilegeKeyList},
    {"privilegekeydelete", Needs::Server, PrivilegeKeyDelete},
    {"privilegekeyuse", Needs::Server, PrivilegeKeyUse},
});

}  // namespace
}  // namespace korvane::simulated
