// The answers on their way, in the order their lines went onto the wire.
//
// A query server answers every line that holds more than line-end bytes,
// one answer per line, in order. So each complete answer belongs to the
// oldest entry: a caller that waits for it, or nobody (a line sent without
// waiting, or a caller that gave up on it), and then it is dropped.
//
// The silence that ends a wait is counted here as well, in the reader's
// polls: while a caller waits, and after it gave up, while its answer is
// overdue. A silence that ends one wait ends every wait: answers come in
// order, so none can come before the oldest. An answer that stays overdue
// for a further timeout will not come: from then on every answer would be
// taken for the one before it, so the connection has to end.
//
// Decisions only: no I/O, no threads, no lock (its owner holds one).
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace korvane::detail {

class ExpectedAnswers {
 public:
  using Ticket = uint64_t;
  static constexpr Ticket kNobody = 0;

  // What a poll without a byte decided.
  struct Verdict {
    enum Kind { KeepWaiting, GiveUp, EndConnection } kind = KeepWaiting;
    std::vector<Ticket> tickets;  // GiveUp: every caller whose wait ends, oldest first
  };

  // The state before a write, to take the write back when it failed.
  struct Mark {
    Ticket nextTicket;
    bool lineOpen;
    int32_t elapsed;
  };

  // Whether these bytes, written now, end a line the server answers (the
  // line may have begun in an earlier write). A caller that waits needs one.
  bool EndsAnsweredLine(std::string_view bytes) const;

  // Records one write: every answered line it ends gets an entry. With
  // waited, the last of them is the caller's: its ticket is returned and the
  // silence counted from now. Otherwise (or when the bytes end no answered
  // line) kNobody.
  Ticket Sent(std::string_view bytes, bool waited);
  Mark Checkpoint() const;
  // Forgets every write since the mark.
  void Rollback(const Mark& mark);
  // Whether the writes since the mark sent one answered line, begun and
  // ended there: only such a line can be sent again as it stands.
  bool SentOneWholeLine(const Mark& mark) const { return !mark.lineOpen && nextTicket_ == mark.nextTicket + 1; }

  // A complete answer arrived: the ticket of the caller waiting for it, or
  // kNobody when it is to be dropped.
  Ticket Answered();
  // Bytes arrived: the silence starts again.
  void Heard();
  // A whole poll passed without a byte.
  Verdict SilentPoll(int32_t pollMs, int32_t timeoutMs);

  // An answer a caller gave up on is still to come: a line written now
  // would be answered only after it.
  bool Overdue() const { return overdue_ > 0; }
  bool Empty() const { return entries_.empty(); }
  // Silence counted so far; -1 while nobody waits and nothing is overdue.
  int32_t Elapsed() const { return elapsed_; }
  // The connection ended: no answer will come.
  void Clear();

 private:
  struct Entry {
    Ticket ticket;
    enum Owner { Nobody, Waiting, GivenUp } owner;
  };

  void Drop(Entry::Owner owner);
  void StopCountingWhenIdle();

  std::deque<Entry> entries_;
  Ticket nextTicket_ = 1;
  bool lineOpen_ = false;  // bytes other than line ends since the last LF
  int waiting_ = 0;
  int overdue_ = 0;
  int32_t elapsed_ = -1;
};

}  // namespace korvane::detail
