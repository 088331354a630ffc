// Notification registrations: "servernotifyregister", "servernotifyunregister".
// The commands whose doings a registered session hears send their
// notifications themselves (see ServerEvents.h).
#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Population.h"

namespace korvane::simulated {
namespace {

bool KnownEvent(const std::string& event) {
  return event == "server" || event == "channel" || event == "textserver" || event == "textchannel" ||
         event == "textprivate" || event == "tokenused";
}

// "event=channel" names its channel in "id": 0 for every channel.
Reply Register(CommandContext& context, const QueryCommand& command) {
  const std::string event = command.Param("event").value_or("");
  if (!KnownEvent(event)) return InvalidParameter();
  if (event == "channel") {
    const std::optional<int64_t> cid = IntegerParam(command, "id");
    if (!cid) return InvalidParameter();
    if (*cid != 0 && SelectedPopulation(context).Channel(*cid) == nullptr) return InvalidChannelId();
    context.session.notifyChannels.insert(*cid);
  }
  context.session.notifyEvents.insert(event);
  return Reply().Ok();
}

Reply Unregister(CommandContext& context, const QueryCommand&) {
  context.session.notifyEvents.clear();
  context.session.notifyChannels.clear();
  return Reply().Ok();
}

const CommandGroup kNotifyCommands({
    {"servernotifyregister", Needs::Server, Register},
    {"servernotifyunregister", Needs::Server, Unregister},
});

}  // namespace
}  // namespace korvane::simulated
