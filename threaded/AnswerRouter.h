// Which answer goes to whom in the threaded client, and who reads the
// connection next: the client's decisions, kept apart from its locks and
// its I/O, so that every order of events can be checked without threads.
//
// The server answers the lines in the order they came (see
// query/AnsweredLines.h), so each complete answer belongs to the oldest line
// still unanswered: to the caller that waits for it, or to nobody (a line
// sent without waiting, a caller that gave up), and then it is dropped.
//
// Silence is counted in the reader's polls while a caller waits, and after
// callers were given up on, while their answers are overdue. A silence
// that ends one wait ends every wait: no answer can come before the
// oldest. An answer that stays overdue for a further timeout will not
// come: every later answer would be taken for the one before it, so the
// connection has to end. While an answer is overdue, a line waited for is
// held back, so that it goes out only once the answers are in step again.
// Blocking commands (SendCommand waiting) take turns: one is on its way at
// a time, from its line to its answer.
//
// The connection is read by one thread at a time. A caller that waits for
// its answer reads it itself while nobody else does; the reader thread
// reads while no caller waits, and not within a short grace after the last
// wait ended, so that a busy caller's next command finds the connection
// free and each answer wakes only the thread that needs it.
//
// No mutex, no thread, no socket, no clock: the owner holds one lock over
// every call and passes the time in.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "threaded/AnswerState.h"

namespace korvane::detail {

class AnswerRouter {
 public:
  using Waiter = std::shared_ptr<AnswerState>;
  using Clock = std::chrono::steady_clock;

  // How long the reader thread leaves the connection alone after a caller's
  // wait. Notifications arriving meanwhile wait at most this long.
  static constexpr std::chrono::milliseconds kReaderGrace{20};

  // ---- sending ----------------------------------------------------------------
  // The route before a write, to take the write back if it fails.
  struct Mark {
    uint64_t nextTicket = 0;
    bool lineOpen = false;
    int32_t elapsed = -1;
  };
  struct Sending {
    enum Verdict {
      Go,               // write it; the route holds its answers now
      HeldBack,         // an answer is overdue: wait until HoldsBack is false, then try again
      Ended,            // the connection has ended (Why says why)
      NothingToAnswer,  // waited for, the bytes end no line the server answers
    } verdict = Go;
    // A waited line with nothing before it on its way: whatever has arrived
    // so far answers nothing.
    bool nothingOnItsWay = false;
    // The bytes are one answered line, begun and ended there: only such a
    // line can be sent again as it stands.
    bool wholeLine = false;
    Mark mark;
  };
  // A line is about to be written. With a waiter, the last answered line the
  // bytes end is the waiter's and its silence is counted from now; without,
  // every answer they bring is dropped. A restoring line sets a lost session
  // up again: it goes out although the connection counts as ended.
  Sending Send(std::string_view bytes, const Waiter& waiter, bool restoring = false);
  // The write (or its log entry) failed: the line was never sent.
  void TakeBack(const Mark& mark);
  // Whether a waited line would be held back now.
  bool HoldsBack(bool restoring = false) const { return !restoring && overdue_ > 0 && ended_.empty(); }

  // A blocking command's turn, from its line to its answer (and the lines
  // a flood refusal makes it send again).
  bool CommandTurnFree() const { return !commandTurn_; }
  void TakeCommandTurn() { commandTurn_ = true; }
  void EndCommandTurn() { commandTurn_ = false; }

  // ---- arriving -----------------------------------------------------------------
  // Bytes arrived, a notification's too: the silence starts again.
  void Heard();
  // A complete answer arrived: the waiter it goes to, or null to drop it.
  Waiter Answered();
  // What a poll without a byte decided.
  struct Silence {
    std::vector<Waiter> timedOut;  // every wait that ends, oldest first
    bool endConnection = false;    // an overdue answer will not come
  };
  Silence SilentPoll(int32_t pollMs, int32_t timeoutMs);
  // The waiter no longer waits (the client is going): its answer is dropped.
  void GiveUp(const AnswerState& waiter);

  // ---- the connection -------------------------------------------------------------
  struct Ending {
    std::vector<Waiter> waiters;  // every waiter, to be told why
    bool newlyLost = false;       // reconnecting: the loss is to be announced
    bool readerStops = false;     // not reconnecting: the reader stops for good
  };
  // The connection ended (the first reason is kept): no answer will come.
  // With reconnectOn, the reader thread is to make it again.
  Ending End(const std::string& why, bool reconnectOn);
  // A new connection stands: nothing is on its way on it.
  void NewConnection();
  // The session stands again on the new connection: lines may go out. With
  // needsProof the failed attempts count on until the program proves the
  // session (Proved); lost before that, it is one more (LostUnproved).
  void Restored(bool needsProof = false);
  // The program proved the restored session: true when it had not yet, and
  // the attempts count from 0 again.
  bool Proved();
  // Before the connection is made again: true, once, when the session lost
  // was restored and never proved, a failed attempt to count.
  bool LostUnproved() { return std::exchange(unproved_, false); }
  // An attempt to make the connection again failed: true when that used up
  // the attempts allowed in a row (0: no limit), and the connection stays
  // ended as without reconnecting.
  bool ReconnectFailed(int32_t attemptsAllowed);
  // Reconnecting was set anew: its attempts count from 0.
  void CountAttemptsAgain() {
    failedAttempts_ = 0;
    unproved_ = false;
  }
  bool Ended() const { return !ended_.empty(); }
  const std::string& Why() const { return ended_; }
  // The client is going: nobody reads or counts silence any more.
  void TearDown() { tornDown_ = true; }
  bool TornDown() const { return tornDown_; }

  // ---- reading ----------------------------------------------------------------------
  enum class Reader { Nobody, ReaderThread, Caller };
  // A caller begins to wait for its answer, and ends its wait.
  void CallerWaits() { ++waitingCallers_; }
  void CallerDone(Clock::time_point now);
  bool ReadingFree() const { return reading_ == Reader::Nobody; }
  void TakeReading(Reader who) { reading_ = who; }
  // The reader lets go of the connection; true when a caller still waits
  // that is to read on.
  bool PassReading();
  // What the reader thread does next.
  struct ReaderTurn {
    enum Kind {
      Read,       // read: it holds the reading now, until PassReading
      Park,       // leave the connection to the callers until `until`, then ask again
      Reconnect,  // make the lost connection again
      Stop,       // the connection stays lost: stop for good
      Leave,      // the client is going
    } kind = Read;
    Clock::time_point until{};
  };
  ReaderTurn ReaderThreadTurn(Clock::time_point now, bool reconnectOn);

  // ---- the state, for the owner's checks ------------------------------------------
  // Silence counted so far; -1 while nobody waits and nothing is overdue.
  int32_t Elapsed() const { return elapsed_; }
  bool Overdue() const { return overdue_ > 0; }
  // No answer is on its way.
  bool Idle() const { return entries_.empty(); }

 private:
  struct Entry {
    uint64_t ticket;
    enum Owner { Nobody, Waiting, GivenUp } owner;
    Waiter waiter;  // while Waiting
  };

  void Drop(const Entry& entry);
  void StopCountingWhenIdle();
  void ClearRoute();

  std::deque<Entry> entries_;  // the answered lines on their way, oldest first
  uint64_t nextTicket_ = 1;
  bool lineOpen_ = false;  // a line begun and not yet ended
  int waiting_ = 0;
  int overdue_ = 0;
  int32_t elapsed_ = -1;
  bool commandTurn_ = false;

  std::string ended_;  // why the connection ended, once it has
  bool lost_ = false;  // ended, and to be made again
  int32_t failedAttempts_ = 0;  // to make it again, in a row
  bool unproved_ = false;       // restored, to be proved by the program
  bool givenUp_ = false;        // those attempts are used up
  bool tornDown_ = false;

  Reader reading_ = Reader::Nobody;
  int waitingCallers_ = 0;
  Clock::time_point lastWaitEnded_{};
};

}  // namespace korvane::detail
