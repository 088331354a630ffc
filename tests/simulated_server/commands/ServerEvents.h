// The notifications of the simulated server: who caused an event, and
// whether the session hears it. A session hears what it registered for
// ("servernotifyregister"), its own doings included, as a real server's
// query clients do.
#pragma once

#include <cstdint>
#include <string>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {

// Who carried a command out: the query session itself, or the client a
// "testas" line names.
struct Invoker {
  int64_t clid = 0;
  int64_t cldbid = 0;
  std::string name;
  std::string uid;

  // "invokerid=.. invokername=.. invokeruid=.."
  std::string Fields() const;
};

// The invoker of the line being answered ("testas" has checked that the
// client it names is online on the selected server).
Invoker InvokerOf(CommandContext& context);

// The registrations of servernotifyregister's "event".
enum class Registration { Server, Channel, TextServer, TextChannel, TextPrivate, TokenUsed };

// Whether the session is registered for the event; a channel event is
// heard by a registration for its channel cid or for every channel.
bool Hears(const Session& session, Registration registration, int64_t cid = 0);

// Adds the line ("notify<event> key=value ...") to reply when the session
// hears the event.
void Notify(CommandContext& context, Reply& reply, Registration registration, const std::string& line,
            int64_t cid = 0);

}  // namespace korvane::simulated
