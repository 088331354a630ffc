#include "tool/BanRun.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "tool/BanLedger.h"
#include "tool/BanLoop.h"
#include "tool/Console.h"
#include "tool/EnterPrompt.h"
#include "tool/FailureReport.h"
#include "tool/OstrakSettings.h"
#include "tool/RunPreparation.h"
#include "tool/SessionKeeper.h"
#include "tool/StopSignals.h"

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

// How long the answers of the bans on their way are awaited after a stop
// signal: a silent server holds the run up no longer than this and a poll.
constexpr int32_t kStopAnswerWaitMs = 1000;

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
  // Before any other thread starts, so that Ctrl-C and SIGTERM reach this
  // run rather than end the program in the middle of it.
  StopSignals stop;
  const auto started = std::chrono::steady_clock::now();
  const std::string configPath = options.configPath.value_or(folder + "ostrak.ini");
  const std::string listPath = options.listPath.value_or(folder + "Ostrak.txt");
  const size_t first = static_cast<size_t>(options.from - 1);
  auto waitForEnter = [&] {
    if (options.noWait) return;
    stop.Release();  // Ctrl-C ends the wait, and the program, as it always has
    WaitForEnter();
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
  std::optional<BanLedger> ledger;
  // What a run that banned writes on standard error as its last line.
  auto summarize = [&] {
    if (ledger && !options.dryRun) {
      std::cerr << SummaryLine(ledger->Count(), std::chrono::steady_clock::now() - started) << std::endl;
    }
  };
  // Declared outside the failure handling: after a failure before the server
  // is selected the connection stays open until the program ends.
  std::unique_ptr<Client> client;
  try {
    bool loggedIn = false;
    client = Connect(settings, loggedIn);
    // Asked to stop, the run waits only briefly for the answers on their way.
    stop.OnStop([&client] { client->SetTimeout(kStopAnswerWaitMs); });
    SessionKeeper session(*client, settings, stop);
    session.Retrying([&] { LogIn(*client, settings, loggedIn); });
    try {
      session.Retrying([&] { SelectServer(*client, settings); });
      ReportSkipped(std::min(first, entries.size()));
      const bool skipBanned = settings.SkipBanned();
      ledger.emplace(entries, skipBanned);
      // The ban list tells what to skip, and after a lost connection what
      // became of the bans on their way.
      if (first < entries.size() && (skipBanned || (session.Reconnecting() && !options.dryRun))) {
        if (const auto refusal = session.Retrying([&] { return ReadBanList(*client, *ledger); })) {
          WarnBanListUnreadable(*refusal);
        }
      }
      if (options.dryRun) {
        ShowVerdicts(list, first, &*ledger);
      } else {
        BanLoop(*client, settings, entries, *ledger, session, stop, progress).Run(first);
      }
    } catch (...) {
      // From here on the connection is closed before the failure is reported.
      stop.OnStop({});
      Dispose(client);
      throw;
    }
    stop.OnStop({});
    ConsoleWriteLn(options.dryRun ? "Done (dry run: nothing banned)" : "Done");
    summarize();
    waitForEnter();
    Dispose(client);
    return 0;
  } catch (const RunCutShort& cut) {
    stop.OnStop({});
    const std::string cause = cut.signal != 0 ? StopSignalName(cut.signal) : "";
    if (ledger && progress.total > 0) ReportResume(*ledger, first, progress, cause);
    summarize();
    // Asked to stop, the program ends without waiting for Enter.
    if (cut.signal != 0) return 128 + cut.signal;
    waitForEnter();
    return 1;
  } catch (...) {
    stop.OnStop({});
    ConsoleWriteLn(FailureLine(std::current_exception()));
    for (const std::string& line : progress.sentToo) ConsoleWriteLn(line);
    if (ledger && progress.current > 0) ReportResume(*ledger, first, progress, "");
    summarize();
    waitForEnter();
    return 1;
  }
}

}  // namespace korvane::tool
