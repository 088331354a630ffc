#include "query/ExpectedAnswers.h"

#include <limits>
#include <string_view>

#include "query/ByteSearch.h"

namespace korvane::detail {

namespace {

// Whether bytes hold a byte that opens a line; bytes hold no LF. The server
// reads a line up to its LF and ignores CRs around it, so a line of nothing
// but CRs is an empty line, which it does not answer.
bool AnyOpensLine(std::string_view bytes) {
  return bytes.find_first_not_of('\r') != std::string_view::npos;
}

// The LFs of bytes, one after another: each calls atLf(whether a line was
// open there); the result is whether a line is open after the last byte.
// Between two LFs only whether any byte opens a line counts, so the bytes
// are not taken one by one.
template <class AtLf>
bool WalkLines(std::string_view bytes, bool open, AtLf&& atLf) {
  for (;;) {
    const size_t lf = FindByte(bytes, 0, '\n');
    if (lf == bytes.size()) return open || AnyOpensLine(bytes);
    if (!atLf(open || AnyOpensLine(bytes.substr(0, lf)))) return false;
    open = false;
    bytes.remove_prefix(lf + 1);
  }
}

}  // namespace

bool ExpectedAnswers::EndsAnsweredLine(std::string_view bytes) const {
  bool answered = false;
  WalkLines(bytes, lineOpen_, [&](bool lineWasOpen) {
    answered = lineWasOpen;
    return !answered;  // the first answered line decides
  });
  return answered;
}

ExpectedAnswers::Ticket ExpectedAnswers::Sent(std::string_view bytes, bool waited) {
  Entry* last = nullptr;
  lineOpen_ = WalkLines(bytes, lineOpen_, [&](bool lineWasOpen) {
    if (lineWasOpen) last = &entries_.emplace_back(Entry{nextTicket_++, Entry::Nobody});
    return true;
  });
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
