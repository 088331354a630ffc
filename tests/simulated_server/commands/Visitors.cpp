/*
 * Makes simulated voice clients come and go on a virtual server, by test command or on a schedule.
 * VisitorsTick runs the schedule: it brings one visitor at a time after a pause and sends it away
 * after a longer stay, while VisitorHeard lets it answer a first message and leave on the second.
 * Both ways use Enter and Leave, which change the population and add the notification to the
 * reply. The schedule belongs to one session at a time, so VisitorsTick and VisitorHeard fetch it
 * through ScheduleOf, which clears what an earlier session left.
 */
#include "simulated_server/commands/Visitors.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "simulated_server/commands/Population.h"
#include "simulated_server/commands/ServerEvents.h"

namespace korvane::simulated {
namespace {

using Clock = std::chrono::steady_clock;

// How long a visitor stays, as a multiple of the configured pause: with a pause of 2 seconds it
// leaves after 60.
constexpr int kVisitorStayInPauses = 30;

// The visitors of the current session.
struct VisitorSchedule {
  size_t connection = 0;                    // the session they come to
  std::optional<Clock::time_point> waiting;  // since when the next one is due (while registered)
  int64_t sid = 0;                          // the visitor online: its server and client id (0: none)
  int64_t clid = 0;
  Clock::time_point entered;
  int messages = 0;  // private messages it got from the session
  // How many visitors this session has had; it numbers their nicknames, starting with "Visitor 1".
  int64_t made = 0;
};

// "notifycliententerview" with what a voice client shows of itself.
std::string EnterLine(const SimulatedClient& c) {
  // Fields the simulated client does not model get fixed values, so the line still has the full
  // set of keys.
  AnswerEntry entry;
  entry.Add("cfid", int64_t{0})
      .Add("ctid", c.cid)
      .Add("reasonid", int64_t{0})
      .Add("clid", c.clid)
      .Add("client_unique_identifier", c.uid)
      .Add("client_nickname", c.nickname)
      .Add("client_input_muted", c.inputMuted)
      .Add("client_output_muted", c.outputMuted)
      .Add("client_outputonly_muted", false)
      .Add("client_input_hardware", true)
      .Add("client_output_hardware", true)
      .Add("client_meta_data", "")
      .Add("client_is_recording", c.recording)
      .Add("client_database_id", c.cldbid)
      .Add("client_channel_group_id", c.channelGroup)
      .Add("client_servergroups", c.serverGroups)
      .Add("client_away", c.away)
      .Add("client_away_message", c.awayMessage)
      .Add("client_type", c.query)
      .Add("client_flag_avatar", "")
      .Add("client_talk_power", c.talkPower)
      .Add("client_talk_request", false)
      .Add("client_talk_request_msg", "")
      .Add("client_description", c.description)
      .Add("client_is_talker", false)
      .Add("client_is_priority_speaker", c.prioritySpeaker)
      .Add("client_unread_messages", int64_t{0})
      .Add("client_nickname_phonetic", "")
      .Add("client_needed_serverquery_view_power", int64_t{75})
      .Add("client_icon_id", c.iconId)
      .Add("client_is_channel_commander", c.channelCommander)
      .Add("client_country", c.country)
      .Add("client_channel_group_inherited_channel_id", c.cid)
      .Add("client_badges", c.badges)
      .Add("client_myteamspeak_id", "")
      .Add("client_integrations", "");
  return "notifycliententerview " + entry.Text();
}

// A new voice client in the default channel of the selected server.
SimulatedClient NewClient(Population& population, const std::string& nickname) {
  // Takes fresh ids from the population's counters but does not add the client; that is left to
  // Enter, so the caller can still change it.
  SimulatedClient client;
  client.clid = population.nextClid++;
  client.cldbid = population.nextCldbid++;
  const auto lobby = std::find_if(population.channels.begin(), population.channels.end(),
                                  [](const SimulatedChannel& c) { return c.isDefault; });
  // Without a default channel the client is placed in channel 0.
  client.cid = lobby == population.channels.end() ? 0 : lobby->cid;
  client.nickname = nickname;
  client.uid = "voice" + std::to_string(client.cldbid) + "UID=";
  client.version = "3.6.1 [Build: 1690193193]";
  client.platform = "Linux";
  client.country = "DE";
  // The last part stays between 1 and 250: client 249 gets 250, and client 250 starts again at 1.
  client.ip = "192.0.2." + std::to_string(client.clid % 250 + 1);
  client.serverGroups = {8};
  return client;
}

// Stores a copy of the client in the selected server, so later changes to the caller's object have
// no effect.
int64_t Enter(CommandContext& context, Reply& reply, const SimulatedClient& client) {
  SelectedPopulation(context).clients.push_back(client);
  Notify(context, reply, Registration::Server, EnterLine(client));
  context.log << "client " << client.clid << " entered server " << context.session.selected << std::endl;
  return client.clid;
}

// Client clid leaves server sid; the session hears it when it is on that server.
bool Leave(CommandContext& context, Reply& reply, int64_t sid, int64_t clid, const std::string& reasonmsg) {
  Population& population = context.Data<Populations>().byServer[sid];
  const SimulatedClient* client = population.Client(clid);
  if (client == nullptr) return false;
  // Read before the erase below, which invalidates the client pointer.
  const int64_t cfid = client->cid;
  std::erase_if(population.clients, [&](const SimulatedClient& c) { return c.clid == clid; });
  if (sid == context.session.selected) {
    Notify(context, reply, Registration::Server,
           "notifyclientleftview cfid=" + std::to_string(cfid) + " ctid=0 reasonid=8 " + Field("reasonmsg", reasonmsg) +
               " clid=" + std::to_string(clid));
  }
  VisitorSchedule& schedule = context.Data<VisitorSchedule>();
  // Applies to any way of leaving, so a scheduled visitor sent off with "testclientleave" also
  // makes room for the next one.
  if (schedule.sid == sid && schedule.clid == clid) {
    schedule.clid = 0;
    schedule.waiting = Clock::now();  // the next one comes a pause later
  }
  context.log << "client " << clid << " left server " << sid << std::endl;
  return true;
}

// The schedule of this session: a new session starts it afresh, and a
// visitor of the one before leaves without a word.
VisitorSchedule& ScheduleOf(CommandContext& context) {
  VisitorSchedule& schedule = context.Data<VisitorSchedule>();
  if (schedule.connection != context.session.connection) {
    if (schedule.clid != 0) {
      // Otherwise the old visitor would stay online for good, as the fresh schedule no longer
      // knows its id.
      std::erase_if(context.Data<Populations>().byServer[schedule.sid].clients,
                    [&](const SimulatedClient& c) { return c.clid == schedule.clid; });
    }
    // Also resets the numbering and the waiting time; the connection must be set again so that the
    // next call does not start over.
    schedule = VisitorSchedule{};
    schedule.connection = context.session.connection;
  }
  return schedule;
}

Reply TestClientEnter(CommandContext& context, const QueryCommand& command) {
  const std::string nickname = command.Param("client_nickname").value_or("");
  if (nickname.empty()) return InvalidParameter();
  SimulatedClient client = NewClient(SelectedPopulation(context), nickname);
  // The answer is prepared first, and Enter then adds the notification to the same reply.
  Reply reply = EntryAnswer(AnswerEntry().Add("clid", client.clid));
  Enter(context, reply, client);
  return reply;
}

Reply TestClientLeave(CommandContext& context, const QueryCommand& command) {
  Reply reply = Reply().Ok();
  // A missing or unreadable id becomes -1, which no client made here has, so it ends as an invalid
  // client id.
  const int64_t clid = IntegerParam(command, "clid").value_or(-1);
  if (!Leave(context, reply, context.session.selected, clid, command.Param("reasonmsg").value_or(""))) {
    return InvalidClientId();
  }
  return reply;
}

const CommandGroup kVisitorCommands({
    {"testcliententer", Needs::Server, TestClientEnter},
    {"testclientleave", Needs::Server, TestClientLeave},
});

}  // namespace

Reply VisitorsTick(CommandContext& context, Clock::time_point now) {
  Reply reply;
  VisitorSchedule& schedule = ScheduleOf(context);
  const auto pause = context.config.visitorPause;
  // No visitor comes while the pause is zero or negative, no server is selected or server events
  // are not registered. One already online stays for now.
  if (pause.count() <= 0 || context.session.selected == 0 || context.session.notifyEvents.count("server") == 0) {
    // The full pause starts again once the conditions are met.
    schedule.waiting.reset();
    return reply;
  }
  if (!schedule.waiting) schedule.waiting = now;
  // The first tick after registering only starts the wait. With a pause of 2 seconds the visitor
  // enters on the first tick at least 2 seconds later.
  if (schedule.clid == 0 && now - *schedule.waiting >= pause) {
    Population& population = SelectedPopulation(context);
    SimulatedClient visitor = NewClient(population, "Visitor " + std::to_string(++schedule.made));
    visitor.description = "just visiting";
    schedule.sid = context.session.selected;
    // The server and client id are kept together, because the session may select another server
    // during the visit.
    schedule.clid = Enter(context, reply, visitor);
    schedule.entered = now;
    schedule.messages = 0;
  } else if (schedule.clid != 0 && now - schedule.entered >= kVisitorStayInPauses * pause) {
    Leave(context, reply, schedule.sid, schedule.clid, "time to go");
  }
  return reply;
}

void VisitorHeard(CommandContext& context, Reply& reply, int64_t clid) {
  VisitorSchedule& schedule = ScheduleOf(context);
  // Only the scheduled visitor reacts, and only on the server where it is; clients from
  // "testcliententer" stay silent.
  if (schedule.clid == 0 || schedule.clid != clid || schedule.sid != context.session.selected) return;
  if (++schedule.messages == 1) {
    const SimulatedClient* visitor = SelectedPopulation(context).Client(clid);
    const Invoker from{visitor->clid, visitor->cldbid, visitor->nickname, visitor->uid};
    // The answer comes from the visitor, with the session's connection number as the target.
    Notify(context, reply, Registration::TextPrivate,
           "notifytextmessage targetmode=1 " + Field("msg", "hi | thanks") +
               " target=" + std::to_string(context.session.connection) + " " + from.Fields());
  } else {
    // Leave also clears the visitor from the schedule, so the next one is due a pause later.
    Leave(context, reply, schedule.sid, clid, "see you");
  }
}

}  // namespace korvane::simulated
