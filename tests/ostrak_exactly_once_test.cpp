// ostrak leaves every entry banned exactly once, whatever breaks: the real
// binary against the simulated server, through a proxy that breaks the
// connection at chosen or random moments, by reset or close, on either side;
// a rerun that skips what the server holds; a run that gives up and one that
// is stopped by Ctrl-C, each telling where to resume without doubling a ban.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "OstrakFolder.h"
#include "SimulatedServerProcess.h"
#include "TempFolder.h"
#include "breaking_proxy/BreakingProxy.h"
#include "errors/Messages.h"
#include "korvane/KorvaneTS3.h"

#if defined(OSTRAK_BINARY) && defined(SIMULATED_SERVER_BINARY)

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Each;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using test_util::BreakingProxy;
using test_util::BreakPlan;
using test_util::ChildProcess;
using test_util::SimulatedServer;
using test_util::TempFolder;

const std::string kConnectedAndLoggedIn = "Connecting... OK\nLogging in... OK\n";
// Short pauses before connecting again keep the runs short.
const std::string kQuickReconnect = "ReconnectPause=20\n";

std::vector<std::string> Addresses(int count) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) addresses.push_back("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
  return addresses;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// How many address bans of each address virtual server 1 holds.
std::map<std::string, int> BansHeld(uint16_t port) {
  TKorvaneTS3 client("127.0.0.1", port, false);
  client.Login("serveradmin", "secret");
  client.Use(int64_t{1}, false);
  client.IgnoreEmptyResult = true;
  TBanListResponse bans;
  client.BanList(bans);
  std::map<std::string, int> held;
  for (size_t i = 0; i < bans.ip.size(); ++i) {
    if (bans.name[i].empty() && bans.uid[i].empty()) ++held[bans.ip[i]];
  }
  return held;
}

std::map<std::string, int> EachOnce(const std::vector<std::string>& entries) {
  std::map<std::string, int> once;
  for (const std::string& entry : entries) once[entry] = 1;
  return once;
}

// ostrak in a folder of its own, its settings naming a port of 127.0.0.1
// and its list beside it.
class Ostrak : public test_util::OstrakFolder {
 public:
  void Prepare(uint16_t port, const std::string& settings, const std::vector<std::string>& entries) {
    WriteSettings(port, settings);
    WriteList(entries);
  }
};

// Every entry has exactly one line that tells its outcome, in list order;
// the lines of each lost connection and its restoration come in pairs.
void ExpectOneOutcomeLineEach(const std::string& output, const std::vector<std::string>& entries) {
  std::vector<std::string> outcomes;
  size_t lost = 0;
  size_t restored = 0;
  for (const std::string& line : Lines(output)) {
    if (line.find("onnection lost (") != std::string::npos) {
      ++lost;
      continue;
    }
    if (line == "Connection restored") ++restored;
    if (!line.starts_with("Banning ")) continue;
    EXPECT_THAT(line, AnyOf(EndsWith("... OK"), HasSubstr("... already banned (ban ")));
    outcomes.push_back(line.substr(8, line.find("...") - 8));
  }
  EXPECT_EQ(outcomes, entries);
  EXPECT_EQ(lost, restored);
}

// ---- connections broken at random -----------------------------------------------

struct RandomBreaks {
  int pipeline;
  uint64_t seed;
};

void PrintTo(const RandomBreaks& run, std::ostream* out) {
  *out << "Pipeline=" << run.pipeline << " seed " << run.seed;
}

class OstrakThroughBrokenConnections : public ::testing::TestWithParam<RandomBreaks> {};

// Every connection breaks 150 to 700 ms after it opens. The server's lines
// reach ostrak 3 ms apart, so that 300 bans take about two seconds whatever
// the Pipeline: several breaks fall into each run, with bans on their way
// that the server carried out and bans that never reached it.
TEST_P(OstrakThroughBrokenConnections, OneRunBansEveryEntryExactlyOnce) {
  const RandomBreaks& run = GetParam();
  TempFolder folder;
  SimulatedServer server(folder);
  BreakingProxy proxy(server.Port(), BreakingProxy::AtRandom(run.seed, 150ms, 700ms), 3ms);
  const std::vector<std::string> entries = Addresses(300);
  Ostrak ostrak;
  // Every connection breaks: on a loaded machine one may break before a ban
  // on it is answered, and then counts as a failed attempt. The attempts
  // allowed are not what this test is about.
  ostrak.Prepare(proxy.Port(),
                 kQuickReconnect + "Reconnect=20\nPipeline=" + std::to_string(run.pipeline) + "\n",
                 entries);

  ASSERT_EQ(ostrak.Run(), 0) << ostrak.Both();
  EXPECT_GE(proxy.Breaks(), 1u);
  EXPECT_THAT(ostrak.Output(), AllOf(StartsWith(kConnectedAndLoggedIn), EndsWith("\nDone\n")));
  ExpectOneOutcomeLineEach(ostrak.Output(), entries);
  EXPECT_EQ(BansHeld(server.Port()), EachOnce(entries));
  EXPECT_THAT(ostrak.ErrorOutput(), HasSubstr("300 banned, 0 already banned, 0 refused, in "));
}

INSTANTIATE_TEST_SUITE_P(Ostrak, OstrakThroughBrokenConnections,
                         ::testing::Values(RandomBreaks{1, 1}, RandomBreaks{1, 2}, RandomBreaks{1, 3},
                                           RandomBreaks{16, 1}, RandomBreaks{16, 2}, RandomBreaks{16, 3}),
                         [](const ::testing::TestParamInfo<RandomBreaks>& info) {
                           return "Pipeline" + std::to_string(info.param.pipeline) + "Seed" +
                                  std::to_string(info.param.seed);
                         });

// ---- connections broken at chosen moments ---------------------------------------

// ostrak's lines on a connection: 1 login, 2 use, 3 banlist, then the bans,
// entry k on line 3 + k.
struct ChosenBreak {
  const char* name;
  BreakPlan plan;
  int pipeline;
  std::string output;  // after "Connecting... OK"; empty: not compared
};

void PrintTo(const ChosenBreak& run, std::ostream* out) { *out << run.name; }

BreakPlan AtLine(size_t line, bool reachesServer, BreakPlan::Way way, BreakPlan::Side side) {
  BreakPlan plan;
  plan.atClientLine = line;
  plan.lineReachesServer = reachesServer;
  plan.way = way;
  plan.side = side;
  return plan;
}

// The line of a lost connection: its own, or the end of the line begun for
// the ban on its way.
std::string Lost(bool afterOpenLine) {
  return std::string(afterOpenLine ? " connection" : "Connection") + " lost (" +
         detail::FormatMessage(detail::MessageId::ConnectionLost) + "), connecting again\n";
}

std::string Banned(const std::vector<std::string>& entries, size_t from, size_t to) {
  std::string lines;
  for (size_t i = from; i < to; ++i) lines += "Banning " + entries[i] + "... OK\n";
  return lines;
}

const std::vector<std::string> kSix = Addresses(6);

class OstrakBrokenAtAChosenMoment : public ::testing::TestWithParam<ChosenBreak> {};

TEST_P(OstrakBrokenAtAChosenMoment, EveryEntryIsBannedOnce) {
  const ChosenBreak& run = GetParam();
  TempFolder folder;
  SimulatedServer server(folder);
  BreakingProxy proxy(server.Port(), BreakingProxy::InTurn({run.plan}));
  Ostrak ostrak;
  ostrak.Prepare(proxy.Port(), kQuickReconnect + "Pipeline=" + std::to_string(run.pipeline) + "\n", kSix);

  ASSERT_EQ(ostrak.Run(), 0) << ostrak.Both();
  EXPECT_EQ(proxy.Breaks(), 1u);
  if (!run.output.empty()) {
    EXPECT_EQ(ostrak.Output(), "Connecting... OK\n" + run.output) << ostrak.Both();
  }
  EXPECT_EQ(Count(ostrak.Output(), "onnection lost ("), 1u);
  ExpectOneOutcomeLineEach(ostrak.Output(), kSix);
  EXPECT_EQ(BansHeld(server.Port()), EachOnce(kSix));
}

using Way = BreakPlan::Way;
using Side = BreakPlan::Side;

INSTANTIATE_TEST_SUITE_P(
    Ostrak, OstrakBrokenAtAChosenMoment,
    ::testing::Values(
        // The server banned it, the answer was lost: the ban list tells.
        ChosenBreak{"AnswerLost", AtLine(6, true, Way::Reset, Side::Client), 1,
                    "Logging in... OK\n" + Banned(kSix, 0, 2) + "Banning " + kSix[2] + "..." + Lost(true) +
                        "Connection restored\n" + Banned(kSix, 2, 6) + "Done\n"},
        // The ban never reached the server: it is sent again.
        ChosenBreak{"BanLost", AtLine(6, false, Way::Close, Side::Server), 1,
                    "Logging in... OK\n" + Banned(kSix, 0, 2) + "Banning " + kSix[2] + "..." + Lost(true) +
                        "Connection restored\n" + Banned(kSix, 2, 6) + "Done\n"},
        // Bans on their way of which the server carried out some.
        ChosenBreak{"PipelinedAnswersLost", AtLine(7, true, Way::Close, Side::Client), 4, ""},
        ChosenBreak{"PipelinedBansLost", AtLine(6, false, Way::Reset, Side::Server), 4, ""},
        // Before the first ban: the step is taken again.
        ChosenBreak{"WhileReadingTheBanList", AtLine(3, false, Way::Reset, Side::Client), 1,
                    "Logging in... OK\n" + Lost(false) + "Connection restored\n" + Banned(kSix, 0, 6) + "Done\n"},
        ChosenBreak{"AtTheLogin", AtLine(1, false, Way::Close, Side::Client), 1,
                    "Logging in..." + Lost(true) + "Connection restored\nLogging in... OK\n" + Banned(kSix, 0, 6) +
                        "Done\n"}),
    [](const ::testing::TestParamInfo<ChosenBreak>& info) { return std::string(info.param.name); });

// ---- skipping what the server holds ---------------------------------------------

// A run skips the entries the server holds as address bans, and an entry the
// list names twice; a plain rerun of the list bans nothing.
TEST(OstrakRerun, SkipsWhatTheServerHoldsSoThatASecondRunBansNothing) {
  TempFolder folder;
  SimulatedServer server(folder);
  std::vector<std::string> entries = Addresses(5);
  entries.push_back(entries[0]);
  {
    TKorvaneTS3 admin("127.0.0.1", server.Port(), false);
    admin.Login("serveradmin", "secret");
    admin.Use(int64_t{1}, false);
    int64_t banid = 0;
    admin.BanAdd(entries[1], "", "", 0, "earlier", banid);         // ban 1
    admin.BanAdd(entries[3], "somebody", "", 0, "a name", banid);  // ban 2: not an address ban
  }
  Ostrak ostrak;
  ostrak.Prepare(server.Port(), "Pipeline=4\n", entries);

  ASSERT_EQ(ostrak.Run(), 0) << ostrak.Both();
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Banning 10.1.0.1... OK\n"
                                                     "Banning 10.1.0.2... already banned (ban 1)\n"
                                                     "Banning 10.1.0.3... OK\nBanning 10.1.0.4... OK\n"
                                                     "Banning 10.1.0.5... OK\n"
                                                     "Banning 10.1.0.1... already banned (ban 3)\nDone\n");
  EXPECT_THAT(ostrak.ErrorOutput(), HasSubstr("4 banned, 2 already banned, 0 refused, in "));

  ASSERT_EQ(ostrak.Run({"--dry-run"}), 0) << ostrak.Both();
  EXPECT_THAT(ostrak.Output(), AllOf(HasSubstr("Would skip 10.1.0.1: already banned (ban 3)\n"),
                                     HasSubstr("Would skip 10.1.0.4: already banned (ban 5)\n"),
                                     Not(HasSubstr("Would ban"))));

  ASSERT_EQ(ostrak.Run(), 0) << ostrak.Both();
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Banning 10.1.0.1... already banned (ban 3)\n"
                                                     "Banning 10.1.0.2... already banned (ban 1)\n"
                                                     "Banning 10.1.0.3... already banned (ban 4)\n"
                                                     "Banning 10.1.0.4... already banned (ban 5)\n"
                                                     "Banning 10.1.0.5... already banned (ban 6)\n"
                                                     "Banning 10.1.0.1... already banned (ban 3)\nDone\n");
  EXPECT_THAT(ostrak.ErrorOutput(), HasSubstr("0 banned, 6 already banned, 0 refused, in "));
  EXPECT_EQ(BansHeld(server.Port()), EachOnce(entries));
}

// SkipBanned=0 adds every entry, and so does a login that may not list the
// bans, with a warning; the output is that of a run on a server without bans.
TEST(OstrakRerun, AddsEveryEntryWhenToldToOrWhenTheBansCannotBeListed) {
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::string> serverOptions;
    bool warned;
  };
  for (const Case& c : {Case{"SkipBanned=0", "SkipBanned=0\n", {}, false},
                        Case{"ban list denied", "", {"--deny-ban-list"}, true}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    SimulatedServer server(folder, c.serverOptions);
    const std::vector<std::string> entries = Addresses(2);
    Ostrak ostrak;
    ostrak.Prepare(server.Port(), c.settings, entries);
    ASSERT_EQ(ostrak.Run(), 0) << ostrak.Both();
    ASSERT_EQ(ostrak.Run(), 0) << ostrak.Both();
    EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + Banned(entries, 0, 2) + "Done\n");
    EXPECT_EQ(Count(ostrak.ErrorOutput(), "Warning: this login may not read the server's ban list ("), c.warned ? 1u : 0u)
        << ostrak.ErrorOutput();
    EXPECT_EQ(server.LogCount("ban "), 4u);
  }
}

// ---- giving up, and resuming -----------------------------------------------------

// The answer of the second ban is lost; every connection after that is lost
// before a ban is answered, so the attempts are used up. The report names
// the entry whose outcome is unknown, and resuming there doubles nothing.
TEST(OstrakGivingUp, NamesWhereToResumeAndResumingDoublesNoBan) {
  TempFolder folder;
  SimulatedServer server(folder);
  const BreakPlan atTheBanList = AtLine(3, false, Way::Close, Side::Server);
  BreakingProxy proxy(server.Port(),
                      BreakingProxy::InTurn({AtLine(5, true, Way::Reset, Side::Client), atTheBanList, atTheBanList,
                                             atTheBanList}));
  const std::vector<std::string> entries = Addresses(4);
  Ostrak ostrak;
  ostrak.Prepare(proxy.Port(), kQuickReconnect + "Reconnect=2\n", entries);

  EXPECT_EQ(ostrak.Run(), 1);
  const std::string why = detail::FormatMessage(detail::MessageId::ConnectionLost);
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + Banned(entries, 0, 1) + "Banning 10.1.0.2..." + Lost(true) +
                                 "Connection restored\n" + Lost(false) + "Connection restored\n" + Lost(false) +
                                 "Connecting again failed 2 times in a row, the last time: " + why +
                                 "\nEntry 2 was on its way: 10.1.0.2... no answer, it may be banned\n"
                                 "Stopped at entry 2 of 4: --from 2 resumes there; what the server already holds "
                                 "is skipped, so no ban is doubled\n")
      << ostrak.Both();
  EXPECT_EQ(proxy.Connections(), 3u);

  ostrak.Prepare(server.Port(), "", entries);
  ASSERT_EQ(ostrak.Run({"--from", "2"}), 0) << ostrak.Both();
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Skipping entries 1 to 1\n"
                                                     "Banning 10.1.0.2... already banned (ban 2)\n" +
                                 Banned(entries, 2, 4) + "Done\n");
  EXPECT_EQ(BansHeld(server.Port()), EachOnce(entries));
}

// Without reconnecting the first lost connection ends the run, as it did
// before runs could survive one.
TEST(OstrakGivingUp, ReconnectZeroStopsAtTheFirstLostConnection) {
  TempFolder folder;
  SimulatedServer server(folder);
  BreakingProxy proxy(server.Port(), BreakingProxy::InTurn({AtLine(5, true, Way::Close, Side::Server)}));
  const std::vector<std::string> entries = Addresses(3);
  Ostrak ostrak;
  ostrak.Prepare(proxy.Port(), "Reconnect=0\n", entries);
  EXPECT_EQ(ostrak.Run(), 1);
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + Banned(entries, 0, 1) + "Banning 10.1.0.2...TSocketError: " +
                                 detail::FormatMessage(detail::MessageId::ConnectionLost) +
                                 "\nStopped at entry 2 of 3: --from 2 resumes there; what the server already holds "
                                 "is skipped, so no ban is doubled\n");
  EXPECT_EQ(proxy.Connections(), 1u);
}

// ---- Ctrl-C ------------------------------------------------------------------------

// Stopped with Ctrl-C while bans are on their way, with its output going to
// a file: every ban the server holds has its line there, the last line
// says where to resume, and resuming there bans the rest once.
TEST(OstrakStopped, ByCtrlCWritesALineForEveryBanAndWhereToResume) {
  TempFolder folder;
  SimulatedServer server(folder);
  // Lines 5 ms apart: the run takes long enough to be stopped in the middle.
  BreakingProxy proxy(server.Port(), BreakingProxy::InTurn({}), 5ms);
  const std::vector<std::string> entries = Addresses(300);
  Ostrak ostrak;
  ostrak.Prepare(proxy.Port(), "Pipeline=8\n", entries);
  const std::string outputFile = ostrak.Folder().PathOf("output.txt");
  ChildProcess run("/bin/sh", {"-c", "exec \"$0\" --no-wait > \"$1\"", ostrak.Folder().PathOf("ostrak"), outputFile},
                   ostrak.Folder().PathOf("stderr.txt"));
  const auto deadline = std::chrono::steady_clock::now() + test_util::kPatience;
  while (server.LogCount("ban ") < 30 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  run.Signal(SIGINT);
  EXPECT_EQ(run.Finish(), 128 + SIGINT);

  const std::string output = TempFolder::Read(outputFile);
  const std::vector<std::string> lines = Lines(output);
  ASSERT_GE(lines.size(), 3u) << output;
  // The last line names the first entry not banned; every one before it is.
  const std::string& stop = lines.back();
  ASSERT_THAT(stop, StartsWith("Stopped on Ctrl-C at entry ")) << output;
  const size_t resume = std::stoul(stop.substr(std::string("Stopped on Ctrl-C at entry ").size()));
  EXPECT_EQ(stop, "Stopped on Ctrl-C at entry " + std::to_string(resume) + " of 300: --from " +
                      std::to_string(resume) + " resumes there; what the server already holds is skipped, so no ban "
                                               "is doubled");
  ASSERT_GT(resume, 30u);
  ASSERT_LT(resume, 300u);
  const std::vector<std::string> before(entries.begin(), entries.begin() + static_cast<long>(resume - 1));
  EXPECT_EQ(output, kConnectedAndLoggedIn + Banned(entries, 0, resume - 1) + stop + "\n");
  EXPECT_EQ(BansHeld(server.Port()), EachOnce(before));
  EXPECT_THAT(run.ErrorOutput(), HasSubstr(std::to_string(resume - 1) + " banned, 0 already banned, 0 refused"));

  ostrak.Prepare(server.Port(), "Pipeline=8\n", entries);
  ASSERT_EQ(ostrak.Run({"--from", std::to_string(resume)}), 0) << ostrak.Both();
  EXPECT_EQ(BansHeld(server.Port()), EachOnce(entries));
}

}  // namespace
}  // namespace korvane

#endif  // OSTRAK_BINARY && SIMULATED_SERVER_BINARY
