// Clients: "clientlist", "clientinfo", "clientfind", "clientmove",
// "clientedit".
#include <algorithm>
#include <cctype>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Population.h"
#include "simulated_server/commands/ServerEvents.h"

namespace korvane::simulated {
namespace {

// Five identity fields go out for any client, and each switch word then appends its own block. The
// blocks follow the order of the tests below, not the order in which the switches were given, so
// the output stays the same for "-uid -away" and "-away -uid".
AnswerEntry ClientListEntry(const SimulatedClient& c, const std::set<std::string>& switches) {
  AnswerEntry entry;
  entry.Add("clid", c.clid).Add("cid", c.cid).Add("client_database_id", c.cldbid);
  entry.Add("client_nickname", c.nickname).Add("client_type", c.query);
  // Only the presence of a word in the set counts; a word that no test below asks for changes
  // nothing.
  auto with = [&](const char* word) { return switches.count(word) > 0; };
  if (with("uid")) entry.Add("client_unique_identifier", c.uid);
  if (with("away")) entry.Add("client_away", c.away).Add("client_away_message", c.awayMessage);
  // The two hardware flags are not stored but derived: a query client reports 0 and any other
  // client 1.
  if (with("voice")) {
    entry.Add("client_flag_talking", c.talking)
        .Add("client_input_muted", c.inputMuted)
        .Add("client_output_muted", c.outputMuted)
        .Add("client_input_hardware", !c.query)
        .Add("client_output_hardware", !c.query)
        .Add("client_talk_power", c.talkPower)
        .Add("client_is_talker", false)
        .Add("client_is_priority_speaker", c.prioritySpeaker)
        .Add("client_is_recording", c.recording)
        .Add("client_is_channel_commander", c.channelCommander);
  }
  if (with("times")) {
    entry.Add("client_idle_time", c.idleTime)
        .Add("client_created", c.created)
        .Add("client_lastconnected", c.lastConnected);
  }
  // The inherited channel id is the client's current channel, so it follows the client when
  // ClientMove changes cid.
  if (with("groups")) {
    entry.Add("client_servergroups", c.serverGroups)
        .Add("client_channel_group_id", c.channelGroup)
        .Add("client_channel_group_inherited_channel_id", c.cid);
  }
  if (with("info")) entry.Add("client_version", c.version).Add("client_platform", c.platform);
  if (with("icon")) entry.Add("client_icon_id", c.iconId);
  if (with("country")) entry.Add("client_country", c.country).Add("client_estimated_location", "");
  if (with("ip")) entry.Add("connection_client_ip", c.ip);
  if (with("badges")) entry.Add("client_badges", c.badges);
  return entry;
}

Reply ClientList(CommandContext& context, const QueryCommand& command) {
  std::vector<AnswerEntry> entries;
  for (const SimulatedClient& client : SelectedPopulation(context).clients) {
    entries.push_back(ClientListEntry(client, command.switches));
  }
  return ListAnswer(entries);
}

// Works on one client. A clid that yields no integer becomes -1, so it ends in the same error as
// an unknown id, provided no client carries the id -1.
Reply ClientInfo(CommandContext& context, const QueryCommand& command) {
  const SimulatedClient* c = SelectedPopulation(context).Client(IntegerParam(command, "clid").value_or(-1));
  if (c == nullptr) return InvalidClientId();
  AnswerEntry entry;
  // Values the population keeps are read from the client, and the rest are fixed so that tests see
  // the same answer each time. The connected time is derived: an idle time of 5000 gives 65000, so
  // it stays above the idle time.
  entry.Add("cid", c->cid)
      .Add("client_idle_time", c->idleTime)
      .Add("client_unique_identifier", c->uid)
      .Add("client_nickname", c->nickname)
      .Add("client_version", c->version)
      .Add("client_platform", c->platform)
      .Add("client_input_muted", c->inputMuted)
      .Add("client_output_muted", c->outputMuted)
      .Add("client_outputonly_muted", false)
      .Add("client_input_hardware", !c->query)
      .Add("client_output_hardware", !c->query)
      .Add("client_default_channel", "")
      .Add("client_meta_data", "")
      .Add("client_is_recording", c->recording)
      .Add("client_version_sign", "")
      .Add("client_security_hash", "")
      .Add("client_login_name", c->query ? c->uid : "")
      .Add("client_database_id", c->cldbid)
      .Add("client_channel_group_id", c->channelGroup)
      .Add("client_servergroups", c->serverGroups)
      .Add("client_created", c->created)
      .Add("client_lastconnected", c->lastConnected)
      .Add("client_totalconnections", c->totalConnections)
      .Add("client_away", c->away)
      .Add("client_away_message", c->awayMessage)
      .Add("client_type", c->query)
      .Add("client_flag_avatar", "")
      .Add("client_talk_power", c->talkPower)
      .Add("client_talk_request", false)
      .Add("client_talk_request_msg", "")
      .Add("client_description", c->description)
      .Add("client_is_talker", false)
      .Add("client_month_bytes_uploaded", int64_t{0})
      .Add("client_month_bytes_downloaded", int64_t{0})
      .Add("client_total_bytes_uploaded", int64_t{0})
      .Add("client_total_bytes_downloaded", int64_t{0})
      .Add("client_is_priority_speaker", c->prioritySpeaker)
      .Add("client_unread_messages", int64_t{0})
      .Add("client_nickname_phonetic", "")
      .Add("client_needed_serverquery_view_power", int64_t{75})
      .Add("client_default_token", "")
      .Add("client_icon_id", c->iconId)
      .Add("client_is_channel_commander", c->channelCommander)
      .Add("client_country", c->country)
      .Add("client_channel_group_inherited_channel_id", c->cid)
      .Add("client_badges", c->badges)
      .Add("client_myteamspeak_id", "")
      .Add("client_integrations", "")
      .Add("client_base64HashClientUID", c->query ? "" : "ahjmghlkfmfnecnljkmgnpkmdbmbdmmfkgkjfphp")
      .Add("connection_filetransfer_bandwidth_sent", int64_t{0})
      .Add("connection_filetransfer_bandwidth_received", int64_t{0})
      .Add("connection_packets_sent_total", int64_t{1234})
      .Add("connection_bytes_sent_total", int64_t{56789})
      .Add("connection_packets_received_total", int64_t{2345})
      .Add("connection_bytes_received_total", int64_t{67890})
      .Add("connection_bandwidth_sent_last_second_total", int64_t{81})
      .Add("connection_bandwidth_sent_last_minute_total", int64_t{92})
      .Add("connection_bandwidth_received_last_second_total", int64_t{83})
      .Add("connection_bandwidth_received_last_minute_total", int64_t{94})
      .Add("connection_connected_time", c->idleTime + 60000)
      .Add("connection_client_ip", c->ip);
  return EntryAnswer(entry);
}

// Takes its text by value, so the caller's nickname keeps its case. The lambda's unsigned char
// matters: std::tolower is undefined for negative values, which a plain char can hold for bytes
// above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Every client whose nickname holds the pattern, ignoring the case of ASCII letters.
Reply ClientFind(CommandContext& context, const QueryCommand& command) {
  // A missing pattern becomes the empty string, which std::string::find locates at position 0 of
  // any nickname, so every client matches.
  const std::string pattern = Lower(command.Param("pattern").value_or(""));
  std::vector<AnswerEntry> entries;
  for (const SimulatedClient& client : SelectedPopulation(context).clients) {
    // Both sides are lowered before the search: the pattern "AL" becomes "al" and is found inside
    // "Malory". The answer still carries the nickname as stored.
    if (Lower(client.nickname).find(pattern) == std::string::npos) continue;
    entries.push_back(AnswerEntry().Add("clid", client.clid).Add("client_nickname", client.nickname));
  }
  // No match is an error here, not an empty list.
  if (entries.empty()) return InvalidClientId();
  return ListAnswer(entries);
}

// Moves one or more clients to one channel in two passes: the first resolves every id, the second
// changes the clients. An error therefore leaves the population as it was.
Reply ClientMove(CommandContext& context, const QueryCommand& command) {
  Population& population = SelectedPopulation(context);
  const std::optional<int64_t> cid = IntegerParam(command, "cid");
  if (!cid || population.Channel(*cid) == nullptr) return InvalidChannelId();
  // Holds pointers into the population, so the assignment below changes the real clients. They
  // must not outlive a change to the client list, and nothing here adds or removes clients.
  std::vector<SimulatedClient*> moved;
  // A clid given twice is kept twice and shows up twice in the notification; the move itself is
  // unaffected.
  for (const std::string& clid : command.All("clid")) {
    SimulatedClient* client = population.Client(ToInteger(clid).value_or(-1));
    if (client == nullptr) return InvalidClientId();
    moved.push_back(client);
  }
  if (moved.empty()) return InvalidParameter();
  // Reached only when the channel and all ids are known. A client already in the channel is
  // handled and announced like the others.
  for (SimulatedClient* client : moved) client->cid = *cid;
  // One line for them all: the later entries share the first one's channel,
  // reason and invoker.
  Reply reply = Reply().Ok();
  // Concerns the session that sent the command, as only its reply is built here. The channel test
  // uses the target channel; the channels the clients came from are not asked about.
  if (Hears(context.session, Registration::Server) || Hears(context.session, Registration::Channel, *cid)) {
    std::string line = "notifyclientmoved ctid=" + std::to_string(*cid) + " reasonid=1 " + InvokerOf(context).Fields();
    // Moving clients 5 and 7 to channel 3 gives "ctid=3 reasonid=1", the invoker's fields and then
    // "clid=5|clid=7".
    for (size_t i = 0; i < moved.size(); ++i) line += (i == 0 ? " clid=" : "|clid=") + std::to_string(moved[i]->clid);
    reply.Line(line);
  }
  return reply;
}

// Only the description can be edited here.
Reply ClientEdit(CommandContext& context, const QueryCommand& command) {
  SimulatedClient* client = SelectedPopulation(context).Client(IntegerParam(command, "clid").value_or(-1));
  if (client == nullptr) return InvalidClientId();
  const std::optional<std::string> description = command.Param("client_description");
  // The test is for presence, not content, so an empty string held by the optional clears the
  // description.
  if (!description) return InvalidParameter();
  client->description = *description;
  return Reply().Ok();
}

// Every entry asks for Needs::Server, and the handlers go straight to SelectedPopulation without
// testing for a selected server themselves. A new handler that does the same needs the same
// requirement.
const CommandGroup kClientCommands({
    {"clientlist", Needs::Server, ClientList},
    {"clientinfo", Needs::Server, ClientInfo},
    {"clientfind", Needs::Server, ClientFind},
    {"clientmove", Needs::Server, ClientMove},
    {"clientedit", Needs::Server, ClientEdit},
});

}  // namespace
}  // namespace korvane::simulated
