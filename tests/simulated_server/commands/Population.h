// What lives on each virtual server of the simulated server: its channels,
// server and channel groups and the clients online, this query connection
// among them. The channel, group and client commands share it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {

struct SimulatedChannel {
  int64_t cid = 0;
  int64_t pid = 0;  // 0: at the top
  int64_t order = 0;
  std::string name, topic, description, password, phonetic;
  bool isDefault = false;
  bool permanent = true;
  bool semiPermanent = false;
  int64_t codec = 4;  // Opus Voice
  int64_t codecQuality = 6;
  int64_t neededTalkPower = 0;
  int64_t maxClients = -1;  // -1: unlimited
  int64_t maxFamilyClients = -1;
  int64_t iconId = 0;
  int64_t secondsEmpty = -1;  // -1: somebody is in it
  int64_t neededSubscribePower = 0;
};

struct SimulatedGroup {
  int64_t id = 0;
  std::string name;
  int64_t type = 1;  // 0 template, 1 regular, 2 query
  int64_t iconId = 0;
  bool saveDb = true;
  int64_t sortId = 0;
  int64_t nameMode = 0;
  int64_t modifyPower = 75;
  int64_t memberAddPower = 0;
  int64_t memberRemovePower = 0;
};

struct SimulatedClient {
  int64_t clid = 0;
  int64_t cldbid = 0;
  int64_t cid = 0;
  std::string nickname, uid, version, platform, country, ip, description;
  bool query = false;
  bool away = false;
  std::string awayMessage;
  bool talking = false, inputMuted = false, outputMuted = false, recording = false, channelCommander = false;
  bool prioritySpeaker = false;
  int64_t talkPower = 0;
  std::vector<int64_t> serverGroups;
  int64_t channelGroup = 8;
  std::string badges;    // "overwolf=1:badges=<ids>" as a client reports them
  int64_t idleTime = 0;  // milliseconds
  int64_t created = 0;   // seconds since the epoch
  int64_t lastConnected = 0;
  int64_t totalConnections = 1;
  int64_t iconId = 0;
};

// The population of one virtual server, as it is when the server starts.
struct Population {
  Population();

  std::vector<SimulatedChannel> channels;
  std::vector<SimulatedGroup> serverGroups;
  std::vector<SimulatedGroup> channelGroups;
  std::vector<SimulatedClient> clients;
  int64_t nextCid = 0;
  // Numbers of the next client that connects: never one that was used before.
  int64_t nextClid = 0;
  int64_t nextCldbid = 0;

  SimulatedChannel* Channel(int64_t cid);
  SimulatedClient* Client(int64_t clid);
  SimulatedClient* ClientByDatabaseId(int64_t cldbid);
  SimulatedGroup* ServerGroup(int64_t sgid);
};

// Every virtual server has its own population, made on first use.
struct Populations {
  std::map<int64_t, Population> byServer;
};

// The population of the virtual server the session has selected.
Population& SelectedPopulation(CommandContext& context);

// One answer entry: "key=value" fields joined by blanks, values escaped, a
// key alone for an empty text (as a server sends them).
class AnswerEntry {
 public:
  AnswerEntry& Add(const std::string& key, const std::string& text);
  AnswerEntry& Add(const std::string& key, const char* text) { return Add(key, std::string(text)); }
  AnswerEntry& Add(const std::string& key, int64_t number);
  AnswerEntry& Add(const std::string& key, bool flag) { return Add(key, int64_t{flag ? 1 : 0}); }
  // A list of ids joined by ",".
  AnswerEntry& Add(const std::string& key, const std::vector<int64_t>& ids);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Entries joined by "|" into the data line of a list answer.
Reply ListAnswer(const std::vector<AnswerEntry>& entries);
Reply EntryAnswer(const AnswerEntry& entry);

// An integer parameter; nothing when it is absent or no number.
std::optional<int64_t> IntegerParam(const QueryCommand& command, const std::string& key);

// The error lines of these commands.
Reply InvalidClientId();   // 512
Reply InvalidChannelId();  // 768
Reply ChannelNameInUse();  // 771
Reply ChannelNotEmpty();   // 772
Reply InvalidGroupId();    // 2560
Reply DuplicateEntry();    // 2561

}  // namespace korvane::simulated
