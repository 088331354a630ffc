#include "threaded/AnswerRouter.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "query/AnsweredLines.h"

namespace korvane::detail {

AnswerRouter::Sending AnswerRouter::Send(std::string_view bytes, const Waiter& waiter, bool restoring) {
  Sending sending;
  if (Ended() && !restoring) {
    sending.verdict = Sending::Ended;
    return sending;
  }
  bool open = lineOpen_;
  const size_t answered = CountAnsweredLines(bytes, open);
  if (waiter && answered == 0) {
    sending.verdict = Sending::NothingToAnswer;
    return sending;
  }
  if (waiter && HoldsBack(restoring)) {
    sending.verdict = Sending::HeldBack;
    return sending;
  }
  sending.mark = Mark{nextTicket_, lineOpen_, elapsed_};
  sending.nothingOnItsWay = waiter && entries_.empty();
  sending.wholeLine = !lineOpen_ && answered == 1 && !open;
  lineOpen_ = open;
  for (size_t i = 0; i < answered; ++i) entries_.push_back(Entry{nextTicket_++, Entry::Nobody, nullptr});
  if (waiter) {
    entries_.back().owner = Entry::Waiting;
    entries_.back().waiter = waiter;
    ++waiting_;
    elapsed_ = 0;
  }
  return sending;
}

void AnswerRouter::TakeBack(const Mark& mark) {
  // Answers of earlier lines may have come meanwhile, and the connection
  // may have ended: only entries of this write can still be there.
  while (!entries_.empty() && entries_.back().ticket >= mark.nextTicket) {
    Drop(entries_.back());
    entries_.pop_back();
  }
  nextTicket_ = mark.nextTicket;
  lineOpen_ = mark.lineOpen;
  elapsed_ = mark.elapsed;
  StopCountingWhenIdle();
}

void AnswerRouter::Heard() {
  if (elapsed_ >= 0) elapsed_ = 0;
}

AnswerRouter::Waiter AnswerRouter::Answered() {
  if (entries_.empty()) return nullptr;  // nothing was asked: an answer of the server's own
  Entry head = std::move(entries_.front());
  entries_.pop_front();
  Drop(head);
  StopCountingWhenIdle();
  return head.owner == Entry::Waiting ? std::move(head.waiter) : nullptr;
}

AnswerRouter::Silence AnswerRouter::SilentPoll(int32_t pollMs, int32_t timeoutMs) {
  Silence silence;
  // A client that is going has its reads cut short: they are no silence.
  if (tornDown_ || elapsed_ < 0) return silence;
  elapsed_ = elapsed_ > std::numeric_limits<int32_t>::max() - pollMs ? std::numeric_limits<int32_t>::max()
                                                                      : elapsed_ + pollMs;
  if (timeoutMs < 0 || elapsed_ <= timeoutMs) return silence;
  if (waiting_ == 0) {
    silence.endConnection = true;
    return silence;
  }
  // Their answers are overdue from now on; a further timeout starts.
  for (Entry& entry : entries_) {
    if (entry.owner != Entry::Waiting) continue;
    entry.owner = Entry::GivenUp;
    silence.timedOut.push_back(std::move(entry.waiter));
    --waiting_;
    ++overdue_;
  }
  elapsed_ = 0;
  return silence;
}

void AnswerRouter::GiveUp(const AnswerState& waiter) {
  const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.owner == Entry::Waiting && e.waiter.get() == &waiter;
  });
  if (entry == entries_.end()) return;
  entry->owner = Entry::Nobody;
  entry->waiter = nullptr;
  --waiting_;
  StopCountingWhenIdle();
}

AnswerRouter::Ending AnswerRouter::End(const std::string& why, bool reconnectOn) {
  Ending ending;
  if (ended_.empty()) ended_ = why;
  for (Entry& entry : entries_) {
    if (entry.waiter) ending.waiters.push_back(std::move(entry.waiter));
  }
  ClearRoute();
  const bool reconnect = reconnectOn && !tornDown_;
  ending.newlyLost = reconnect && !lost_;
  ending.readerStops = !reconnect;
  lost_ = reconnect;
  return ending;
}

void AnswerRouter::NewConnection() { ClearRoute(); }

void AnswerRouter::Restored(bool needsProof) {
  ended_.clear();
  lost_ = false;
  unproved_ = needsProof;
  if (!needsProof) failedAttempts_ = 0;
}

bool AnswerRouter::Proved() {
  if (!unproved_) return false;
  unproved_ = false;
  failedAttempts_ = 0;
  return true;
}

bool AnswerRouter::ReconnectFailed(int32_t attemptsAllowed) {
  if (attemptsAllowed <= 0 || ++failedAttempts_ < attemptsAllowed) return false;
  givenUp_ = true;
  return true;
}

void AnswerRouter::CallerDone(Clock::time_point now) {
  --waitingCallers_;
  lastWaitEnded_ = now;
}

bool AnswerRouter::PassReading() {
  const Reader was = std::exchange(reading_, Reader::Nobody);
  // A caller that passes is still counted among the waiting.
  return waitingCallers_ > (was == Reader::Caller ? 1 : 0);
}

AnswerRouter::ReaderTurn AnswerRouter::ReaderThreadTurn(Clock::time_point now, bool reconnectOn) {
  if (tornDown_) return {ReaderTurn::Leave};
  // Parked while callers wait (asking again now and then), and for a grace
  // after the last wait ended.
  if (waitingCallers_ > 0 || reading_ != Reader::Nobody) return {ReaderTurn::Park, now + kReaderGrace};
  if (now < lastWaitEnded_ + kReaderGrace) return {ReaderTurn::Park, lastWaitEnded_ + kReaderGrace};
  // Switched off while the connection was lost, or given up, it stays lost.
  if (lost_) return {reconnectOn && !givenUp_ ? ReaderTurn::Reconnect : ReaderTurn::Stop};
  reading_ = Reader::ReaderThread;
  return {ReaderTurn::Read};
}

void AnswerRouter::Drop(const Entry& entry) {
  if (entry.owner == Entry::Waiting) --waiting_;
  if (entry.owner == Entry::GivenUp) --overdue_;
}

void AnswerRouter::StopCountingWhenIdle() {
  if (waiting_ == 0 && overdue_ == 0) elapsed_ = -1;
}

void AnswerRouter::ClearRoute() {
  entries_.clear();
  lineOpen_ = false;
  waiting_ = 0;
  overdue_ = 0;
  elapsed_ = -1;
}

}  // namespace korvane::detail
