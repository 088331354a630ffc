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
#include "tool/Console.h"
#include "tool/FailureReport.h"
#include "tool/ListFile.h"
#include "tool/OstrakSettings.h"
#include "tool/StopSignals.h"

namespace korvane::tool {
namespace {

using tool::ConsoleWrite;
using tool::ConsoleWriteLn;
using Client = TThreadedKorvaneTS3;

// Every step reads its settings at the moment it needs them, in the order
// the step uses them.

// Flood retry and pacing apply from the login on; a wait only takes time,
// the console shows nothing of it.
std::unique_ptr<Client> WithFloodSettings(std::unique_ptr<Client> client, const OstrakSettings& settings) {
  const OstrakSettings::Flood flood = settings.FloodSettings();
  client->SetFloodRetry(flood.retry ? OstrakSettings::kFloodRetries : 0);
  client->SetFloodPacing(flood.commands, flood.seconds * 1000);
  return client;
}

// Over SSH the SSH login logs the session in while connecting; loggedIn
// tells the login step so.
std::unique_ptr<Client> Connect(const OstrakSettings& settings, bool& loggedIn) {
  ConsoleWrite("Connecting...");
  const QueryProtocol protocol = settings.Protocol();
  const uint16_t port = settings.Port();
  const std::string host = settings.Host();
  // No traffic log: it would hold the password.
  if (protocol == QueryProtocol::Raw) {
    auto client = WithFloodSettings(std::make_unique<Client>(host, port, false), settings);
    ConsoleWriteLn(" OK");
    return client;
  }
  try {
    auto client = WithFloodSettings(std::make_unique<Client>(host, port, settings.Ssh(), false), settings);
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

// ---- a run that survives a lost connection -------------------------------------

// How long the answers of the bans on their way are awaited after a stop
// signal: a silent server holds the run up no longer than this and a poll.
constexpr int32_t kStopAnswerWaitMs = 1000;
// How often a wait for the session to stand again looks for a stop signal.
constexpr auto kStopLook = std::chrono::milliseconds(100);

constexpr int64_t kEmptyResult = 1281;
constexpr int64_t kInsufficientPermissions = 2568;

// Which entry is being banned, for the report of a failure: the run can be
// resumed from there.
struct Progress {
  size_t current = 0;   // counting from 1; 0 while no ban has started
  size_t lastSent = 0;  // the last entry sent, counting from 1
  size_t total = 0;
  std::vector<std::string> sentToo;  // what became of the bans sent behind a failed one
};

// The run ends before its last entry without a failure of its own.
struct RunCutShort {
  int signal = 0;  // the stop signal; 0 when reconnecting gave up
};

// The connection of a run, kept: after a lost connection the client
// connects again, logs in and selects the server (the library does), and the
// run waits for that on its main thread, where the client's connection
// events arrive.
class SessionKeeper {
 public:
  SessionKeeper(Client& client, const OstrakSettings& settings, StopSignals& stop)
      : client_(client), stop_(stop), attempts_(settings.Reconnect()), events_(std::make_shared<Events>()) {
    if (attempts_ == 0) return;
    // A session restored but lost before a ban was answered counts as a
    // failed attempt: a server that drops every connection soon after it
    // stands uses the attempts up all the same.
    client_.SetReconnect(true, settings.ReconnectPause(), OstrakSettings::kLongestReconnectPause, attempts_,
                         /*restoredNeedsProof=*/true);
    // The events may be delivered while the client is destroyed, after this
    // object is gone: they share what they count.
    client_.OnConnectionLost = [events = events_](const std::string&) { ++events->losses; };
    client_.OnConnectionRestored = [events = events_](const std::string&) { ++events->restorations; };
    client_.OnReconnectFailed = [events = events_](const std::string& why) { events->gaveUp = why; };
  }

  bool Reconnecting() const { return attempts_ > 0; }

  // Runs the step; when the connection is lost meanwhile and reconnecting
  // is on, runs it again once the session stands.
  template <class Step>
  auto Retrying(Step step) {
    for (;;) {
      try {
        return step();
      } catch (const TSocketError& lost) {
        if (!Reconnecting()) throw;
        AwaitRestored(lost.what());
      }
    }
  }

  // The connection was lost (why): writes so, ending a line that is begun,
  // and waits until the session stands again. Throws RunCutShort when a stop
  // signal comes first, or when reconnecting gives up (after its line).
  void AwaitRestored(const std::string& why) {
    ConsoleWriteLn(ConnectionLostLine(why, ConsoleLineOpen()));
    // Stands again once the loss has arrived here and been made good;
    // a loss that passed unnoticed between two bans counts too.
    while (events_->losses == accountedLosses_ || events_->restorations < events_->losses) {
      if (const int signal = stop_.Received()) throw RunCutShort{signal};
      if (events_->gaveUp || client_.ReaderStopped()) GiveUp();
      ProcessMainThreadQueue(kStopLook);
    }
    accountedLosses_ = events_->losses;
    proved_ = false;
    ConsoleWriteLn(kConnectionRestored);
  }

  // A ban was answered: the connection does its work.
  void Proved() {
    if (proved_ || !Reconnecting()) return;
    proved_ = true;
    client_.ReconnectProved();
  }

 private:
  struct Events {
    size_t losses = 0;
    size_t restorations = 0;
    std::optional<std::string> gaveUp;
  };

  [[noreturn]] void GiveUp() {
    // The reason follows the stop at once on the main thread's queue.
    for (int looks = 0; !events_->gaveUp && looks < 10; ++looks) ProcessMainThreadQueue(kStopLook);
    ConsoleWriteLn(GaveUpLine(attempts_, events_->gaveUp.value_or("")));
    throw RunCutShort{};
  }

  Client& client_;
  StopSignals& stop_;
  const int32_t attempts_;
  std::shared_ptr<Events> events_;
  size_t accountedLosses_ = 0;
  bool proved_ = false;
};

// Reads the server's ban list into the ledger; the refusal when the login
// may not list bans (the ledger then knows it cannot).
std::optional<TError> ReadBanList(Client& client, BanLedger& ledger) {
  TBanListResponse list;
  try {
    client.BanList(list);
  } catch (const TTS3Error& refused) {
    if (refused.Error().id == kInsufficientPermissions) {
      ledger.BanListUnreadable();
      return refused.Error();
    }
    // A server without bans answers with an empty result.
    if (refused.Error().id != kEmptyResult) throw;
  }
  ledger.ReadBanList(list);
  return std::nullopt;
}

void WarnBanListUnreadable(const TError& refusal) {
  std::string why = refusal.message;
  if (!refusal.failedPermText.empty()) why += " " + refusal.failedPermText;
  std::cerr << "Warning: this login may not read the server's ban list (" << why
            << "): bans the server holds already are added again, and a ban on its way when the connection is "
               "lost is sent again, so a rerun or a lost connection may double bans\n";
}

std::string BanLine(const std::string& entry, const std::string& outcome) {
  return "Banning " + entry + "... " + outcome;
}

std::string AlreadyBanned(int64_t banid) {
  return banid < 0 ? "already banned" : "already banned (ban " + std::to_string(banid) + ")";
}

// A ban on its way: its entry (counting from 0) and its answer to come, or
// why it could not be sent.
struct SentBan {
  size_t index;
  TAnswerFuture<int64_t> answer;
  std::exception_ptr unsent;
};

// What became of a ban: its number, or why there is none.
int64_t OutcomeOf(SentBan& ban) {
  if (ban.unsent) std::rethrow_exception(ban.unsent);
  return ban.answer.Get();
}

// Bans the entries from the first one on with up to Pipeline bans on their
// way, one console line for each entry, in order, as when each ban waits for
// its answer: an entry's line is begun when its answer is the next to come.
// The ledger decides; this only sends, waits and writes.
class BanLoop {
 public:
  BanLoop(Client& client, const OstrakSettings& settings, const std::vector<std::string>& entries, BanLedger& ledger,
          SessionKeeper& session, const StopSignals& stop, Progress& progress)
      : client_(client), settings_(settings), entries_(entries), ledger_(ledger), session_(session), stop_(stop),
        progress_(progress) {}

  // Returns once every entry has its line; throws RunCutShort when a stop
  // signal or a lost connection that stayed lost ends the run first, and the
  // failure that ends it otherwise.
  void Run(size_t first) {
    progress_.total = entries_.size();
    shown_ = next_ = first;
    try {
      while (shown_ < entries_.size()) {
        const int signal = stop_.Received();
        // Nothing more is sent after a stop signal.
        if (signal == 0) Send();
        switch (ledger_.StateOf(shown_)) {
          case BanLedger::State::AlreadyBanned:
            ConsoleWriteLn(BanLine(entries_[shown_], AlreadyBanned(ledger_.BanIdOf(shown_))));
            ++shown_;
            break;
          case BanLedger::State::Banned:  // decided by the ban list after a lost connection
            ConsoleWriteLn(BanLine(entries_[shown_], "OK"));
            ++shown_;
            break;
          case BanLedger::State::OnItsWay:
            AwaitNext();
            break;
          default:
            throw RunCutShort{signal};
        }
      }
    } catch (const RunCutShort&) {
      // Every entry sent gets its line.
      for (size_t index = shown_; index < entries_.size(); ++index) {
        if (ledger_.StateOf(index) == BanLedger::State::Unknown) ConsoleWriteLn(NoAnswerLine(index + 1, entries_[index]));
      }
      throw;
    }
    progress_.current = 0;
  }

 private:
  // Decides and sends entries until Pipeline bans are on their way.
  void Send() {
    const size_t window = settings_.Pipeline();
    // None is sent behind a ban that could not be sent.
    while (next_ < entries_.size() && onTheirWay_.size() < window &&
           (onTheirWay_.empty() || !onTheirWay_.back().unsent)) {
      if (ledger_.StateOf(next_) == BanLedger::State::Pending) {
        const BanLedger::Decision decision = ledger_.Decide(next_);
        if (decision == BanLedger::Decision::Wait) return;
        if (decision == BanLedger::Decision::Send) onTheirWay_.push_back(SendBan(next_));
      }
      ++next_;
    }
  }

  SentBan SendBan(size_t index) {
    progress_.lastSent = std::max(progress_.lastSent, index + 1);
    // Read as each ban is sent: an edit applies to the bans sent after it.
    const OstrakSettings::Ban& ban = settings_.BanSettings();
    try {
      return {index, client_.BanAddAsync(entries_[index], "", "", ban.duration, ban.reason), nullptr};
    } catch (...) {
      return {index, {}, std::current_exception()};
    }
  }

  // Waits for the answer of the next ban and writes its line.
  void AwaitNext() {
    SentBan ban = std::move(onTheirWay_.front());
    onTheirWay_.pop_front();
    progress_.current = ban.index + 1;
    ConsoleWrite({"Banning ", entries_[ban.index], "..."});
    try {
      ledger_.Answered(ban.index, OutcomeOf(ban));
      ConsoleWriteLn(" OK");
      session_.Proved();
      ++shown_;
    } catch (const TSocketError& lost) {
      if (!session_.Reconnecting()) Fail(ban);
      ResumeAfterLoss(lost.what());
    } catch (const TTimeoutError&) {
      if (stop_.Received() == 0) Fail(ban);
      // Stopping: the wait for its answer was cut short.
      ledger_.NoAnswer(ban.index);
      ConsoleWriteLn(std::string(" ") + kNoAnswer);
      ++shown_;
    } catch (...) {
      Fail(ban);
    }
  }

  // Every ban on its way has an unknown outcome; once the session stands
  // again, the server's ban list tells which of them it holds, and the
  // others are sent again.
  void ResumeAfterLoss(const std::string& why) {
    ledger_.ConnectionLost();
    onTheirWay_.clear();
    session_.AwaitRestored(why);
    session_.Retrying([&] { ReadBanList(client_, ledger_); });
    next_ = shown_;
  }

  // The run ends with the failure of this ban, being handled: what became of
  // each ban sent behind it is reported too.
  [[noreturn]] void Fail(SentBan& ban) {
    const std::exception_ptr failure = std::current_exception();
    Settle(ban.index, failure);
    for (SentBan& behind : onTheirWay_) {
      if (behind.unsent) break;
      std::exception_ptr outcome;
      try {
        ledger_.Answered(behind.index, OutcomeOf(behind));
      } catch (...) {
        outcome = std::current_exception();
        Settle(behind.index, outcome);
      }
      progress_.sentToo.push_back(SentTooLine(behind.index + 1, entries_[behind.index], outcome));
    }
    std::rethrow_exception(failure);
  }

  void Settle(size_t index, const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const TTS3Error&) {
      ledger_.Refused(index);
    } catch (...) {
      ledger_.NoAnswer(index);
    }
  }

  Client& client_;
  const OstrakSettings& settings_;
  const std::vector<std::string>& entries_;
  BanLedger& ledger_;
  SessionKeeper& session_;
  const StopSignals& stop_;
  Progress& progress_;
  std::deque<SentBan> onTheirWay_;
  size_t shown_ = 0;  // the next entry whose line is written
  size_t next_ = 0;   // the next entry to decide
};

// Shows what a run would ban and skip; true when the server would take
// every entry (an empty entry it refuses).
bool CheckEntries(const std::vector<std::string>& entries, size_t first, BanLedger& ledger) {
  bool acceptable = true;
  for (size_t i = first; i < entries.size(); ++i) {
    if (entries[i].empty()) {
      ConsoleWriteLn("Entry " + std::to_string(i + 1) + " is empty: the server would refuse it");
      acceptable = false;
    } else if (ledger.Decide(i) == BanLedger::Decision::Send) {
      ConsoleWriteLn("Would ban " + entries[i]);
      // A later entry with the same address is skipped as in a run.
      ledger.Answered(i, -1);
    } else {
      ConsoleWriteLn("Would skip " + entries[i] + ": " + AlreadyBanned(ledger.BanIdOf(i)));
    }
  }
  return acceptable;
}

void ReportSkipped(size_t first) {
  if (first > 0) ConsoleWriteLn("Skipping entries 1 to " + std::to_string(first));
}

// Where a run that ended early resumes: the first entry from `first` on
// that is not known to be banned.
size_t FirstUnfinished(const BanLedger& ledger, size_t first, size_t total) {
  size_t index = first;
  while (index < total && ledger.Finished(index)) ++index;
  return index;
}

// The last lines of a run that ended early: where to resume.
void ReportResume(const BanLedger& ledger, size_t first, const Progress& progress, const std::string& cause) {
  const size_t total = progress.total;
  const size_t stopped = FirstUnfinished(ledger, first, total);
  if (stopped >= total) return;
  if (ledger.ResumeIsSafe()) {
    ConsoleWriteLn(
        ResumeLine(stopped + 1, total, cause, ledger.StateOf(stopped) == BanLedger::State::Refused));
  } else {
    ConsoleWriteLn(StopLine(stopped + 1, std::max(progress.lastSent, stopped + 1), total, cause));
  }
}

// End of input ends the wait as well as Enter does.
void WaitForEnter() {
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
  Progress progress;
  std::vector<std::string> entries;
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
    OstrakSettings settings(configPath);
    bool loggedIn = false;
    client = Connect(settings, loggedIn);
    // Connected, every wait of this thread goes on after a signal (the
    // client's and libssh's alike), so from here on an edit of the settings
    // is announced to it rather than looked for at each read.
    settings.AnnounceEditsBySignal();
    // Asked to stop, the run waits only briefly for the answers on their way.
    stop.OnStop([&client] { client->SetTimeout(kStopAnswerWaitMs); });
    SessionKeeper session(*client, settings, stop);
    session.Retrying([&] { LogIn(*client, settings, loggedIn); });
    entries = tool::LoadListFile(listPath);
    bool acceptable = true;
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
        acceptable = CheckEntries(entries, first, *ledger);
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
    return acceptable ? 0 : 1;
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
