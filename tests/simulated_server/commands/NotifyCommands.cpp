// Notification registrations: "servernotifyregister", "servernotifyunregister".
// The text message commands send a notification to a session registered
// for their kind of message (see ServerInfoCommands.cpp).
#include "simulated_server/CommandTable.h"

namespace korvane::simulated {
namespace {

bool KnownEvent(const std::string& event) {
  return event == "server" || event == "channel" || event == "textserver" || event == "textchannel" ||
         event == "textprivate" || event == "tokenused";
}

Reply Register(CommandContext& context, const QueryCommand& command) {
  const std::string event = command.Param("event").value_or("");
  if (!KnownEvent(event)) return InvalidParameter();
  context.session.notifyEvents.insert(event);
  return Reply().Ok();
}

Reply Unregister(CommandContext& context, const QueryCommand&) {
  context.session.notifyEvents.clear();
  return Reply().Ok();
}

const CommandGroup kNotifyCommands({
    {"servernotifyregister", Needs::Server, Register},
    {"servernotifyunregister", Needs::Server, Unregister},
});

}  // namespace
}  // namespace korvane::simulated
