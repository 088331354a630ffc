/*
 * Decides which events the query session hears and describes who caused them. Notify asks Hears,
 * which looks for the event's WordOf word among the session's registrations, and adds the line to
 * the reply only on a match. InvokerOf picks the acting client or the session itself, and Fields
 * writes that invoker as text for such a line.
 */
#include "simulated_server/commands/ServerEvents.h"

#include "simulated_server/commands/Population.h"

namespace korvane::simulated {
namespace {

const char* WordOf(Registration registration) {
  switch (registration) {
    case Registration::Server:
      return "server";
    case Registration::Channel:
      return "channel";
    case Registration::TextServer:
      return "textserver";
    case Registration::TextChannel:
      return "textchannel";
    case Registration::TextPrivate:
      return "textprivate";
    case Registration::TokenUsed:
      return "tokenused";
  }
  return "";
}

}  // namespace

bool Hears(const Session& session, Registration registration, int64_t cid) {
  if (session.notifyEvents.count(WordOf(registration)) == 0) return false;
  // Channel 0 stands for every channel: a session holding {0} hears an event of channel 7, one
  // holding {5} does not.
  return registration != Registration::Channel || session.notifyChannels.count(0) > 0 ||
         session.notifyChannels.count(cid) > 0;
}

std::string Invoker::Fields() const {
  return "invokerid=" + std::to_string(clid) + " " + Field("invokername", name) + " " + Field("invokeruid", uid);
}

Invoker InvokerOf(CommandContext& context) {
  const SimulatedClient* client =
      context.actingClid == 0 ? nullptr : SelectedPopulation(context).Client(context.actingClid);
  // An acting client that is not in the selected population falls back to the query session too.
  if (client == nullptr) {
    // The query session, as its text messages name it.
    return Invoker{static_cast<int64_t>(context.session.connection), 1, context.config.user, context.config.user};
  }
  return Invoker{client->clid, client->cldbid, client->nickname, client->uid};
}

void Notify(CommandContext& context, Reply& reply, Registration registration, const std::string& line, int64_t cid) {
  if (Hears(context.session, registration, cid)) reply.Line(line);
}

}  // namespace korvane::simulated
