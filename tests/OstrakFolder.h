// ostrak in a test folder of its own, with its settings and list beside
// it, run to its end against servers on 127.0.0.1; and what a virtual
// server of the simulated server holds, read with the library's client.
#pragma once

#include <algorithm>
#include <compare>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "korvane/KorvaneTS3.h"

#if defined(OSTRAK_BINARY)

namespace korvane::test_util {

class OstrakFolder {
 public:
  OstrakFolder() { CopyProgram(folder_, OSTRAK_BINARY, "ostrak"); }

  // Settings for the server on the port (the login serveradmin/secret),
  // followed by more lines; "ostrak.ini" unless named otherwise.
  std::string WriteSettings(uint16_t port, const std::string& more, const std::string& name = "ostrak.ini") const {
    return folder_.Write(name, "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(port) +
                                   "\nPass=secret\nDuration=3600\nReason=list\n" + more);
  }
  void WriteList(const std::vector<std::string>& entries, const std::string& name = "Ostrak.txt") const {
    std::string text;
    for (const std::string& entry : entries) text += entry + "\n";
    folder_.Write(name, text);
  }

  // Runs it to its end without waiting for Enter; its exit code.
  int Run(std::vector<std::string> arguments = {}) {
    arguments.push_back("--no-wait");
    ChildProcess ostrak(folder_.PathOf("ostrak"), arguments, folder_.PathOf("stderr.txt"));
    const int exitCode = ostrak.Finish();
    output_ = ostrak.Output();
    errorOutput_ = ostrak.ErrorOutput();
    return exitCode;
  }

  const std::string& Output() const { return output_; }
  const std::string& ErrorOutput() const { return errorOutput_; }
  const TempFolder& Folder() const { return folder_; }
  // For a failed expectation: what it wrote.
  std::string Both() const { return output_ + "\n--- stderr:\n" + errorOutput_; }

 private:
  TempFolder folder_;
  std::string output_;
  std::string errorOutput_;
};

// A ban as the server lists it, the parts a test compares.
struct HeldBan {
  std::string ip;
  std::string name;
  std::string reason;
  int64_t invoker;
  auto operator<=>(const HeldBan&) const = default;
};

// What the virtual server holds, in ban order, with its ban numbers.
inline std::vector<std::pair<int64_t, HeldBan>> BansOn(uint16_t port, int64_t sid) {
  TKorvaneTS3 client("127.0.0.1", port, false);
  client.Login("serveradmin", "secret");
  client.Use(sid, false);
  client.IgnoreEmptyResult = true;
  TBanListResponse bans;
  client.BanList(bans);
  std::vector<std::pair<int64_t, HeldBan>> held;
  for (size_t i = 0; i < bans.banid.size(); ++i) {
    held.push_back({bans.banid[i], {bans.ip[i], bans.name[i], bans.reason[i], bans.invokercldbid[i]}});
  }
  return held;
}

// The same without the numbers, sorted: what two states are compared by.
inline std::vector<HeldBan> BanSet(uint16_t port, int64_t sid) {
  std::vector<HeldBan> held;
  for (const auto& [banid, ban] : BansOn(port, sid)) held.push_back(ban);
  std::sort(held.begin(), held.end());
  return held;
}

// The addresses of the address bans the virtual server holds, in ban order.
inline std::vector<std::string> AddressesOn(uint16_t port, int64_t sid) {
  std::vector<std::string> addresses;
  for (const auto& [banid, ban] : BansOn(port, sid)) {
    if (ban.name.empty()) addresses.push_back(ban.ip);
  }
  return addresses;
}

// Bans as the given login on the virtual server: a ban by another hand.
inline void BanAs(uint16_t port, const std::string& user, const std::string& password, int64_t sid,
                  const std::string& ip, const std::string& name, const std::string& reason) {
  TKorvaneTS3 client("127.0.0.1", port, false);
  client.Login(user, password);
  client.Use(sid, false);
  int64_t banid = 0;
  client.BanAdd(ip, name, "", 0, reason, banid);
}

}  // namespace korvane::test_util

#endif  // OSTRAK_BINARY
