#include "tool/OstrakSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "korvane/KorvaneTS3Errors.h"

namespace korvane::tool {
namespace {

constexpr const char* kSection = "Settings";

int64_t DurationIn(const IniFile::Snapshot& file) { return file.ReadInteger(kSection, "Duration", 0); }
std::string ReasonIn(const IniFile::Snapshot& file) { return file.ReadString(kSection, "Reason", ""); }

}  // namespace

QueryProtocol OstrakSettings::Protocol() const {
  const std::string value = ini_.ReadString(kSection, "Protocol", "raw");
  std::string lower = value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "raw") return QueryProtocol::Raw;
  if (lower == "ssh") return QueryProtocol::Ssh;
  throw TUsageError("Protocol=" + value + " in [" + kSection + "] von „" + ini_.Path() +
                    "“ ist unbekannt; möglich sind raw und ssh.");
}

std::string OstrakSettings::Host() const { return ini_.ReadString(kSection, "Host", "localhost"); }

uint16_t OstrakSettings::Port() const {
  const int64_t standard = Protocol() == QueryProtocol::Ssh ? 10022 : 10011;
  return static_cast<uint16_t>(ini_.ReadInteger(kSection, "Port", standard) & 0xFFFF);
}

std::string OstrakSettings::User() const { return ini_.ReadString(kSection, "User", "serveradmin"); }

std::string OstrakSettings::Pass() const {
  // The environment keeps the password out of a file that others may read.
  if (const char* fromEnvironment = std::getenv("OSTRAK_PASS")) return fromEnvironment;
  return ini_.ReadString(kSection, "Pass", "");
}

TSshOptions OstrakSettings::Ssh() const {
  TSshOptions ssh;
  ssh.user = User();
  ssh.password = Pass();
  ssh.keyFile = ini_.ReadString(kSection, "KeyFile", "");
  ssh.knownHostsFile = ini_.ReadString(kSection, "KnownHosts", "");
  ssh.acceptedHostKey = ini_.ReadString(kSection, "HostKey", "");
  return ssh;
}

int64_t OstrakSettings::Server() const { return ini_.ReadInteger(kSection, "Server", 1); }

const OstrakSettings::Ban& OstrakSettings::BanSettings() const {
  const IniFile::Snapshot now = ini_.Now();
  if (banReading_ != now.Reading()) {
    ban_ = {DurationIn(now), ReasonIn(now)};
    banReading_ = now.Reading();
  }
  return ban_;
}

size_t OstrakSettings::Pipeline() const {
  const int64_t window = ini_.ReadInteger(kSection, "Pipeline", 1);
  return static_cast<size_t>(std::clamp<int64_t>(window, 1, kMaxPipeline));
}

OstrakSettings::Flood OstrakSettings::FloodSettings() const {
  const IniFile::Snapshot now = ini_.Now();
  auto nonNegative = [&](const char* key, int64_t standard) {
    return static_cast<int32_t>(std::clamp<int64_t>(now.ReadInteger(kSection, key, standard), 0, 1000000));
  };
  return {now.ReadInteger(kSection, "FloodRetry", 1) != 0, nonNegative("FloodCommands", 0),
          nonNegative("FloodSeconds", 3)};
}

bool OstrakSettings::SkipBanned() const { return ini_.ReadInteger(kSection, "SkipBanned", 1) != 0; }

int32_t OstrakSettings::Reconnect() const {
  return static_cast<int32_t>(std::clamp<int64_t>(ini_.ReadInteger(kSection, "Reconnect", 5), 0, 1000));
}

int32_t OstrakSettings::ReconnectPause() const {
  return static_cast<int32_t>(
      std::clamp<int64_t>(ini_.ReadInteger(kSection, "ReconnectPause", 1000), 1, kLongestReconnectPause));
}

}  // namespace korvane::tool
