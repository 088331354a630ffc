/*
 * Sends the bans of a list ahead of their answers and reports them strictly in list order. Two
 * positions drive Run: next_ is the entry to decide next, shown_ the one whose line is due, and
 * between them lie the bans in onTheirWay_, oldest first, and entries already skipped. Send fills
 * the window, AwaitNext takes the oldest answer, and the ledger's state of the shown entry decides
 * what is printed. A lost connection leads through ResumeAfterLoss back into the same loop, while
 * other failures leave through Fail.
 */
#include "tool/BanLoop.h"

#include <algorithm>
#include <iostream>

#include "tool/Console.h"
#include "tool/FailureReport.h"

namespace korvane::tool {
namespace {

constexpr int64_t kEmptyResult = 1281;
constexpr int64_t kInsufficientPermissions = 2568;

std::string BanLine(const std::string& entry, const std::string& outcome) {
  return "Banning " + entry + "... " + outcome;
}

std::string AlreadyBanned(int64_t banid) {
  return banid < 0 ? "already banned" : "already banned (ban " + std::to_string(banid) + ")";
}

}  // namespace

std::optional<TError> ReadBanList(TThreadedKorvaneTS3& client, BanLedger& ledger) {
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
  ConsoleErrors() << "Warning: this login may not read the server's ban list (" << why
            << "): bans the server holds already are added again, and a ban on its way when the connection is "
               "lost is sent again, so a rerun or a lost connection may double bans\n";
}

// first is an index counting from 0 and at most the number of entries, as the subtraction below is
// unsigned.
void BanLoop::Run(size_t first) {
  progress_.total = entries_.size();
  if (progress_.meter) progress_.meter->AddToTotal(entries_.size() - first);
  shown_ = next_ = first;
  try {
    while (shown_ < entries_.size()) {
      const int signal = stop_.Received();
      // Nothing more is sent after a stop signal.
      if (signal == 0) Send();
      switch (ledger_.StateOf(shown_)) {
        case BanLedger::State::AlreadyBanned:
          ConsoleWriteLn(BanLine(entries_[shown_], AlreadyBanned(ledger_.BanIdOf(shown_))));
          LineDone();
          break;
        case BanLedger::State::Banned:  // found in the ban list after a lost connection
          ConsoleWriteLn(BanLine(entries_[shown_], "OK"));
          LineDone();
          break;
        case BanLedger::State::OnItsWay:
          AwaitNext();
          break;
        default:  // not sent: the run was stopped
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
  // Reached only when every entry has its line; after a failure, current still names the entry it
  // happened at.
  progress_.current = 0;
}

int64_t BanLoop::OutcomeOf(SentBan& ban) {
  // A ban that could not be sent fails here, in its turn, so the answers before it are reported
  // first.
  if (ban.unsent) std::rethrow_exception(ban.unsent);
  return ban.answer.Get();
}

void BanLoop::Send() {
  // None is sent behind a ban that could not be sent.
  while (next_ < entries_.size() && onTheirWay_.size() < window_ &&
         (onTheirWay_.empty() || !onTheirWay_.back().unsent)) {
    if (ledger_.StateOf(next_) == BanLedger::State::Pending) {
      const BanLedger::Decision decision = ledger_.Decide(next_);
      // next_ stays on this entry, so it is decided again after the next answer.
      if (decision == BanLedger::Decision::Wait) return;
      if (decision == BanLedger::Decision::Send) onTheirWay_.push_back(SendBan(next_));
    }
    ++next_;
  }
}

BanLoop::SentBan BanLoop::SendBan(size_t index) {
  // Counted from 1, and before the attempt, so a ban whose sending fails is included.
  progress_.lastSent = std::max(progress_.lastSent, index + 1);
  // Read as each ban is sent: an edit applies to the bans sent after it.
  const OstrakSettings::Ban& ban = settings_.BanSettings();
  try {
    return {index, client_.BanAddAsync(entries_[index], "", "", ban.duration, ban.reason), nullptr};
  } catch (...) {
    return {index, {}, std::current_exception()};
  }
}

void BanLoop::AwaitNext() {
  // Taken off the queue first, so Fail finds only the bans behind it there.
  SentBan ban = std::move(onTheirWay_.front());
  onTheirWay_.pop_front();
  progress_.current = ban.index + 1;
  ConsoleWrite({"Banning ", entries_[ban.index], "..."});
  try {
    ledger_.Answered(ban.index, OutcomeOf(ban));
    ConsoleWriteLn(" OK");
    session_.Proved();
    LineDone();
  } catch (const TSocketError& lost) {
    // Fail rethrows, so ResumeAfterLoss runs only when the session reconnects.
    if (!session_.Reconnecting()) Fail(ban);
    ResumeAfterLoss(lost.what());
  } catch (const TTimeoutError&) {
    if (stop_.Received() == 0) Fail(ban);
    // Stopping: the wait for its answer was cut short.
    ledger_.NoAnswer(ban.index);
    ConsoleWriteLn(std::string(" ") + kNoAnswer);
    LineDone();
  } catch (...) {
    Fail(ban);
  }
}

void BanLoop::LineDone() {
  ++shown_;
  if (progress_.meter) progress_.meter->Advance();
}

void BanLoop::ResumeAfterLoss(const std::string& why) {
  // Covers the ban AwaitNext has already taken off the queue, as its state is still OnItsWay.
  ledger_.ConnectionLost();
  onTheirWay_.clear();
  session_.AwaitRestored(why);
  session_.Retrying([&] { ReadBanList(client_, ledger_); });
  // Goes back over the entries not yet shown. If 4, 5 and 6 were on their way and the new list
  // holds fresh bans for 4 and 5, Send steps over those two and decides 6 again, while Run prints
  // OK for 4 and 5.
  next_ = shown_;
}

// Must be called from a catch block, as it takes the current exception. The bans already sent may
// still have taken effect, so their outcomes are collected before the failure goes on.
void BanLoop::Fail(SentBan& ban) {
  const std::exception_ptr failure = std::current_exception();
  Settle(ban.index, failure);
  for (SentBan& behind : onTheirWay_) {
    // An unsent ban is the last in the queue, since Send puts none behind it.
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

// Only an error from the server proves a refusal; after any other failure the ban may or may not
// exist.
void BanLoop::Settle(size_t index, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const TTS3Error&) {
    ledger_.Refused(index);
  } catch (...) {
    ledger_.NoAnswer(index);
  }
}

std::string DryRunLine(BanLedger& ledger, size_t index, const std::string& entry) {
  if (ledger.Decide(index) != BanLedger::Decision::Send) {
    return "Would skip " + entry + ": " + AlreadyBanned(ledger.BanIdOf(index));
  }
  // Recorded as banned without a number, so with skipBanned a later repetition is shown as
  // skipped.
  ledger.Answered(index, -1);
  return "Would ban " + entry;
}

void ReportResume(const BanLedger& ledger, size_t first, const Progress& progress, const std::string& cause) {
  const size_t total = progress.total;
  // The first entry from `first` on that is not known to be banned.
  size_t stopped = first;
  while (stopped < total && ledger.Finished(stopped)) ++stopped;
  if (stopped >= total) return;
  if (ledger.ResumeIsSafe()) {
    ConsoleWriteLn(ResumeLine(stopped + 1, total, cause, ledger.StateOf(stopped) == BanLedger::State::Refused));
  } else {
    // lastSent can lie before the stopping entry, and the larger of the two keeps the range in
    // order: stopped at entry 5 with 7 sent gives 5 to 7, with 3 sent 5 to 5.
    ConsoleWriteLn(StopLine(stopped + 1, std::max(progress.lastSent, stopped + 1), total, cause));
  }
}

}  // namespace korvane::tool
