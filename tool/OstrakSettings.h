// The settings of ostrak, section "Settings" of "ostrak.ini".
//
// An edit while the tool runs shows in the next read (a new "Reason" applies
// to the bans sent after it). A missing file or key gives the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "korvane/KorvaneTS3Ssh.h"
#include "tool/IniFile.h"

namespace korvane::tool {

// How ostrak reaches the query interface.
enum class QueryProtocol {
  Raw,  // the plain query port: the login, password included, crosses the network in clear
  Ssh,  // SSH: the SSH login is the query login
};

class OstrakSettings {
 public:
  explicit OstrakSettings(std::string path) : ini_(std::move(path)) {}

  // "raw" (the default) or "ssh", in any case; anything else throws
  // TUsageError, so that a mistyped value never sends a password in clear.
  QueryProtocol Protocol() const;
  std::string Host() const;
  // Only the low 16 bits of the configured number count. Defaults to the
  // protocol's port: 10011, or 10022 over SSH.
  uint16_t Port() const;
  std::string User() const;
  // OSTRAK_PASS from the environment when it is set, else "Pass".
  std::string Pass() const;
  // Over SSH: User and Pass, the private key file "KeyFile", the known-hosts
  // file "KnownHosts" (empty: ~/.ssh/known_hosts) and "HostKey", the
  // fingerprint of a host key accepted although the file does not list it.
  TSshOptions Ssh() const;
  int64_t Server() const;
  // Duration and Reason, from the same state of the file.
  struct Ban {
    int64_t duration;
    std::string reason;
  };
  // Valid until the next call.
  const Ban& BanSettings() const;
  // How many bans may be on their way at once: 1 (the default) waits for
  // each answer before the next ban is sent; at most kMaxPipeline.
  size_t Pipeline() const;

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

  // A run that leaves every entry banned once, whatever breaks:
  // SkipBanned (on unless 0) skips the entries the server already holds as
  // address bans; Reconnect is how many attempts in a row are made to
  // connect again after a lost connection (0: a lost connection ends the
  // run); ReconnectPause is the first pause before an attempt, in
  // milliseconds, each further one twice as long up to kLongestReconnectPause.
  bool SkipBanned() const;
  int32_t Reconnect() const;
  int32_t ReconnectPause() const;
  static constexpr int32_t kLongestReconnectPause = 60000;

  // Edits of the file are announced to the calling thread by a signal
  // (IniFile::AnnounceChangesBySignal): a read then costs no system call
  // while nothing changed.
  bool AnnounceEditsBySignal() { return ini_.AnnounceChangesBySignal(); }

  static constexpr size_t kMaxPipeline = 1000;
  static constexpr int32_t kFloodRetries = 10;

 private:
  tool::IniFile ini_;
  // The ban settings of the file's last reading: found once per reading.
  mutable std::optional<uint64_t> banReading_;
  mutable Ban ban_{};
};

}  // namespace korvane::tool
