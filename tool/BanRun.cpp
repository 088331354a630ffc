#include "tool/BanRun.h"

#include <algorithm>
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

// Over SSH the SSH login logs the session in while connecting; loggedIn
// tells the login step so.
std::unique_ptr<Client> Connect(const OstrakSettings& settings, bool& loggedIn) {
  ConsoleWrite("Connecting...");
  const QueryProtocol protocol = settings.Protocol();
  const uint16_t port = settings.Port();
  const std::string host = settings.Host();
  // No traffic log: it would hold the password.
  if (protocol == QueryProtocol::Raw) {
    auto client = std::make_unique<Client>(host, port, false);
    ConsoleWriteLn(" OK");
    return client;
  }
  try {
    auto client = std::make_unique<Client>(host, port, settings.Ssh(), false);
    loggedIn = true;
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

void SelectServer(Client& client, const OstrakSettings& settings) {
  client.Use(settings.Server(), false);
}

// Which entry is being banned, for the report of a failure: the run can be
// resumed from there.
struct Progress {
  size_t current = 0;  // counting from 1; 0 while no ban has started
  size_t total = 0;
};

void BanEntries(Client& client, const OstrakSettings& settings, const std::vector<std::string>& entries,
                size_t first, Progress& progress) {
  progress.total = entries.size();
  for (size_t i = first; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    progress.current = i + 1;
    ConsoleWrite("Banning " + entry + "...");
    const int64_t duration = settings.Duration();
    const std::string reason = settings.Reason();
    int64_t banid = 0;  // not needed: the console output is the only record
    client.BanAdd(entry, "", "", duration, reason, banid);
    ConsoleWriteLn(" OK");
  }
  progress.current = 0;
}

// Shows what a run would ban; true when the server would take every entry
// (an empty entry it refuses).
bool CheckEntries(const std::vector<std::string>& entries, size_t first) {
  bool acceptable = true;
  for (size_t i = first; i < entries.size(); ++i) {
    if (entries[i].empty()) {
      ConsoleWriteLn("Entry " + std::to_string(i + 1) + " is empty: the server would refuse it");
      acceptable = false;
    } else {
      ConsoleWriteLn("Would ban " + entries[i]);
    }
  }
  return acceptable;
}

void ReportSkipped(size_t first) {
  if (first > 0) ConsoleWriteLn("Skipping entries 1 to " + std::to_string(first));
}

// End of input ends the wait as well as Enter does.
void WaitForEnter() {
  std::string ignored;
  tool::ConsoleReadLn(ignored);
}

}  // namespace

int RunOstrak(const OstrakOptions& options, const std::string& folder) {
  const std::string configPath = options.configPath.value_or(folder + "ostrak.ini");
  const std::string listPath = options.listPath.value_or(folder + "Ostrak.txt");
  const size_t first = static_cast<size_t>(options.from - 1);
  auto waitForEnter = [&] {
    if (!options.noWait) WaitForEnter();
  };
  Progress progress;
  // Declared outside the failure handling: after a failure before the server
  // is selected the connection stays open until the program ends.
  std::unique_ptr<Client> client;
  try {
    const OstrakSettings settings(configPath);
    bool loggedIn = false;
    client = Connect(settings, loggedIn);
    LogIn(*client, settings, loggedIn);
    const std::vector<std::string> entries = tool::LoadListFile(listPath);
    bool acceptable = true;
    try {
      SelectServer(*client, settings);
      ReportSkipped(std::min(first, entries.size()));
      if (options.dryRun) {
        acceptable = CheckEntries(entries, first);
      } else {
        BanEntries(*client, settings, entries, first, progress);
      }
    } catch (...) {
      // From here on the connection is closed before the failure is reported.
      Dispose(client);
      throw;
    }
    ConsoleWriteLn(options.dryRun ? "Done (dry run: nothing banned)" : "Done");
    waitForEnter();
    Dispose(client);
    return acceptable ? 0 : 1;
  } catch (...) {
    ConsoleWriteLn(FailureLine(std::current_exception()));
    if (progress.current > 0) {
      const std::string n = std::to_string(progress.current);
      ConsoleWriteLn("Stopped at entry " + n + " of " + std::to_string(progress.total) + ": --from " + n +
                     " tries it again, --from " + std::to_string(progress.current + 1) + " goes on after it");
    }
    waitForEnter();
    return 1;
  }
}

}  // namespace korvane::tool
