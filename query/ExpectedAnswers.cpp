#include "query/ExpectedAnswers.h"

#include <limits>

namespace korvane::detail {

namespace {

// The server reads a line up to its LF and ignores CRs around it, so a line
// of nothing but CRs is an empty line, which it does not answer.
bool EndsLine(char byte) { return byte == '\n'; }
bool OpensLine(char byte) { return byte != '\n' && byte != '\r'; }

}  // namespace

bool ExpectedAnswers::EndsAnsweredLine(std::string_view bytes) const {
  bool open = lineOpen_;
  for (char byte : bytes) {
    if (EndsLine(byte) && open) return true;
    if (EndsLine(byte)) open = false;
    if (OpensLine(byte)) open = true;
  }
  return false;
}

ExpectedAnswers::Ticket ExpectedAnswers::Sent(std::string_view bytes, bool waited) {
  Entry* last = nullptr;
  for (char byte : bytes) {
    if (EndsLine(byte)) {
      if (lineOpen_) last = &entries_.emplace_back(Entry{nextTicket_++, Entry::Nobody});
      lineOpen_ = false;
    } else if (OpensLine(byte)) {
      lineOpen_ = true;
    }
  }
  if (!waited || last == nullptr) return kNobody;
  last->owner = Entry::Waiting;
  ++waiting_;
  elapsed_ = 0;
  return last->ticket;
}

ExpectedAnswers::Mark ExpectedAnswers::Checkpoint() const { return Mark{nextTicket_, lineOpen_, elapsed_}; }

void ExpectedAnswers::Rollback(const Mark& mark) {
  while (!entries_.empty() && entries_.back().ticket >= mark.nextTicket) {
    Drop(entries_.back().owner);
    entries_.pop_back();
  }
  nextTicket_ = mark.nextTicket;
  lineOpen_ = mark.lineOpen;
  elapsed_ = mark.elapsed;
  StopCountingWhenIdle();
}

ExpectedAnswers::Ticket ExpectedAnswers::Answered() {
  if (entries_.empty()) return kNobody;  // nothing was asked: an answer of the server's own
  const Entry head = entries_.front();
  entries_.pop_front();
  Drop(head.owner);
  StopCountingWhenIdle();
  return head.owner == Entry::Waiting ? head.ticket : kNobody;
}

void ExpectedAnswers::Heard() {
  if (elapsed_ >= 0) elapsed_ = 0;
}

ExpectedAnswers::Verdict ExpectedAnswers::SilentPoll(int32_t pollMs, int32_t timeoutMs) {
  if (elapsed_ < 0) return {};
  elapsed_ = elapsed_ > std::numeric_limits<int32_t>::max() - pollMs ? std::numeric_limits<int32_t>::max()
                                                                      : elapsed_ + pollMs;
  if (timeoutMs < 0 || elapsed_ <= timeoutMs) return {};
  if (waiting_ == 0) return {Verdict::EndConnection, {}};
  // Their answers are overdue from now on; a further timeout starts.
  Verdict verdict{Verdict::GiveUp, {}};
  for (Entry& entry : entries_) {
    if (entry.owner != Entry::Waiting) continue;
    entry.owner = Entry::GivenUp;
    --waiting_;
    ++overdue_;
    verdict.tickets.push_back(entry.ticket);
  }
  elapsed_ = 0;
  return verdict;
}

void ExpectedAnswers::Clear() {
  entries_.clear();
  lineOpen_ = false;
  waiting_ = 0;
  overdue_ = 0;
  elapsed_ = -1;
}

void ExpectedAnswers::Drop(Entry::Owner owner) {
  if (owner == Entry::Waiting) --waiting_;
  if (owner == Entry::GivenUp) --overdue_;
}

void ExpectedAnswers::StopCountingWhenIdle() {
  if (waiting_ == 0 && overdue_ == 0) elapsed_ = -1;
}

}  // namespace korvane::detail
