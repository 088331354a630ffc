#include "tool/ServerConnection.h"

#include "tool/Console.h"

namespace korvane::tool {
namespace {

using Client = TThreadedKorvaneTS3;

constexpr int64_t kEmptyResult = 1281;

// Flood retry and pacing apply from the login on; a wait only takes time,
// the console shows nothing of it.
std::unique_ptr<Client> WithFloodSettings(std::unique_ptr<Client> client, const OstrakSettings& settings) {
  const OstrakSettings::Flood flood = settings.FloodSettings();
  client->SetFloodRetry(flood.retry ? OstrakSettings::kFloodRetries : 0);
  client->SetFloodPacing(flood.commands, flood.seconds * 1000);
  return client;
}

}  // namespace

// A query server greets with "TS3" (over SSH too): whatever else answers
// stops the run here, named, rather than after the first command's timeout.
std::unique_ptr<Client> ConnectToServer(const OstrakSettings& settings, bool& loggedIn) {
  ConsoleWrite("Connecting...");
  const QueryProtocol protocol = settings.Protocol();
  const uint16_t port = settings.Port();
  const std::string host = settings.Host();
  auto expectQueryServer = [&](Client& client) {
    std::string answered;
    try {
      const std::string greeting = client.Greeting(1000);
      if (greeting == "TS3") return;
      answered = greeting.starts_with("SSH-") ? " but an SSH server (" + greeting + ")"
                                              : " but a server that sent: " + greeting;
    } catch (const TTimeoutError&) {
      answered = ": nothing within 1 s";
    } catch (const TSocketError&) {
      answered = ": the connection closed without a word";
    }
    throw TSocketError("No query server answered at " + host + ":" + std::to_string(port) + answered +
                       "; check Port and Protocol in [Settings]");
  };
  // No traffic log: it would hold the password.
  if (protocol == QueryProtocol::Raw) {
    auto client = WithFloodSettings(std::make_unique<Client>(host, port, false), settings);
    expectQueryServer(*client);
    ConsoleWriteLn(" OK");
    return client;
  }
  try {
    auto client = WithFloodSettings(std::make_unique<Client>(host, port, settings.Ssh(), false), settings);
    loggedIn = true;
    expectQueryServer(*client);
    ConsoleWriteLn(" OK");
    return client;
  } catch (const TAuthenticationError&) {
    // The connection stood; the refused SSH login is the login step's failure.
    ConsoleWriteLn(" OK");
    ConsoleWrite("Logging in...");
    throw;
  }
}

void LogIn(Client& client, const OstrakSettings& settings, bool loggedIn) {
  ConsoleWrite("Logging in...");
  if (!loggedIn) {
    const std::string password = settings.Pass();
    const std::string user = settings.User();
    client.Login(user, password);
  }
  ConsoleWriteLn(" OK");
}

void SelectServer(Client& client, int64_t sid) { client.Use(sid, false); }

TBanListResponse ReadAllBans(Client& client) {
  TBanListResponse list;
  try {
    client.BanList(list);
  } catch (const TTS3Error& refused) {
    if (refused.Error().id != kEmptyResult) throw;
    list = {};
  }
  return list;
}

std::vector<int64_t> ListVirtualServers(Client& client) {
  TServerListResponse servers;
  client.ServerList(false, false, true, false, servers);
  return servers.virtualserver_id;
}

}  // namespace korvane::tool
