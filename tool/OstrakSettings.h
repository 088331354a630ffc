// The settings of ostrak, section "Settings" of "ostrak.ini".
//
// Load() reads and checks the whole file once, before anything is sent;
// every setting but Duration and Reason keeps the value it read. Duration
// and Reason are looked up again before every ban, so an edit applies to
// the bans sent after it; such a change is noted on the notice stream, and
// an edit that cannot be used (a value that does not convert, a file that
// cannot be read, or one that has lost its [Settings] section) is noted
// once and leaves the values that were in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "korvane/KorvaneTS3Ssh.h"
#include "tool/IniFile.h"
#include "tool/ServerChoice.h"
#include "tool/SettingRules.h"

namespace korvane::tool {

// How ostrak reaches the query interface.
enum class QueryProtocol {
  Raw,  // the plain query port: the login, password included, crosses the network in clear
  Ssh,  // SSH: the SSH login is the query login
};

class OstrakSettings {
 public:
  // mustExist: the file was named by the user; the default file may be
  // missing (every setting then has its default), but not unreadable.
  OstrakSettings(std::string path, bool mustExist, std::ostream& notices = std::cerr);

  // What Load() found wrong, each "<file> line N: <what>". Errors stop the
  // run; a warning names a line that is ignored or a value that was changed
  // to one that can be used.
  struct Problems {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };
  // Each call reads the file anew and starts from the defaults.
  Problems Load();
  // Load() found no file where a missing one is allowed.
  bool Missing() const { return missing_; }
  const std::string& Path() const { return ini_.Path(); }

  QueryProtocol Protocol() const;
  std::string Host() const { return Value("Host").text; }
  // Only the low 16 bits of the configured number count. Defaults to the
  // protocol's port: 10011, or 10022 over SSH.
  uint16_t Port() const { return static_cast<uint16_t>(Value("Port").number); }
  std::string User() const { return Value("User").text; }
  // OSTRAK_PASS from the environment when it is set, else "Pass".
  std::string Pass() const;
  // Over SSH: User and Pass, the private key file "KeyFile", the known-hosts
  // file "KnownHosts" (empty: ~/.ssh/known_hosts) and "HostKey", the
  // fingerprint of a host key accepted although the file does not list it.
  TSshOptions Ssh() const;
  // The virtual servers to work on: Server, one id, ids separated by
  // commas, or "all".
  ServerChoice Servers() const { return *ParseServerChoice(Value("Server").text); }
  // How many virtual servers are worked on at once, each on a connection
  // of its own.
  size_t Parallel() const { return static_cast<size_t>(Value("Parallel").number); }
  // Duration and Reason, from the same state of the file.
  struct Ban {
    int64_t duration;
    std::string reason;
    bool operator==(const Ban&) const = default;
  };
  // As the file says now. Valid until the next call.
  const Ban& BanSettings() const;
  // How many bans may be on their way at once: 1 (the default) waits for
  // each answer before the next ban is sent; at most 1000.
  size_t Pipeline() const { return static_cast<size_t>(Value("Pipeline").number); }
  // The list holds the server's address patterns rather than addresses.
  bool Patterns() const { return Value("Patterns").number != 0; }

  // The server's flood limit: FloodRetry (on unless 0) sends a command the
  // server refused as flooding again after the wait it names, up to
  // kFloodRetries times; FloodCommands within FloodSeconds paces the
  // commands (FloodCommands=0, the default, paces nothing).
  struct Flood {
    bool retry;
    int32_t commands;
    int32_t seconds;
  };
  Flood FloodSettings() const;

  // The value of any key of the table (tool/SettingRules.h), as Load() left it.
  const SettingValue& Value(std::string_view key) const;

  // A run that leaves every entry banned once, whatever breaks:
  // SkipBanned (on unless 0) skips the entries the server already holds as
  // address bans; Reconnect is how many attempts in a row are made to
  // connect again after a lost connection (0: a lost connection ends the
  // run); ReconnectPause is the first pause before an attempt, in
  // milliseconds, each further one twice as long up to the longest pause (ReconnectPause's highest value).
  bool SkipBanned() const;
  int32_t Reconnect() const;
  int32_t ReconnectPause() const;
  static constexpr int32_t kLongestReconnectPause = 60000;

  static constexpr int32_t kFloodRetries = 10;

 private:
  // Duration and Reason of the reading, or why they cannot be used.
  void SetDefaults();
  // Takes one line of the file into the values, or into the problems.
  // lineOf: where each key of the table was found so far (0: not yet).
  void TakeLine(const IniLine& line, std::vector<size_t>& lineOf, Problems& problems);
  std::optional<Ban> BanIn(const IniFile::Snapshot& file, std::string& problem) const;
  void Notice(const std::string& text) const;

  IniFile ini_;
  bool mustExist_;
  std::ostream& notices_;
  bool missing_ = false;
  bool hasSection_ = false;  // Load() found a [Settings] section
  std::vector<SettingValue> values_;  // one per rule, in the table's order
  // The ban settings in use, the reading they came from, and the last
  // notice (each is written once).
  mutable Ban ban_{};
  mutable uint64_t banReading_ = 0;
  mutable std::string lastNotice_;
};

}  // namespace korvane::tool
