#include "tool/BanRun.h"

#include <exception>
#include <memory>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "tool/Console.h"
#include "tool/ListFile.h"
#include "tool/FailureReport.h"
#include "tool/OstrakSettings.h"

namespace korvane::tool {
namespace {

using tool::ConsoleWrite;
using tool::ConsoleWriteLn;
using Client = TThreadedKorvaneTS3;

// Every step reads its settings at the moment it needs them, in the order
// the step uses them.

std::unique_ptr<Client> Connect(const OstrakSettings& settings) {
  ConsoleWrite("Connecting...");
  const uint16_t port = settings.Port();
  const std::string host = settings.Host();
  auto client = std::make_unique<Client>(host, port, false);  // no traffic log: it would hold the password
  ConsoleWriteLn(" OK");
  return client;
}

void LogIn(Client& client, const OstrakSettings& settings) {
  ConsoleWrite("Logging in...");
  const std::string password = settings.Pass();
  const std::string user = settings.User();
  client.Login(user, password);
  ConsoleWriteLn(" OK");
}

void SelectServer(Client& client, const OstrakSettings& settings) {
  client.Use(settings.Server(), false);
}

void BanEntries(Client& client, const OstrakSettings& settings, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    ConsoleWrite("Banning " + entry + "...");
    const int64_t duration = settings.Duration();
    const std::string reason = settings.Reason();
    int64_t banid = 0;  // not needed: the console output is the only record
    client.BanAdd(entry, "", "", duration, reason, banid);
    ConsoleWriteLn(" OK");
  }
}

// End of input ends the wait as well as Enter does.
void WaitForEnter() {
  std::string ignored;
  tool::ConsoleReadLn(ignored);
}

}  // namespace

int RunOstrak(const std::string& folder) {
  // Declared outside the failure handling: after a failure before the server
  // is selected the connection stays open until the program ends.
  std::unique_ptr<Client> client;
  try {
    const OstrakSettings settings(folder + "ostrak.ini");
    client = Connect(settings);
    LogIn(*client, settings);
    const std::vector<std::string> entries = tool::LoadListFile(folder + "Ostrak.txt");
    try {
      SelectServer(*client, settings);
      BanEntries(*client, settings, entries);
    } catch (...) {
      // From here on the connection is closed before the failure is reported.
      Dispose(client);
      throw;
    }
    ConsoleWriteLn("Done");
    WaitForEnter();
    Dispose(client);
    return 0;
  } catch (...) {
    ConsoleWriteLn(FailureLine(std::current_exception()));
    WaitForEnter();
    return 1;
  }
}

}  // namespace korvane::tool
