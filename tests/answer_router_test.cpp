// The threaded client's decisions without a connection, a thread or a
// clock: whose answer arrived, when waits end, when a line may go, who
// reads next. Each scenario is a row of events with the decision each one
// must bring.
#include "threaded/AnswerRouter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "query/AnsweredLines.h"

namespace korvane::detail {
namespace {

using namespace std::chrono_literals;
using Waiter = AnswerRouter::Waiter;
using Reader = AnswerRouter::Reader;
using Turn = AnswerRouter::ReaderTurn;

// ---- the scenario runner ---------------------------------------------------------

// One router and the waiters of a scenario, by name ("-" is nobody).
struct Run {
  AnswerRouter router;
  std::map<std::string, Waiter> waiters;
  AnswerRouter::Mark lastWrite;
  // The scenario's clock: a time well after the clock's start, as in a
  // running program.
  static AnswerRouter::Clock::time_point At(int ms) {
    return AnswerRouter::Clock::time_point{} + 1h + std::chrono::milliseconds(ms);
  }

  Waiter Named(const std::string& name) {
    if (name == "-") return nullptr;
    Waiter& waiter = waiters[name];
    if (!waiter) waiter = std::make_shared<AnswerState>(nullptr, name);
    return waiter;
  }
  static std::string Names(const std::vector<Waiter>& list) {
    std::string names;
    for (const Waiter& waiter : list) names += (names.empty() ? "" : " ") + waiter->command;
    return names;
  }
};

// An event and the decision it must bring, written as text.
struct Step {
  std::string event;
  std::function<std::string(Run&)> apply;
  std::string expected;
};

std::string Verdict(const AnswerRouter::Sending& sending) {
  switch (sending.verdict) {
    case AnswerRouter::Sending::Go:
      return "go";
    case AnswerRouter::Sending::HeldBack:
      return "held back";
    case AnswerRouter::Sending::Ended:
      return "ended";
    case AnswerRouter::Sending::NothingToAnswer:
      return "nothing to answer";
  }
  return "?";
}

// who ("-": nobody) writes bytes as they stand.
Step Write(const std::string& who, const std::string& bytes, const std::string& expected = "go",
           bool restoring = false) {
  return {"write " + who + " " + bytes,
          [=](Run& run) {
            const AnswerRouter::Sending sending = run.router.Send(bytes, run.Named(who), restoring);
            run.lastWrite = sending.mark;
            return Verdict(sending);
          },
          expected};
}
// who sends a line (its line end appended).
Step Send(const std::string& who, const std::string& line, const std::string& expected = "go") {
  return Write(who, line + "\n\r", expected);
}
Step Restore(const std::string& who, const std::string& line) { return Write(who, line + "\n\r", "go", true); }
// The last write failed.
Step WriteFails() {
  return {"write fails", [](Run& run) { return run.router.TakeBack(run.lastWrite), std::string(); }, ""};
}
// A complete answer arrived: whose it is, or "dropped".
Step Answer(const std::string& expected) {
  return {"answer",
          [](Run& run) {
            const Waiter waiter = run.router.Answered();
            return waiter ? waiter->command : std::string("dropped");
          },
          expected};
}
Step Heard() {
  return {"bytes arrive", [](Run& run) { return run.router.Heard(), std::string(); }, ""};
}
// A poll of 1000 ms without a byte: "" (go on waiting), "timed out <who>..."
// or "end connection".
Step Poll(int32_t timeoutMs, const std::string& expected = "") {
  return {"silent poll, timeout " + std::to_string(timeoutMs),
          [=](Run& run) {
            const AnswerRouter::Silence silence = run.router.SilentPoll(1000, timeoutMs);
            if (silence.endConnection) return std::string("end connection");
            return silence.timedOut.empty() ? std::string() : "timed out " + Run::Names(silence.timedOut);
          },
          expected};
}
Step GiveUp(const std::string& who) {
  return {"gives up " + who, [=](Run& run) { return run.router.GiveUp(*run.Named(who)), std::string(); }, ""};
}
// The connection ends: "ended <waiters>", ", lost" when it is to be made
// again for the first time, ", reader stops" when it is not.
Step End(bool reconnectOn, const std::string& expected) {
  return {std::string("connection ends") + (reconnectOn ? ", reconnecting" : ""),
          [=](Run& run) {
            const AnswerRouter::Ending ending = run.router.End("gone", reconnectOn);
            std::string decision = "ended";
            if (!ending.waiters.empty()) decision += " " + Run::Names(ending.waiters);
            if (ending.newlyLost) decision += ", lost";
            if (ending.readerStops) decision += ", reader stops";
            return decision;
          },
          expected};
}
Step Event(const std::string& name, std::function<void(AnswerRouter&)> event) {
  return {name, [=](Run& run) { return event(run.router), std::string(); }, ""};
}
Step Restored() {
  return Event("session restored", [](AnswerRouter& r) { r.Restored(); });
}
// An attempt to reconnect failed: "gives up" when the attempts are used up.
Step ReconnectFails(int32_t attemptsAllowed, const std::string& expected) {
  return {"reconnect fails, " + std::to_string(attemptsAllowed) + " allowed",
          [=](Run& run) { return run.router.ReconnectFailed(attemptsAllowed) ? std::string("gives up") : ""; },
          expected};
}
// The program proves the restored session: "proved" when it had not yet.
Step Proved(const std::string& expected) {
  return {"the program proves the session",
          [](Run& run) { return run.router.Proved() ? std::string("proved") : ""; }, expected};
}
// Before reconnecting: "unproved" when the session lost was never proved.
Step LostUnproved(const std::string& expected) {
  return {"lost before it was proved?",
          [](Run& run) { return run.router.LostUnproved() ? std::string("unproved") : ""; }, expected};
}
// The state as the owner sees it: "elapsed <ms>", then ", overdue",
// ", holds back", ", idle" as they hold.
Step State(const std::string& expected) {
  return {"state",
          [](Run& run) {
            const AnswerRouter& r = run.router;
            std::string state = "elapsed " + std::to_string(r.Elapsed());
            if (r.Overdue()) state += ", overdue";
            if (r.HoldsBack()) state += ", holds back";
            if (r.Idle()) state += ", idle";
            return state;
          },
          expected};
}
// Blocking commands' turns: "taken", or "busy" when another has it.
Step TakeCommandTurn() {
  return {"command turn",
          [](Run& run) {
            if (!run.router.CommandTurnFree()) return std::string("busy");
            run.router.TakeCommandTurn();
            return std::string("taken");
          },
          "taken"};
}
Step CommandTurnBusy() {
  Step step = TakeCommandTurn();
  step.expected = "busy";
  return step;
}

// ---- reading -------------------------------------------------------------------------

Step CallerWaits() { return Event("a caller waits", [](AnswerRouter& r) { r.CallerWaits(); }); }
Step CallerDone(int atMs) {
  return Event("a caller's wait ends", [=](AnswerRouter& r) { r.CallerDone(Run::At(atMs)); });
}
// A caller takes the reading when it is free: "reads", or "waits".
Step CallerReads(const std::string& expected = "reads") {
  return {"a caller would read",
          [](Run& run) {
            if (!run.router.ReadingFree()) return std::string("waits");
            run.router.TakeReading(Reader::Caller);
            return std::string("reads");
          },
          expected};
}
// Whoever reads lets go: "read on" when a waiting caller is to take over.
Step PassReading(const std::string& expected = "") {
  return {"reading passes", [](Run& run) { return run.router.PassReading() ? std::string("read on") : ""; },
          expected};
}
// The reader thread asks at atMs: "read", "park until <ms>", "reconnect",
// "stop" or "leave".
Step ReaderThreadAsks(int atMs, const std::string& expected, bool reconnectOn = false) {
  return {"reader thread asks at " + std::to_string(atMs),
          [=](Run&run) {
            const Turn turn = run.router.ReaderThreadTurn(Run::At(atMs), reconnectOn);
            switch (turn.kind) {
              case Turn::Read:
                return std::string("read");
              case Turn::Park:
                return "park until " + std::to_string((turn.until - Run::At(0)) / 1ms);
              case Turn::Reconnect:
                return std::string("reconnect");
              case Turn::Stop:
                return std::string("stop");
              case Turn::Leave:
                return std::string("leave");
            }
            return std::string("?");
          },
          expected};
}

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

void Play(const std::vector<Scenario>& scenarios) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    Run run;
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      EXPECT_EQ(step.apply(run), step.expected) << "step " << i + 1 << ": " << step.event;
    }
  }
}

// ---- which answer goes to whom -----------------------------------------------------

TEST(AnswerRouter, EachAnswerGoesToTheOldestLineStillUnanswered) {
  Play({
      {"in wire order, answers of lines nobody waits for dropped",
       {Send("A", "banlist"), Send("-", "clientupdate client_nickname=x"), Send("B", "whoami"), Send("-", "quit"),
        Answer("A"), Answer("dropped"), Answer("B"), Answer("dropped"), State("elapsed -1, idle"),
        // An answer nobody asked for is nobody's, and changes nothing.
        Answer("dropped"), Send("C", "version"), Answer("C")}},
      {"several lines in one write: the waiter owns the last",
       {Write("A", "a\n\rb\n\r"), Answer("dropped"), Answer("A")}},
      {"a line written in pieces is answered once, at its end",
       {Write("-", "banadd ip=1"), Write("A", "\n\r"), Answer("A"), State("elapsed -1, idle")}},
      {"lines that end no answered line cannot be waited for, and change nothing",
       {Write("A", "\n\r", "nothing to answer"), Write("A", "\r\r\n\r", "nothing to answer"),
        Write("A", "banlist", "nothing to answer"), State("elapsed -1, idle"),
        // An empty line behind an answered one adds nothing either.
        Send("B", "whoami"), Write("-", "\n\r"), Answer("B"), Answer("dropped")}},
      {"a notification between answers restarts the silence and takes no answer",
       {Send("A", "banadd ip=1"), Send("B", "banadd ip=2"), Poll(1500), Heard(), Poll(1500), Answer("A"),
        Heard(), Poll(1500), Answer("B"), State("elapsed -1, idle")}},
  });
}

// The server answers each line that holds more than line-end bytes; a line
// may be written in several pieces. Only one answered line, begun and
// ended in one write, may be sent again after a flood refusal.
TEST(AnswerRouter, EveryAnsweredLineAndOnlyThoseGetAnEntry) {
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
      {"a line and the beginning of the next", {"whoami\n\rban"}, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerRouter router;
    bool open = false;
    size_t counted = 0;
    for (const std::string& write : c.writes) counted += CountAnsweredLines(write, open);
    EXPECT_EQ(counted, static_cast<size_t>(c.answers));

    for (size_t i = 0; i + 1 < c.writes.size(); ++i) router.Send(c.writes[i], nullptr);
    const Waiter waiter = std::make_shared<AnswerState>(nullptr, "last");
    const AnswerRouter::Sending sending = router.Send(c.writes.back(), waiter);
    EXPECT_EQ(sending.verdict == AnswerRouter::Sending::Go, c.lastIsAnswered);
    if (!c.lastIsAnswered) {
      // Refused, it changed nothing: only the earlier writes' answers are due.
      EXPECT_EQ(sending.verdict, AnswerRouter::Sending::NothingToAnswer);
      router.Send(c.writes.back(), nullptr);
    }
    EXPECT_EQ(sending.wholeLine, c.lastIsOneWholeLine);
    Waiter owner;
    for (int i = 0; i < c.answers; ++i) owner = router.Answered();
    EXPECT_TRUE(router.Idle());
    // A waited write owns the last line it ends.
    EXPECT_EQ(owner, c.lastIsAnswered ? waiter : nullptr);
  }
}

TEST(AnswerRouter, AWriteThatFailedIsTakenBackAndNothingElse) {
  Play({
      {"the lines of the write are gone, the begun line is open again",
       {Send("A", "whoami"), Write("-", "ban"), Write("B", "add ip=1\n\rbanlist\n\r"), WriteFails(),
        Answer("A"), State("elapsed -1, idle"), Write("C", "\n\r"), Answer("C")}},
      {"the first line of an empty route: its waiter's silence is forgotten",
       {Send("A", "whoami"), WriteFails(), State("elapsed -1, idle"), Poll(0)}},
      {"timed out during its write, a line taken back is not overdue",
       {Send("A", "banlist"), Poll(0, "timed out A"), WriteFails(), State("elapsed -1, idle"), Send("B", "whoami"),
        Answer("B")}},
      {"answers of earlier lines arriving during the write stay taken",
       {Send("A", "banlist"), Send("B", "whoami"), Answer("A"), WriteFails(), Send("C", "version"), Answer("C")}},
  });
}

// ---- silence, overdue answers, the end of the connection ---------------------------

// Silence counts in whole polls while a caller waits; the wait ends at the
// first poll that takes it beyond the timeout, a byte starts it again.
TEST(AnswerRouter, SilenceEndsAWaitAtTheFirstPollBeyondTheTimeout) {
  struct Case {
    int32_t timeout;
    int polls;  // the poll that gives up; 0: none of the first ten
  };
  for (const Case c : {Case{5000, 6}, Case{4999, 5}, Case{0, 1}, Case{-1, 0}}) {
    SCOPED_TRACE(c.timeout);
    AnswerRouter router;
    EXPECT_EQ(router.Elapsed(), -1);
    const Waiter waiter = std::make_shared<AnswerState>(nullptr, "A");
    router.Send("banlist\n\r", waiter);
    int gaveUpAt = 0;
    for (int poll = 1; poll <= 10 && gaveUpAt == 0; ++poll) {
      const AnswerRouter::Silence silence = router.SilentPoll(1000, c.timeout);
      EXPECT_FALSE(silence.endConnection);
      if (!silence.timedOut.empty()) {
        EXPECT_EQ(silence.timedOut, std::vector<Waiter>{waiter});
        gaveUpAt = poll;
      }
    }
    EXPECT_EQ(gaveUpAt, c.polls);
  }

  Play({
      {"bytes start the silence again",
       {Send("A", "banlist"), Poll(5000), Poll(5000), Poll(5000), Poll(5000), Poll(5000), Heard(),
        State("elapsed 0"), Poll(5000), Poll(5000), Poll(5000), Poll(5000), Poll(5000), Poll(5000, "timed out A")}},
      {"lines nobody waits for are not timed",
       {Send("-", "clientupdate client_nickname=x"), Poll(0), State("elapsed -1")}},
  });
}

TEST(AnswerRouter, AnAnswerGivenUpOnIsDroppedOrEndsTheConnection) {
  Play({
      {"the late answer comes within a further timeout: dropped, and the lines are in step again",
       {Send("A", "banlist"), Poll(1000), Poll(1000, "timed out A"), State("elapsed 0, overdue, holds back"),
        Send("B", "whoami", "held back"), Write("B", "\n\r", "nothing to answer"),
        Send("-", "clientupdate client_nickname=x"), Poll(1000),
        Answer("dropped"), State("elapsed -1"), Send("B", "whoami"), Answer("dropped"), Answer("B")}},
      {"it never comes: the connection ends at the first poll beyond the further timeout",
       {Send("A", "banlist"), Poll(1000), Poll(1000, "timed out A"),
        Heard(),  // bytes of the late answer keep it due
        Poll(1000), Poll(1000, "end connection"), End(false, "ended, reader stops"),
        State("elapsed -1, idle"), Send("B", "whoami", "ended"), Send("-", "quit", "ended")}},
      {"a silence that ends the oldest wait ends them all: no answer can come before the oldest",
       {Send("A", "banadd ip=1"), Send("-", "clientupdate client_nickname=x"), Send("B", "banadd ip=2"),
        Poll(0, "timed out A B"), Answer("dropped"), Answer("dropped"), Answer("dropped"), State("elapsed -1, idle")}},
      {"after a timeout the next waited line is held back, a line nobody waits for is not",
       {Send("A", "banlist"), Poll(0, "timed out A"), Send("B", "whoami", "held back"),
        Send("-", "clientupdate client_nickname=x", "go"), Answer("dropped"), Send("B", "whoami"),
        Answer("dropped"), Answer("B")}},
  });
}

TEST(AnswerRouter, TheEndOfTheConnectionReachesEveryWaiter) {
  Play({
      {"callers and futures alike hear it; later lines are refused",
       {Send("caller", "banlist"), Send("future1", "banadd ip=1"), Send("-", "clientupdate client_nickname=x"),
        Send("future2", "banadd ip=2"), End(false, "ended caller future1 future2, reader stops"),
        Send("caller", "whoami", "ended"), Answer("dropped"), Poll(0)}},
      {"with reconnecting: lost once, the session set up again before anything else goes",
       {Send("A", "banlist"), End(true, "ended A, lost"), End(true, "ended"), Send("B", "whoami", "ended"),
        ReaderThreadAsks(0, "reconnect", true), Event("new connection", [](AnswerRouter& r) { r.NewConnection(); }),
        Restore("login", "login client_login_name=a client_login_password=b"), Answer("login"),
        Restored(), Send("B", "whoami"), Answer("B"),
        ReaderThreadAsks(0, "read", true)}},
      {"a new connection drops what an attempt before it left on its way",
       {End(true, "ended, lost"), Event("new connection", [](AnswerRouter& r) { r.NewConnection(); }),
        Restore("login", "login"), Poll(0, "timed out login"),
        Event("new connection", [](AnswerRouter& r) { r.NewConnection(); }), State("elapsed -1, idle"),
        Restore("login", "login"), Answer("login")}},
      {"reconnecting switched off while lost: the connection stays lost",
       {End(true, "ended, lost"), ReaderThreadAsks(0, "stop", false)}},
      {"reconnecting gives up after the attempts allowed in a row; a restored session counts anew",
       {End(true, "ended, lost"), ReconnectFails(2, ""), Restored(), End(true, "ended, lost"),
        ReconnectFails(2, ""), ReaderThreadAsks(0, "reconnect", true), ReconnectFails(2, "gives up"),
        ReaderThreadAsks(0, "stop", true), Send("A", "whoami", "ended")}},
      {"a restored session that needs proof and is lost before it was proved is a failed attempt",
       {End(true, "ended, lost"), ReconnectFails(2, ""),
        Event("session restored, to be proved", [](AnswerRouter& r) { r.Restored(/*needsProof=*/true); }),
        End(true, "ended, lost"), LostUnproved("unproved"), ReconnectFails(2, "gives up")}},
      {"once proved it counts anew",
       {End(true, "ended, lost"), ReconnectFails(2, ""),
        Event("session restored, to be proved", [](AnswerRouter& r) { r.Restored(/*needsProof=*/true); }),
        Proved("proved"), Proved(""), End(true, "ended, lost"), LostUnproved(""), ReconnectFails(2, "")}},
      {"without a limit it never gives up",
       {End(true, "ended, lost"), ReconnectFails(0, ""), ReconnectFails(0, ""), ReconnectFails(0, ""),
        ReaderThreadAsks(0, "reconnect", true)}},
      {"teardown: nobody reads or counts silence, waiters are given up",
       {Send("A", "banlist"), Send("B", "whoami"), Event("teardown", [](AnswerRouter& r) { r.TearDown(); }),
        ReaderThreadAsks(0, "leave"), Poll(0), GiveUp("A"), State("elapsed 0"), Answer("dropped"),
        End(true, "ended B, reader stops")}},
  });
}

// ---- taking turns ------------------------------------------------------------------

TEST(AnswerRouter, BlockingCommandsTakeTurnsAndAFloodRetryKeepsItsTurn) {
  Play({
      {"one blocking command from its line to its answer, its retries included",
       {TakeCommandTurn(), Send("A", "banadd ip=1"), CommandTurnBusy(),
        Answer("A"),  // refused as flooding: sent again, whole, in the same turn
        Send("A again", "banadd ip=1"), Answer("A again"), Event("turn ends", [](AnswerRouter& r) {
          r.EndCommandTurn();
        }),
        TakeCommandTurn()}},
      {"futures take no turn: they go while a blocking command waits",
       {TakeCommandTurn(), Send("A", "banlist"), Send("future", "banadd ip=1"), Answer("A"), Answer("future")}},
  });
}

// One reader at a time: a waiting caller reads itself; the reader thread
// reads only while nobody waits, and not within the grace after a wait.
TEST(AnswerRouter, TheReadingGoesToWhoeverNeedsIt) {
  Play({
      {"a caller reads while nobody else does; the reader thread keeps out of its way",
       {CallerWaits(), CallerReads(), ReaderThreadAsks(0, "park until 20"), PassReading(), CallerDone(5),
        ReaderThreadAsks(10, "park until 25"), ReaderThreadAsks(25, "read"), CallerWaits(),
        CallerReads("waits"), PassReading("read on"), CallerReads(), PassReading(), CallerDone(30)}},
      {"the first of two waiting callers passes the reading to the second",
       {CallerWaits(), CallerWaits(), CallerReads(), CallerReads("waits"), PassReading("read on"), CallerDone(0),
        CallerReads(), ReaderThreadAsks(0, "park until 20"), PassReading(), CallerDone(1),
        ReaderThreadAsks(21, "read")}},
      {"a caller whose answer another reader brought leaves without reading",
       {CallerWaits(), CallerDone(3), ReaderThreadAsks(4, "park until 23"), ReaderThreadAsks(23, "read")}},
  });
}

}  // namespace
}  // namespace korvane::detail
