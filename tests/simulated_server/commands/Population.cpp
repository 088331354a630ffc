/*
 * Builds the fixed starting population of a virtual server, finds items in it by id and formats
 * answers from its data. Commands reach it through SelectedPopulation, which creates a server's
 * population on first access and returns the same one afterwards, so changes made by one command
 * are seen by the next. The lookups return pointers into that shared state, or null when the id is
 * unknown. For output, fields are gathered in an AnswerEntry, and ListAnswer or EntryAnswer turns
 * finished entries into a reply.
 */
#include "simulated_server/commands/Population.h"

#include <algorithm>

namespace korvane::simulated {
namespace {

// The pointer to member picks the field to compare, so one linear search serves channels, groups
// and clients, the latter by either of their ids. The first match wins.
template <class Item, class Key>
Item* FindBy(std::vector<Item>& items, Key Item::*key, int64_t value) {
  const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.*key == value; });
  // The result points into the vector itself, so callers can edit the item in place. Adding or
  // erasing items can invalidate it; look it up again afterwards.
  return found == items.end() ? nullptr : &*found;
}

}  // namespace

// The ids here refer to each other: a channel's parent, a client's channel and a client's groups
// must name entries that exist in this constructor. Change them together.
Population::Population() {
  SimulatedChannel lobby;
  lobby.cid = 1;
  lobby.name = "Default Channel";
  // A bare "|" separates list entries, so this text comes through a list answer intact only when
  // it is escaped.
  lobby.topic = "Welcome|/info";
  lobby.description = "[b]Rules[/b]\nbe nice";
  lobby.isDefault = true;
  SimulatedChannel afk;
  afk.cid = 2;
  afk.order = 1;
  afk.name = "Lobby | AFK";
  afk.phonetic = "lobby";
  afk.codecQuality = 10;
  afk.neededTalkPower = 25;
  afk.maxClients = 10;
  SimulatedChannel team;
  team.cid = 3;
  team.pid = 2;
  team.name = "Team Room";
  team.password = "secret";
  team.semiPermanent = true;
  // Channels are permanent by default, so a semi-permanent one has to clear that flag or it would
  // carry both.
  team.permanent = false;
  // None of the clients below starts in this channel, so the default of -1, which means occupied,
  // would be wrong. 7200 seconds is two hours.
  team.secondsEmpty = 7200;
  team.iconId = 3001;
  channels = {lobby, afk, team};
  nextCid = 4;

  // Values follow the member order of SimulatedGroup. For group 6 that is type 1, icon 300, saved,
  // sort id 0, name mode 0, then three powers of 75. Reordering the struct's integer members would
  // shift values without a compile error.
  serverGroups = {
      {1, "Guest Server Query", 2, 0, false, 0, 0, 100, 0, 0},
      {2, "Admin Server Query", 2, 500, false, 0, 0, 100, 100, 100},
      {6, "Server Admin", 1, 300, true, 0, 0, 75, 75, 75},
      {7, "Normal", 1, 0, true, 10, 0, 75, 0, 0},
      {8, "Guest", 1, 0, false, 20, 2, 50, 0, 0},
  };
  // Channel groups are numbered apart from server groups: 6 and 8 occur in both lists with
  // different meanings.
  channelGroups = {
      {5, "Channel Admin", 1, 100, true, 0, 0, 75, 50, 50},
      {6, "Operator", 1, 200, true, 0, 0, 75, 25, 25},
      {8, "Guest", 1, 0, false, 0, 0, 25, 0, 0},
  };

  SimulatedClient self;  // this query connection
  self.clid = 1;
  self.cldbid = 1;
  self.cid = 1;
  self.nickname = "serveradmin from 127.0.0.1:51234";
  self.uid = "serveradmin";
  self.version = "ServerQuery";
  self.platform = "ServerQuery";
  self.ip = "127.0.0.1";
  self.query = true;
  self.serverGroups = {2};
  SimulatedClient zoe;
  zoe.clid = 5;
  zoe.cldbid = 3;
  zoe.cid = 2;
  zoe.nickname = "Zoë 🎧";  // four bytes in UTF-8 for the headphones
  zoe.uid = "zoeUID+/=";
  zoe.version = "3.6.1 [Build: 1690193193]";
  zoe.platform = "Windows";
  zoe.country = "DE";
  zoe.ip = "192.0.2.5";
  zoe.description = "Team lead";
  zoe.away = true;
  zoe.awayMessage = "back in 5|10";
  zoe.talking = true;
  zoe.outputMuted = true;
  zoe.channelCommander = true;
  zoe.prioritySpeaker = true;
  zoe.talkPower = 75;
  zoe.serverGroups = {6, 8};
  zoe.channelGroup = 5;
  zoe.badges = "overwolf=1:badges=c2368518-3728-4260-bcd1-8b85e9f8984c";
  zoe.idleTime = 52311;
  zoe.created = 1600000000;
  zoe.lastConnected = 1700000000;
  zoe.totalConnections = 42;
  zoe.iconId = 2500001;
  SimulatedClient bob;
  bob.clid = 7;
  bob.cldbid = 9;
  bob.cid = 2;
  bob.nickname = "Bob";
  bob.uid = "bobUID=";
  bob.version = "3.5.6 [Build: 1606312422]";
  bob.platform = "Linux";
  bob.country = "US";
  bob.ip = "2001:db8::7";
  bob.inputMuted = true;
  bob.recording = true;
  bob.talkPower = 2;
  bob.serverGroups = {8};
  bob.badges = "overwolf=0:badges=";
  bob.idleTime = 100;
  bob.created = 1500000000;
  bob.lastConnected = 1690000000;
  clients = {self, zoe, bob};
  // Both counters start one past the highest number in use: clid 7 gives 8, cldbid 9 gives 10.
  nextClid = 8;
  nextCldbid = 10;
}

SimulatedChannel* Population::Channel(int64_t cid) { return FindBy(channels, &SimulatedChannel::cid, cid); }
SimulatedClient* Population::Client(int64_t clid) { return FindBy(clients, &SimulatedClient::clid, clid); }
SimulatedClient* Population::ClientByDatabaseId(int64_t cldbid) {
  return FindBy(clients, &SimulatedClient::cldbid, cldbid);
}
SimulatedGroup* Population::ServerGroup(int64_t sgid) { return FindBy(serverGroups, &SimulatedGroup::id, sgid); }

// The map's operator[] builds the population when the id is new. References stay valid while other
// servers are added, since map nodes don't move.
Population& SelectedPopulation(CommandContext& context) {
  return context.Data<Populations>().byServer[context.session.selected];
}

AnswerEntry& AnswerEntry::Add(const std::string& key, const std::string& text) {
  if (!text_.empty()) text_ += ' ';
  text_ += Field(key, text);
  return *this;
}

AnswerEntry& AnswerEntry::Add(const std::string& key, int64_t number) { return Add(key, std::to_string(number)); }

// The ids 6 and 8 become "6,8"; an empty list adds the key with an empty text.
AnswerEntry& AnswerEntry::Add(const std::string& key, const std::vector<int64_t>& ids) {
  std::string joined;
  for (int64_t id : ids) joined += (joined.empty() ? "" : ",") + std::to_string(id);
  return Add(key, joined);
}

Reply ListAnswer(const std::vector<AnswerEntry>& entries) {
  std::string line;
  for (const AnswerEntry& entry : entries) line += (line.empty() ? "" : "|") + entry.Text();
  return Reply().Line(line).Ok();
}

Reply EntryAnswer(const AnswerEntry& entry) { return Reply().Line(entry.Text()).Ok(); }

// Absent and malformed values look the same to the caller. A command that answers them with
// different errors must read the parameter and convert it itself, as PrivilegeKeyAdd does.
std::optional<int64_t> IntegerParam(const QueryCommand& command, const std::string& key) {
  const std::optional<std::string> text = command.Param(key);
  return text ? ToInteger(*text) : std::nullopt;
}

Reply InvalidClientId() { return ErrorReply(512, "invalid clientID"); }
Reply InvalidChannelId() { return ErrorReply(768, "invalid channelID"); }
Reply ChannelNameInUse() { return ErrorReply(771, "channel name is already in use"); }
Reply ChannelNotEmpty() { return ErrorReply(772, "channel not empty"); }
Reply InvalidGroupId() { return ErrorReply(2560, "invalid groupID"); }
Reply DuplicateEntry() { return ErrorReply(2561, "duplicate entry"); }

}  // namespace korvane::simulated
