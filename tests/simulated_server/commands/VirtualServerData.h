// What the simulated server knows about its virtual servers besides their
// bans: the properties "serverinfo" shows and "serveredit" changes, and the
// log files of the instance and of each server. Shared by all connections.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvane::simulated {

// The voice port of a virtual server: 9987 for the first, as usual.
inline int64_t VoicePortOf(int64_t sid) { return 9986 + sid; }

// Text of the given length in the alphabet of identifiers and keys,
// scrambled from seed: the same seed gives the same text.
inline std::string ScrambledText(uint64_t seed, size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    state ^= state >> 29;
    state *= 0xBF58476D1CE4E5B9ull;
    text += kAlphabet[(state >> 58) & 63];
  }
  return text;
}

// A server's unique identifier: 27 characters and "=", fixed per server.
inline std::string ServerUniqueIdOf(int64_t sid) { return ScrambledText(static_cast<uint64_t>(sid), 27) + "="; }

// The properties of one virtual server as (key, value) in the order
// "serverinfo" sends them; values unescaped.
using ServerProperties = std::vector<std::pair<std::string, std::string>>;

struct VirtualServers {
  const int64_t started = static_cast<int64_t>(std::time(nullptr));
  std::map<int64_t, ServerProperties> properties;  // by server id, made on first use
};

// One line of a log file.
struct LogEntry {
  int64_t timestamp = 0;  // seconds since the epoch
  int level = 4;          // 1 error, 2 warning, 3 debug, 4 info
  std::string channel;    // "VirtualServer", "Query", ...
  int64_t sid = 0;        // 0 for the instance
  std::string msg;
};

class ServerLogs {
 public:
  // The log of a server (0: the instance), begun with its start-up lines.
  std::vector<LogEntry>& Of(int64_t sid) {
    auto [log, added] = bySid_.try_emplace(sid);
    if (added) {
      if (sid == 0) {
        log->second.push_back({started_, 4, "ServerMain", 0, "TeamSpeak 3 Server 3.13.7 (simulated)"});
        log->second.push_back({started_, 4, "ServerMain", 0, "query interface listening on 127.0.0.1"});
      } else {
        const std::string port = std::to_string(VoicePortOf(sid));
        log->second.push_back({started_, 4, "VirtualServer", sid, "listening on 0.0.0.0:" + port + ", [::]:" + port});
        log->second.push_back({started_, 4, "VirtualServerBase", sid, "Virtual Server Started"});
      }
    }
    return log->second;
  }

  void Add(int64_t sid, int level, std::string channel, std::string msg) {
    Of(sid).push_back({static_cast<int64_t>(std::time(nullptr)), level, std::move(channel), sid, std::move(msg)});
  }

 private:
  const int64_t started_ = static_cast<int64_t>(std::time(nullptr));
  std::map<int64_t, std::vector<LogEntry>> bySid_;
};

}  // namespace korvane::simulated
