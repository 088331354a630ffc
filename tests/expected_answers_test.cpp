// Who gets which answer, and when a wait ends: the decisions of both clients,
// without a connection or a thread.
#include "query/ExpectedAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::detail {
namespace {

using Ticket = ExpectedAnswers::Ticket;
using Verdict = ExpectedAnswers::Verdict;
constexpr Ticket kNobody = ExpectedAnswers::kNobody;

// The owners of the next n answers, in order.
std::vector<Ticket> NextAnswers(ExpectedAnswers& expected, int n) {
  std::vector<Ticket> owners;
  for (int i = 0; i < n; ++i) owners.push_back(expected.Answered());
  return owners;
}

TEST(ExpectedAnswers, EachAnswerGoesToTheOldestLineInWireOrder) {
  ExpectedAnswers expected;
  const Ticket first = expected.Sent("banlist\n\r", true);
  expected.Sent("clientupdate client_nickname=x\n\r", false);
  const Ticket second = expected.Sent("whoami\n\r", true);
  expected.Sent("quit\n\r", false);
  EXPECT_NE(first, kNobody);
  EXPECT_NE(second, first);
  EXPECT_EQ(NextAnswers(expected, 4), (std::vector<Ticket>{first, kNobody, second, kNobody}));
  EXPECT_TRUE(expected.Empty());
  // An answer nobody asked for is nobody's, and changes nothing.
  EXPECT_EQ(expected.Answered(), kNobody);
  const Ticket third = expected.Sent("version\n\r", true);
  EXPECT_EQ(expected.Answered(), third);
}

// The server answers each line that holds more than line-end bytes; a line
// may be written in several pieces.
TEST(ExpectedAnswers, EveryAnsweredLineAndOnlyThoseGetAnEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;  // all but the last sent without waiting
    int answers;                      // answered lines the writes end
    bool lastIsAnswered;              // the last write ends one of them
    bool lastIsOneWholeLine;          // the last write is one answered line, whole
  };
  const std::vector<Case> cases = {
      {"one line", {"use sid=1\n\r"}, 1, true, true},
      {"two lines in one write", {"a\n\rb\n\r"}, 2, true, false},
      {"an empty line", {"\n\r"}, 0, false, false},
      {"only CRs", {"\r\r\n\r"}, 0, false, false},
      {"a blank is no empty line", {" \n\r"}, 1, true, true},
      {"a line end alone after the words of the line", {"banadd ip=1", "\n\r"}, 1, true, false},
      {"a line in two pieces", {"ban", "add ip=1\n\r"}, 1, true, false},
      {"a line not ended", {"banadd ip=1"}, 0, false, false},
      {"an empty line behind an answered one", {"a\n\r", "\n\r"}, 1, false, false},
      {"a lone LF ends a line too", {"a\nb\n"}, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectedAnswers expected;
    for (size_t i = 0; i + 1 < c.writes.size(); ++i) expected.Sent(c.writes[i], false);
    EXPECT_EQ(expected.EndsAnsweredLine(c.writes.back()), c.lastIsAnswered);
    const ExpectedAnswers::Mark before = expected.Checkpoint();
    const Ticket ticket = expected.Sent(c.writes.back(), true);
    EXPECT_EQ(ticket != kNobody, c.lastIsAnswered);
    EXPECT_EQ(expected.SentOneWholeLine(before), c.lastIsOneWholeLine);
    std::vector<Ticket> owners = NextAnswers(expected, c.answers);
    EXPECT_TRUE(expected.Empty());
    // A waited write owns the last line it ends.
    if (c.lastIsAnswered) {
      EXPECT_EQ(owners.back(), ticket);
    }
  }
}

// Silence counts in whole polls while a caller waits; the wait ends at the
// first poll that takes it beyond the timeout, a byte starts it again.
TEST(ExpectedAnswers, SilenceEndsAWaitAtTheFirstPollBeyondTheTimeout) {
  struct Case {
    int32_t timeout;
    int polls;  // the poll that gives up; 0: none of the first ten
  };
  for (const Case c : {Case{5000, 6}, Case{4999, 5}, Case{0, 1}, Case{-1, 0}}) {
    SCOPED_TRACE(c.timeout);
    ExpectedAnswers expected;
    EXPECT_EQ(expected.Elapsed(), -1);
    const Ticket ticket = expected.Sent("banlist\n\r", true);
    int gaveUpAt = 0;
    for (int poll = 1; poll <= 10 && gaveUpAt == 0; ++poll) {
      const Verdict verdict = expected.SilentPoll(1000, c.timeout);
      if (verdict.kind == Verdict::GiveUp) {
        EXPECT_EQ(verdict.tickets, std::vector<Ticket>{ticket});
        gaveUpAt = poll;
      }
    }
    EXPECT_EQ(gaveUpAt, c.polls);
  }

  ExpectedAnswers expected;
  expected.Sent("banlist\n\r", true);
  for (int poll = 0; poll < 5; ++poll) expected.SilentPoll(1000, 5000);
  expected.Heard();
  EXPECT_EQ(expected.Elapsed(), 0);
  for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(expected.SilentPoll(1000, 5000).kind, Verdict::KeepWaiting);

  // Lines nobody waits for are not timed.
  ExpectedAnswers unwaited;
  unwaited.Sent("clientupdate client_nickname=x\n\r", false);
  EXPECT_EQ(unwaited.SilentPoll(1000, 0).kind, Verdict::KeepWaiting);
  EXPECT_EQ(unwaited.Elapsed(), -1);
}

// After a caller gave up, its answer is still due and is dropped when it
// comes; one that stays out a further timeout ends the connection.
TEST(ExpectedAnswers, AnAnswerGivenUpOnIsDroppedOrEndsTheConnection) {
  ExpectedAnswers expected;
  const Ticket slow = expected.Sent("banlist\n\r", true);
  EXPECT_EQ(expected.SilentPoll(1000, 1000).kind, Verdict::KeepWaiting);
  EXPECT_EQ(expected.SilentPoll(1000, 1000).tickets, std::vector<Ticket>{slow});
  EXPECT_TRUE(expected.Overdue());
  EXPECT_EQ(expected.Elapsed(), 0);  // the further timeout starts

  // The late answer comes within it: dropped, and the next line is in step.
  EXPECT_EQ(expected.SilentPoll(1000, 1000).kind, Verdict::KeepWaiting);
  EXPECT_EQ(expected.Answered(), kNobody);
  EXPECT_FALSE(expected.Overdue());
  EXPECT_EQ(expected.Elapsed(), -1);
  const Ticket next = expected.Sent("whoami\n\r", true);
  EXPECT_EQ(expected.Answered(), next);

  // It never comes: at the first poll beyond the further timeout.
  expected.Sent("banlist\n\r", true);
  expected.SilentPoll(1000, 1000);
  EXPECT_EQ(expected.SilentPoll(1000, 1000).kind, Verdict::GiveUp);
  expected.Heard();  // bytes of the late answer keep it due
  EXPECT_EQ(expected.SilentPoll(1000, 1000).kind, Verdict::KeepWaiting);
  EXPECT_EQ(expected.SilentPoll(1000, 1000).kind, Verdict::EndConnection);

  // Several lines in flight: the silence that ends the oldest wait ends
  // them all, since no answer can come before the oldest.
  ExpectedAnswers inFlight;
  const Ticket a = inFlight.Sent("banadd ip=1\n\r", true);
  inFlight.Sent("clientupdate client_nickname=x\n\r", false);
  const Ticket b = inFlight.Sent("banadd ip=2\n\r", true);
  EXPECT_EQ(inFlight.SilentPoll(1000, 0).tickets, (std::vector<Ticket>{a, b}));
  EXPECT_EQ(NextAnswers(inFlight, 3), (std::vector<Ticket>{kNobody, kNobody, kNobody}));
  EXPECT_FALSE(inFlight.Overdue());

  expected.Clear();
  EXPECT_TRUE(expected.Empty());
  EXPECT_FALSE(expected.Overdue());
  EXPECT_EQ(expected.Elapsed(), -1);
}

TEST(ExpectedAnswers, RollbackForgetsAFailedWriteAndNothingElse) {
  ExpectedAnswers expected;
  const Ticket kept = expected.Sent("whoami\n\r", true);
  expected.Sent("ban", false);  // a line begun
  const auto mark = expected.Checkpoint();
  EXPECT_NE(expected.Sent("add ip=1\n\rbanlist\n\r", true), kNobody);
  expected.Rollback(mark);
  // The begun line is open again, and only the first line is due.
  EXPECT_EQ(NextAnswers(expected, 1), (std::vector<Ticket>{kept}));
  EXPECT_TRUE(expected.Empty());
  EXPECT_EQ(expected.Elapsed(), -1);
  EXPECT_TRUE(expected.EndsAnsweredLine("\n\r"));
}

}  // namespace
}  // namespace korvane::detail
