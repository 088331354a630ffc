// The session: "login", "logout", "use", "version".
#include <ostream>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {
namespace {

Reply Login(CommandContext& context, const QueryCommand& command) {
  const std::string user = command.Param("client_login_name").value_or("");
  context.session.loggedIn =
      user == context.config.user && command.Param("client_login_password") == context.config.password;
  context.log << "login as \"" << user << "\" " << (context.session.loggedIn ? "accepted" : "refused") << std::endl;
  return context.session.loggedIn ? Reply().Ok() : InvalidLogin();
}

Reply Logout(CommandContext& context, const QueryCommand&) {
  context.session.loggedIn = false;
  context.session.selected = 0;
  return Reply().Ok();
}

Reply Use(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> sid = ToInteger(command.Param("sid").value_or(""));
  if (!sid || context.config.servers.count(*sid) == 0) return InvalidServerId();
  context.session.selected = *sid;
  return Reply().Ok();
}

Reply Version(CommandContext&, const QueryCommand&) {
  return Reply().Line("version=3.13.7 build=1655727713 platform=Linux").Ok();
}

const CommandGroup kSessionCommands({
    {"version", Needs::Nothing, Version},
    {"login", Needs::Nothing, Login},
    {"logout", Needs::Login, Logout},
    {"use", Needs::Login, Use},
});

}  // namespace
}  // namespace korvane::simulated
