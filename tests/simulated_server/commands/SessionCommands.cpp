// The session: "login", "logout", "use", "serverlist", "version".
#include <ostream>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {
namespace {

// Sets all login fields from the result, so a refused login also ends an earlier accepted one. The
// selected server is left as it is.
Reply Login(CommandContext& context, const QueryCommand& command) {
  const std::string user = command.Param("client_login_name").value_or("");
  const int64_t databaseId =
      LoginDatabaseId(context.config, user, command.Param("client_login_password").value_or(""));
  // A database id of 0 means that the name and password were not accepted.
  context.session.loggedIn = databaseId != 0;
  context.session.user = context.session.loggedIn ? user : "";
  context.session.databaseId = databaseId;
  context.log << "login as \"" << user << "\" " << (context.session.loggedIn ? "accepted" : "refused") << std::endl;
  return context.session.loggedIn ? Reply().Ok() : InvalidLogin();
}

// Unlike a refused login this also drops the selected server, so a later login has to choose one
// again with "use".
Reply Logout(CommandContext& context, const QueryCommand&) {
  context.session.loggedIn = false;
  context.session.user.clear();
  context.session.databaseId = 0;
  context.session.selected = 0;
  return Reply().Ok();
}

// Checks before it changes anything: after an error the server selected before stays selected. An
// unknown id is reported first, and only a known one can be refused for lack of permission.
Reply Use(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> sid = ToInteger(command.Param("sid").value_or(""));
  if (!sid || context.config.servers.count(*sid) == 0) return InvalidServerId();
  if (context.config.refusedServers.count(*sid) > 0) return ErrorReply(2568, "insufficient client permissions");
  context.session.selected = *sid;
  return Reply().Ok();
}

// Every virtual server, online, with the voice port 9986 + its id.
Reply ServerList(CommandContext& context, const QueryCommand&) {
  std::string line;
  for (const int64_t sid : context.config.servers) {
    // The separator goes between servers only: servers 1 and 2 get the ports 9987 and 9988 with a
    // single "|" between them.
    if (!line.empty()) line += '|';
    line += "virtualserver_id=" + std::to_string(sid) + " virtualserver_port=" + std::to_string(9986 + sid) +
            " virtualserver_status=online";
  }
  return Reply().Line(line).Ok();
}

// A fixed answer that matches the version in the server properties.
Reply Version(CommandContext&, const QueryCommand&) {
  return Reply().Line("version=3.13.7 build=1655727713 platform=Linux").Ok();
}

const CommandGroup kSessionCommands({
    {"version", Needs::Nothing, Version},
    {"login", Needs::Nothing, Login},
    {"logout", Needs::Login, Logout},
    {"use", Needs::Login, Use},
    {"serverlist", Needs::Login, ServerList},
});

}  // namespace
}  // namespace korvane::simulated
