// The bans of a run: up to Pipeline bans on their way, one console line for
// each entry, in list order, as when each ban waits for its answer (an
// entry's line is begun when its answer is the next to come). The ledger
// decides what is sent, skipped or sent again; this only sends, waits and
// writes. Also what a run reports when it ends early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "tool/BanLedger.h"
#include "tool/OstrakSettings.h"
#include "tool/ProgressLine.h"
#include "tool/SessionKeeper.h"
#include "tool/StopSignals.h"

namespace korvane::tool {

// How far the bans got, for the report of a run that ends early.
struct Progress {
  size_t current = 0;   // the entry whose line was begun last, counting from 1; 0 while none was
  size_t lastSent = 0;  // the last entry sent, counting from 1
  size_t total = 0;     // 0 until the bans begin
  std::vector<std::string> sentToo;  // what became of the bans sent behind a failed one
  ProgressMeter* meter = nullptr;    // told of each entry done, when the run shows progress
};

// Reads the server's ban list into the ledger. Returns the refusal when the
// login may not list bans (the ledger then knows it cannot).
std::optional<TError> ReadBanList(TThreadedKorvaneTS3& client, BanLedger& ledger);
// Tells on standard error what a run without the ban list cannot promise.
void WarnBanListUnreadable(const TError& refusal);

class BanLoop {
 public:
  BanLoop(TThreadedKorvaneTS3& client, const OstrakSettings& settings, const std::vector<std::string>& entries,
          BanLedger& ledger, SessionKeeper& session, const StopSignals& stop, Progress& progress)
      : client_(client),
        settings_(settings),
        entries_(entries),
        ledger_(ledger),
        session_(session),
        stop_(stop),
        progress_(progress),
        window_(settings.Pipeline()) {}

  // Bans the entries from `first` (counting from 0) on. Returns once every
  // entry has its line; throws RunCutShort when a stop signal, or a lost
  // connection that stayed lost, ends the run first (every ban on its way
  // then has its line), and the failure that ends it otherwise.
  void Run(size_t first);

 private:
  // A ban on its way: its entry and its answer to come, or why it could not
  // be sent.
  struct SentBan {
    size_t index;
    TAnswerFuture<int64_t> answer;
    std::exception_ptr unsent;
  };

  // What became of a ban: its number, or why there is none (thrown).
  static int64_t OutcomeOf(SentBan& ban);

  // Decides and sends entries until Pipeline bans are on their way.
  void Send();
  SentBan SendBan(size_t index);
  // Waits for the answer of the next ban and writes its line.
  void AwaitNext();
  // Every ban on its way has an unknown outcome; once the session stands
  // again, the server's ban list tells which of them it holds, and the
  // others are sent again.
  void ResumeAfterLoss(const std::string& why);
  // The run ends with the failure of this ban, being handled: what became
  // of each ban sent behind it is reported too.
  [[noreturn]] void Fail(SentBan& ban);
  void Settle(size_t index, const std::exception_ptr& failure);
  // The entry's line is written: on to the next.
  void LineDone();

  TThreadedKorvaneTS3& client_;
  const OstrakSettings& settings_;
  const std::vector<std::string>& entries_;
  BanLedger& ledger_;
  SessionKeeper& session_;
  const StopSignals& stop_;
  Progress& progress_;
  const size_t window_;  // Pipeline: how many bans may be on their way
  std::deque<SentBan> onTheirWay_;
  size_t shown_ = 0;  // the next entry whose line is written
  size_t next_ = 0;   // the next entry to decide
};

// --dry-run: what a run would do with the entry (counting from 0), decided
// as in a run, so that a later entry with the same address is skipped.
std::string DryRunLine(BanLedger& ledger, size_t index, const std::string& entry);

// The last line of a run that ended early: where to resume. `cause` names
// what stopped it when that was not a failure.
void ReportResume(const BanLedger& ledger, size_t first, const Progress& progress, const std::string& cause);

}  // namespace korvane::tool
