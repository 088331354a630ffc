#include "tool/BanRun.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "tool/Console.h"
#include "tool/EnterPrompt.h"
#include "tool/FailureReport.h"
#include "tool/OstrakSettings.h"
#include "tool/RunPreparation.h"

namespace korvane::tool {
namespace {

using tool::ConsoleWrite;
using tool::ConsoleWriteLn;
using Client = TThreadedKorvaneTS3;

// The settings were read and checked before connecting; only Duration and
// Reason are looked up again, before each ban.

// Flood retry and pacing apply from the login on; a wait only takes time,
// the console shows nothing of it.
std::unique_ptr<Client> WithFloodSettings(std::unique_ptr<Client> client, const OstrakSettings& settings) {
  const OstrakSettings::Flood flood = settings.FloodSettings();
  client->SetFloodRetry(flood.retry ? OstrakSettings::kFloodRetries : 0);
  client->SetFloodPacing(flood.commands, flood.seconds * 1000);
  return client;
}

// Over SSH the SSH login logs the session in while connecting; loggedIn
// tells the login step so. A query server greets with "TS3" (over SSH too):
// whatever else answers stops the run here, named, rather than after the
// first command's timeout.
std::unique_ptr<Client> Connect(const OstrakSettings& settings, bool& loggedIn) {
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

void SelectServer(Client& client, const OstrakSettings& settings) {
  client.Use(settings.Server(), false);
}

// Which entry is being banned, for the report of a failure: the run can be
// resumed from there.
struct Progress {
  size_t current = 0;   // counting from 1; 0 while no ban has started
  size_t lastSent = 0;  // the last entry sent, counting from 1
  size_t total = 0;
  std::vector<std::string> sentToo;  // what became of the bans sent behind a failed one
};

// A ban on its way: its entry (counting from 0) and its answer to come, or
// why it could not be sent.
struct SentBan {
  size_t index;
  TAnswerFuture<int64_t> answer;
  std::exception_ptr unsent;
};

SentBan SendBan(Client& client, const OstrakSettings& settings, const std::vector<std::string>& entries,
                size_t index) {
  // Read as each ban is sent: an edit applies to the bans sent after it.
  const OstrakSettings::Ban& ban = settings.BanSettings();
  try {
    return {index, client.BanAddAsync(entries[index], "", "", ban.duration, ban.reason), nullptr};
  } catch (...) {
    return {index, {}, std::current_exception()};
  }
}

// What became of a ban: null when it was banned. The ban number is not
// needed: the console output is the only record.
std::exception_ptr OutcomeOf(SentBan& ban) {
  if (ban.unsent) return ban.unsent;
  try {
    ban.answer.Get();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// Bans the entries with up to Pipeline bans on their way. The console shows
// the same lines as when each ban waits for its answer: an entry's line is
// begun when its answer is the next to come.
void BanEntries(Client& client, const OstrakSettings& settings, const std::vector<std::string>& entries,
                size_t first, Progress& progress) {
  progress.total = entries.size();
  const size_t window = settings.Pipeline();
  std::deque<SentBan> onTheirWay;
  size_t next = first;
  while (next < entries.size() || !onTheirWay.empty()) {
    // None is sent behind a ban that could not be sent.
    while (next < entries.size() && onTheirWay.size() < window &&
           (onTheirWay.empty() || !onTheirWay.back().unsent)) {
      onTheirWay.push_back(SendBan(client, settings, entries, next++));
    }
    SentBan ban = std::move(onTheirWay.front());
    onTheirWay.pop_front();
    progress.current = progress.lastSent = ban.index + 1;
    ConsoleWrite({"Banning ", entries[ban.index], "..."});
    if (const std::exception_ptr failure = OutcomeOf(ban)) {
      // The server may have banned those sent behind it: each is reported.
      for (SentBan& behind : onTheirWay) {
        if (behind.unsent) break;
        progress.lastSent = behind.index + 1;
        progress.sentToo.push_back(SentTooLine(progress.lastSent, entries[behind.index], OutcomeOf(behind)));
      }
      std::rethrow_exception(failure);
    }
    ConsoleWriteLn(" OK");
  }
  progress.current = 0;
}

void ReportSkipped(size_t first) {
  if (first > 0) ConsoleWriteLn("Skipping entries 1 to " + std::to_string(first));
}

// End of input ends the wait as well as Enter does.
void WaitForEnter() {
  PromptForEnter();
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
  // Settings and list are checked before anything is sent.
  OstrakSettings settings(configPath, options.configPath.has_value());
  CheckedList list;
  if (const Preparation prepared = PrepareRun(options, settings, listPath, list, std::cerr);
      prepared != Preparation::Ready) {
    if (prepared == Preparation::InputRefused) waitForEnter();
    return 2;
  }
  const std::vector<std::string>& entries = list.entries;
  Progress progress;
  // Declared outside the failure handling: after a failure before the server
  // is selected the connection stays open until the program ends.
  std::unique_ptr<Client> client;
  try {
    bool loggedIn = false;
    client = Connect(settings, loggedIn);
    LogIn(*client, settings, loggedIn);
    try {
      SelectServer(*client, settings);
      ReportSkipped(std::min(first, entries.size()));
      if (options.dryRun) {
        ShowVerdicts(list, first);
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
    return 0;
  } catch (...) {
    ConsoleWriteLn(FailureLine(std::current_exception()));
    for (const std::string& line : progress.sentToo) ConsoleWriteLn(line);
    if (progress.current > 0) ConsoleWriteLn(StopLine(progress.current, progress.lastSent, progress.total));
    waitForEnter();
    return 1;
  }
}

}  // namespace korvane::tool
