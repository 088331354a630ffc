// End-to-end runs of the ostrak program: the real binary as a child process,
// with its ini and list file in a folder of its own, against a query server
// on 127.0.0.1 (the scriptable fake server in this process, which shows what
// crossed the wire, or the standalone simulated server of the demo).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SimulatedServerProcess.h"
#include "TempFolder.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3.h"
#include "errors/Messages.h"

#if defined(OSTRAK_BINARY) && defined(SIMULATED_SERVER_BINARY)

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using test_util::ChildProcess;
using test_util::CopyProgram;
using test_util::kPatience;
using test_util::ErrorIdOf;
using test_util::SimulatedServer;
using test_util::TempFolder;

// The report of a refused command as ostrak writes it, without its line end.
std::string QueryFailure(const std::string& command, const std::string& text, int64_t id) {
  return "TTS3Error: Die Abfrage konnte nicht ausgeführt werden.\nBefehlsname: " + command +
         "\nFehlertext: " + text + "\nFehlercode: " + std::to_string(id);
}

const std::string kStandardSettings =
    "User=serveradmin\nPass=secret\nServer=1\nDuration=3600\nReason=demo\n";

// Addresses the fake server refuses to ban, as a server refuses a ban it
// cannot take: every one of 203.0.113.0/24.
const std::string kRefusedEntry = "203.0.113.99";
const std::string kOtherRefusedEntry = "203.0.113.98";

// ---- against the fake server --------------------------------------------------

// ostrak in a folder of its own, and a fake server as its peer.
class OstrakRun : public ::testing::Test {
 protected:
  OstrakRun() {
    CopyProgram(folder_, OSTRAK_BINARY, "ostrak");
    server_.OnConnect(Reply().Line("TS3").Line("Welcome to the query interface."));
    AnswerLikeAServer("secret");
  }

  // "Host" and "Port" (the server's port plus portOffset), then the rest.
  void WriteSettings(const std::string& rest, int64_t portOffset = 0) {
    folder_.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(server_.Port() + portOffset) +
                                    "\n" + rest);
  }
  void WriteList(const std::string& bytes) { folder_.Write("Ostrak.txt", bytes); }

  ChildProcess StartOstrak(const std::vector<std::string>& arguments = {}) {
    return ChildProcess(folder_.PathOf("ostrak"), arguments, folder_.PathOf("stderr.txt"));
  }

  // Answers as a query server with the login serveradmin/<password> and the
  // virtual server 1 would; onBanAdd runs before a ban is answered.
  void AnswerLikeAServer(const std::string& password, std::function<void()> onBanAdd = {}) {
    server_.SetHandler([this, password, onBanAdd](const std::string& line) {
      if (line.starts_with("login ")) {
        if (line == "login client_login_name=serveradmin client_login_password=" + password) return Reply().Ok();
        return Reply().Error(520, "invalid\\sloginname\\sor\\spassword");
      }
      if (line.starts_with("use ")) {
        return line == "use sid=1" ? Reply().Ok() : Reply().Error(1024, "invalid\\sserverID");
      }
      // A server without bans.
      if (line == "banlist") return Reply().Error(1281, "database\\sempty\\sresult\\sset");
      if (line.starts_with("banadd ")) {
        if (onBanAdd) onBanAdd();
        if (!line.starts_with("banadd ip=") || line.starts_with("banadd ip=203.0.113.")) {
          return Reply().Error(1538, "invalid\\sparameter");
        }
        return Reply().Line("banid=" + std::to_string(++banCount_)).Ok();
      }
      return Reply().Error(256, "command\\snot\\sfound");
    });
  }

  // Declared before the server, whose handler uses them until it is gone.
  TempFolder folder_;
  std::atomic<int> banCount_{0};
  FakeQueryServer server_;
};

// Runs that go to their end with Enter given at once.
struct CompleteRun {
  const char* name;
  std::string settings;  // after Host and Port
  std::string list;
  std::string serverPassword;
  int64_t portOffset;
  std::string output;
  int exitCode;
  std::vector<std::string> received;
};

void PrintTo(const CompleteRun& run, std::ostream* out) { *out << run.name; }

class OstrakCompleteRun : public OstrakRun, public ::testing::WithParamInterface<CompleteRun> {};

TEST_P(OstrakCompleteRun, WritesTheStepsAndSendsTheCommands) {
  const CompleteRun& run = GetParam();
  AnswerLikeAServer(run.serverPassword);
  WriteSettings(run.settings, run.portOffset);
  WriteList(run.list);

  ChildProcess ostrak = StartOstrak();
  ostrak.Input("\n");
  const int exitCode = ostrak.Finish();

  EXPECT_EQ(ostrak.Output(), run.output) << ostrak.ErrorOutput();
  EXPECT_EQ(exitCode, run.exitCode);
  EXPECT_EQ(server_.ReceivedLines(), run.received);
}

const std::string kLogin = "login client_login_name=serveradmin client_login_password=secret";
// Before its first ban ostrak reads which bans the server holds.
const std::string kBanList = "banlist";
const std::string kConnectedAndLoggedIn = "Connecting... OK\nLogging in... OK\n";

INSTANTIATE_TEST_SUITE_P(
    Ostrak, OstrakCompleteRun,
    ::testing::Values(
        CompleteRun{"ThreeEntriesAreBannedInOrder", kStandardSettings,
                    "192.0.2.10\n2001:db8::7\n198.51.100.23\n", "secret", 0,
                    kConnectedAndLoggedIn +
                        "Banning 192.0.2.10... OK\nBanning 2001:db8::7... OK\nBanning 198.51.100.23... OK\nDone\n",
                    0,
                    {kLogin, "use sid=1", kBanList, "banadd ip=192.0.2.10 time=3600 banreason=demo",
                     "banadd ip=2001:db8::7 time=3600 banreason=demo",
                     "banadd ip=198.51.100.23 time=3600 banreason=demo"}},
        CompleteRun{"EmptyListBansNothingButSelectsTheServer", kStandardSettings, "", "secret", 0,
                    kConnectedAndLoggedIn + "Done\n", 0, {kLogin, "use sid=1"}},
        CompleteRun{"BlanksInsideAPatternAndTheReasonTravelEscaped",
                    "Pass=secret\nDuration=60\nReason=  spam; see rules \nPatterns=1\n", " 192.0.2.1 x \n", "secret",
                    0, kConnectedAndLoggedIn + "Banning 192.0.2.1 x... OK\nDone\n", 0,
                    {kLogin, "use sid=1", kBanList, "banadd ip=192.0.2.1\\sx time=60 banreason=spam;\\ssee\\srules"}},
        CompleteRun{"MissingSettingsTakeTheirDefaults", "", "192.0.2.10\n", "", 0,
                    kConnectedAndLoggedIn + "Banning 192.0.2.10... OK\nDone\n", 0,
                    {"login client_login_name=serveradmin client_login_password=", "use sid=1", kBanList,
                     "banadd ip=192.0.2.10 time=0 banreason="}},
        CompleteRun{"OnlyTheLow16BitsOfThePortCount", kStandardSettings, "", "secret", 3 * 65536,
                    kConnectedAndLoggedIn + "Done\n", 0, {kLogin, "use sid=1"}},
        CompleteRun{"WrongPasswordStopsAtTheLogin", "Pass=wrong\n", "192.0.2.10\n", "secret", 0,
                    "Connecting... OK\nLogging in..." +
                        QueryFailure("login", "invalid loginname or password", 520) + "\n",
                    1, {"login client_login_name=serveradmin client_login_password=wrong"}},
        CompleteRun{"UnknownVirtualServerStopsAtUse", "Pass=secret\nServer=7\n", "192.0.2.10\n", "secret", 0,
                    kConnectedAndLoggedIn + QueryFailure("use", "invalid serverID", 1024) + "\n", 1,
                    {kLogin, "use sid=7"}}),
    [](const ::testing::TestParamInfo<CompleteRun>& info) { return std::string(info.param.name); });

// A failure before the server is selected leaves the connection open until
// the program ends; a failure from then on closes it before the report.
struct FailedRun {
  const char* name;
  std::string list;
  ::testing::Matcher<std::string> output;
  std::vector<std::string> received;
  bool closedBeforeReport;
  std::string settings = kStandardSettings;  // after Host and Port
};

void PrintTo(const FailedRun& run, std::ostream* out) { *out << run.name; }

class OstrakFailedRun : public OstrakRun, public ::testing::WithParamInterface<FailedRun> {};

TEST_P(OstrakFailedRun, ReportsAndWaitsWithTheConnectionInTheRightState) {
  const FailedRun& run = GetParam();
  WriteSettings(run.settings);
  WriteList(run.list);

  ChildProcess ostrak = StartOstrak();
  ASSERT_TRUE(ostrak.WaitForOutput("Error: ")) << ostrak.Output() << ostrak.ErrorOutput();
  // ostrak now waits for Enter.
  if (run.closedBeforeReport) {
    EXPECT_TRUE(server_.WaitForDisconnect());
  } else {
    EXPECT_FALSE(server_.WaitForDisconnect(300ms));
  }
  ostrak.Input("\n");
  const int exitCode = ostrak.Finish();

  EXPECT_THAT(ostrak.Output(), run.output) << ostrak.ErrorOutput();
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(server_.ReceivedLines(), run.received);
  EXPECT_TRUE(server_.WaitForDisconnect(kPatience));
}

INSTANTIATE_TEST_SUITE_P(
    Ostrak, OstrakFailedRun,
    ::testing::Values(
        FailedRun{"RefusedLoginLeavesTheConnectionOpen", "192.0.2.10\n",
                  ::testing::Eq("Connecting... OK\nLogging in..." +
                                QueryFailure("login", "invalid loginname or password", 520) + "\n"),
                  {"login client_login_name=serveradmin client_login_password=wrong"}, false, "Pass=wrong\n"},
        FailedRun{"RefusedEntryStopsTheBans", "192.0.2.10\n" + kRefusedEntry + "\n192.0.2.30\n",
                  ::testing::Eq(kConnectedAndLoggedIn + "Banning 192.0.2.10... OK\nBanning " + kRefusedEntry + "..." +
                                QueryFailure("banadd", "invalid parameter", 1538) +
                                "\nStopped at entry 2 of 3: --from 2 resumes there, --from 3 goes on after it; what "
                                "the server already holds is skipped, so no ban is doubled\n"),
                  {kLogin, "use sid=1", kBanList, "banadd ip=192.0.2.10 time=3600 banreason=demo",
                   "banadd ip=" + kRefusedEntry + " time=3600 banreason=demo"},
                  true}),
    [](const ::testing::TestParamInfo<FailedRun>& info) { return std::string(info.param.name); });

TEST_F(OstrakRun, UnreachableServerFailsAtConnecting) {
  uint16_t closedPort = 0;
  {
    FakeQueryServer gone;
    closedPort = gone.Port();
  }
  folder_.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(closedPort) + "\n");
  WriteList("192.0.2.10\n");

  ChildProcess ostrak = StartOstrak();
  ostrak.Input("\n");
  EXPECT_EQ(ostrak.Finish(), 1);
  EXPECT_THAT(ostrak.Output(), AllOf(StartsWith("Connecting...TSocketError: "), EndsWith("\n")));
  EXPECT_EQ(std::count(ostrak.Output().begin(), ostrak.Output().end(), '\n'), 1);
}

// Something other than a query server on the port: ostrak says what
// answered, stops at once (not after a command's timeout of 5 s) and never
// sends the login there.
TEST_F(OstrakRun, APortWhereNoQueryServerGreetsStopsAtConnecting) {
  struct Case {
    const char* name;
    std::optional<Reply> greeting;
    std::string answered;
  };
  const std::vector<Case> cases = {
      {"a socket that never speaks", std::nullopt, ": nothing within 1 s"},
      {"a server of another protocol", Reply().Bytes("220 mail.example.org ESMTP\r\n"),
       " but a server that sent: 220 mail.example.org ESMTP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeQueryServer other;
    if (c.greeting) other.OnConnect(*c.greeting);
    const std::string port = std::to_string(other.Port());
    folder_.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + port + "\nPass=secret\n");
    WriteList("192.0.2.10\n");

    const auto start = std::chrono::steady_clock::now();
    ChildProcess ostrak = StartOstrak();
    ostrak.Input("\n");
    EXPECT_EQ(ostrak.Finish(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(ostrak.Output(), "Connecting...TSocketError: No query server answered at 127.0.0.1:" + port +
                                   c.answered + "; check Port and Protocol in [Settings]\n")
        << ostrak.ErrorOutput();
    EXPECT_TRUE(other.ReceivedLines().empty());
  }
}

TEST_F(OstrakRun, EndOfInputEndsTheFinalWait) {
  WriteSettings(kStandardSettings);
  WriteList("192.0.2.10\n");

  ChildProcess ostrak = StartOstrak();
  ostrak.CloseInput();
  EXPECT_EQ(ostrak.Finish(), 0);
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Banning 192.0.2.10... OK\nDone\n");
}

TEST_F(OstrakRun, ChangedSettingsApplyToTheFollowingBans) {
  WriteSettings("Pass=secret\nDuration=60\nReason=first\n");
  // Written long ago: ostrak reads it once and then only looks whether it
  // changed.
  const timespec longAgo[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder_.PathOf("ostrak.ini").c_str(), longAgo, 0), 0);
  WriteList("192.0.2.1\n192.0.2.2\n192.0.2.3\n");
  // Edited while the first ban waits for its answer.
  std::atomic<bool> edited{false};
  AnswerLikeAServer("secret", [&] {
    if (!edited.exchange(true)) WriteSettings("Pass=secret\nDuration=120\nReason=second reason\n");
  });

  ChildProcess ostrak = StartOstrak();
  ostrak.Input("\n");
  EXPECT_EQ(ostrak.Finish(), 0) << ostrak.Output() << ostrak.ErrorOutput();

  EXPECT_THAT(server_.ReceivedLines(),
              ElementsAre(kLogin, "use sid=1", kBanList, "banadd ip=192.0.2.1 time=60 banreason=first",
                          "banadd ip=192.0.2.2 time=120 banreason=second\\sreason",
                          "banadd ip=192.0.2.3 time=120 banreason=second\\sreason"));
}

// An edit made while a ban waits for its answer applies from the very next
// ban on, edit after edit.
TEST_F(OstrakRun, EachEditAppliesFromTheNextBanOn) {
  WriteSettings("Pass=secret\nDuration=0\nReason=r0\n");
  constexpr int kBans = 100;
  std::string list;
  std::vector<std::string> expected = {kLogin, "use sid=1", kBanList};
  for (int i = 1; i <= kBans; ++i) {
    const std::string entry = "192.0.2." + std::to_string(i);
    list += entry + "\n";
    const std::string edit = std::to_string(i - 1);
    expected.push_back("banadd ip=" + entry + " time=" + edit + " banreason=r" + edit);
  }
  WriteList(list);
  std::atomic<int> edits{0};
  AnswerLikeAServer("secret", [&] {
    const std::string edit = std::to_string(++edits);
    WriteSettings("Pass=secret\nDuration=" + edit + "\nReason=r" + edit + "\n");
  });

  ChildProcess ostrak = StartOstrak({"--no-wait"});
  EXPECT_EQ(ostrak.Finish(), 0) << ostrak.Output() << ostrak.ErrorOutput();
  EXPECT_EQ(server_.ReceivedLines(), expected);
}

// ---- several bans in flight ----------------------------------------------------------

TEST_F(OstrakRun, BansInFlightShowTheSameLinesAsBansOneByOne) {
  WriteList("192.0.2.1\n192.0.2.2\n192.0.2.3\n192.0.2.4\n192.0.2.5\n");
  std::vector<std::string> outputs;
  std::vector<std::vector<std::string>> received;
  for (const char* pipeline : {"1", "3", "32"}) {
    SCOPED_TRACE(pipeline);
    server_.ClearReceived();
    WriteSettings(kStandardSettings + "Pipeline=" + pipeline + "\n");
    ChildProcess ostrak = StartOstrak({"--no-wait"});
    EXPECT_EQ(ostrak.Finish(), 0) << ostrak.ErrorOutput();
    outputs.push_back(ostrak.Output());
    received.push_back(server_.ReceivedLines());
  }
  EXPECT_EQ(outputs[0], kConnectedAndLoggedIn +
                            "Banning 192.0.2.1... OK\nBanning 192.0.2.2... OK\nBanning 192.0.2.3... OK\n"
                            "Banning 192.0.2.4... OK\nBanning 192.0.2.5... OK\nDone\n");
  EXPECT_THAT(outputs, ::testing::Each(outputs[0]));
  EXPECT_THAT(received, ::testing::Each(received[0]));
}

TEST_F(OstrakRun, BansInFlightAreSentBeforeTheFirstAnswerComes) {
  WriteSettings(kStandardSettings + "Pipeline=3\n");
  WriteList("192.0.2.1\n192.0.2.2\n192.0.2.3\n192.0.2.4\n");
  server_.SetHandler([](const std::string& line) {
    if (line.starts_with("banadd ip=192.0.2.1 ")) return Reply().Delay(2s).Line("banid=1").Ok();
    return line.starts_with("banadd ") ? Reply().Line("banid=2").Ok() : Reply().Ok();
  });
  ChildProcess ostrak = StartOstrak({"--no-wait"});
  ASSERT_TRUE(server_.WaitForLines(4, kPatience));  // login, use, the ban list, the first ban
  // Three bans on their way while the first answer is held back.
  EXPECT_TRUE(server_.WaitForLines(6, 1500ms));
  EXPECT_EQ(ostrak.Finish(), 0);
  EXPECT_EQ(server_.ReceivedLines().size(), 7u);
  EXPECT_THAT(ostrak.Output(), EndsWith("Banning 192.0.2.4... OK\nDone\n"));
}

// A refused ban reports as in a run one by one; then what became of each
// ban already sent behind it, one line each, and where to resume.
TEST_F(OstrakRun, RefusedBanWithBansBehindItReportsEachOfThem) {
  WriteSettings(kStandardSettings + "Pipeline=4\n");
  WriteList("192.0.2.1\n" + kRefusedEntry + "\n192.0.2.3\n" + kOtherRefusedEntry + "\n192.0.2.5\n192.0.2.6\n");
  ChildProcess ostrak = StartOstrak({"--no-wait"});
  EXPECT_EQ(ostrak.Finish(), 1);
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Banning 192.0.2.1... OK\nBanning " + kRefusedEntry + "..." +
                                 QueryFailure("banadd", "invalid parameter", 1538) +
                                 "\nEntry 3 was sent too: 192.0.2.3... banned\n"
                                 "Entry 4 was sent too: " + kOtherRefusedEntry + "... refused (1538: invalid parameter)\n"
                                 "Entry 5 was sent too: 192.0.2.5... banned\n"
                                 "Stopped at entry 2 of 6: --from 2 resumes there, --from 3 goes on after it; what "
                                 "the server already holds is skipped, so no ban is doubled\n");
  // The sixth was never sent: the window had moved on by one ban only.
  EXPECT_THAT(server_.ReceivedLines(),
              ElementsAre(kLogin, "use sid=1", kBanList, "banadd ip=192.0.2.1 time=3600 banreason=demo",
                          "banadd ip=" + kRefusedEntry + " time=3600 banreason=demo",
                          "banadd ip=192.0.2.3 time=3600 banreason=demo",
                          "banadd ip=" + kOtherRefusedEntry + " time=3600 banreason=demo",
                          "banadd ip=192.0.2.5 time=3600 banreason=demo"));
}

// Without reconnecting, a lost connection ends the run.
TEST_F(OstrakRun, ConnectionLostWithBansInFlightReportsEachAsPerhapsBanned) {
  WriteSettings(kStandardSettings + "Pipeline=4\nReconnect=0\n");
  WriteList("192.0.2.1\n192.0.2.2\n192.0.2.3\n192.0.2.4\n");
  // Silent on the second and third ban; the fourth ends the connection.
  server_.SetHandler([](const std::string& line) {
    if (!line.starts_with("banadd ")) return Reply().Ok();
    if (line.starts_with("banadd ip=192.0.2.1 ")) return Reply().Line("banid=1").Ok();
    return line.starts_with("banadd ip=192.0.2.4 ") ? Reply().Close() : Reply().Silence();
  });
  ChildProcess ostrak = StartOstrak({"--no-wait"});
  EXPECT_EQ(ostrak.Finish(), 1);
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Banning 192.0.2.1... OK\nBanning 192.0.2.2...TSocketError: " +
                                 detail::FormatMessage(detail::MessageId::ConnectionLost) +
                                 "\nEntry 3 was sent too: 192.0.2.3... no answer, it may be banned (TSocketError)\n"
                                 "Entry 4 was sent too: 192.0.2.4... no answer, it may be banned (TSocketError)\n"
                                 "Stopped at entry 2 of 4: --from 2 resumes there; what the server already holds is "
                                 "skipped, so no ban is doubled\n");
}

// ---- the command line --------------------------------------------------------------

TEST_F(OstrakRun, WrongCommandLinesGiveTheUsageAndExitCode2WithoutConnecting) {
  WriteSettings(kStandardSettings);
  const std::vector<std::vector<std::string>> wrong = {
      {"--frobnicate"}, {"--from", "0"}, {"--from", "x"}, {"--from"}, {"--config"}, {"--list="},
      {"--no-wait=1"},  {"extra"},
  };
  for (const auto& arguments : wrong) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    ChildProcess ostrak = StartOstrak(arguments);
    EXPECT_EQ(ostrak.Finish(), 2);
    EXPECT_EQ(ostrak.Output(), "");
    // One line, and where the usage is.
    const std::string error = ostrak.ErrorOutput();
    EXPECT_THAT(error, AllOf(StartsWith("ostrak: "), EndsWith("\ntry ostrak --help\n")));
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2);
  }
  EXPECT_EQ(server_.ConnectionCount(), 0u);
}

TEST_F(OstrakRun, HelpListsEveryOptionAndSetting) {
  ChildProcess ostrak = StartOstrak({"--help"});
  EXPECT_EQ(ostrak.Finish(), 0);
  for (const char* name : {"--config", "--list", "--from", "--dry-run", "--no-wait", "--version", "--help", "Host=",
                           "Port=", "User=", "Pass=", "OSTRAK_PASS", "Server=", "Duration=", "Reason=",
                           "Pipeline=", "Patterns=", "Protocol=", "KeyFile=", "KnownHosts=", "HostKey=", "FloodRetry=",
                           "FloodCommands=", "FloodSeconds=", "SkipBanned=", "Reconnect=", "ReconnectPause="}) {
    EXPECT_THAT(ostrak.Output(), HasSubstr(name));
  }
  ChildProcess version = StartOstrak({"--version"});
  EXPECT_EQ(version.Finish(), 0);
  EXPECT_THAT(version.Output(), StartsWith("ostrak "));
}

TEST_F(OstrakRun, FilesElsewhereThePasswordFromTheEnvironmentAndNoWait) {
  folder_.Write("elsewhere.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(server_.Port()) +
                                     "\nPass=wrong\nDuration=5\n");
  folder_.Write("bans.txt", "192.0.2.1\n");
  ::setenv("OSTRAK_PASS", "secret", 1);
  ChildProcess ostrak = StartOstrak({"--config", folder_.PathOf("elsewhere.ini"), "--list=" + folder_.PathOf("bans.txt"),
                                     "--no-wait"});
  ::unsetenv("OSTRAK_PASS");
  // No Enter is given and the input stays open: --no-wait ends the run by itself.
  EXPECT_EQ(ostrak.Finish(), 0);
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Banning 192.0.2.1... OK\nDone\n");
  EXPECT_THAT(server_.ReceivedLines(),
              ElementsAre(kLogin, "use sid=1", kBanList, "banadd ip=192.0.2.1 time=5 banreason="));
}

TEST_F(OstrakRun, FromResumesAtTheGivenEntry) {
  WriteSettings(kStandardSettings);
  WriteList("192.0.2.1\n192.0.2.2\n192.0.2.3\n");
  ChildProcess ostrak = StartOstrak({"--from", "3", "--no-wait"});
  EXPECT_EQ(ostrak.Finish(), 0);
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Skipping entries 1 to 2\nBanning 192.0.2.3... OK\nDone\n");
  EXPECT_THAT(server_.ReceivedLines(),
              ElementsAre(kLogin, "use sid=1", kBanList, "banadd ip=192.0.2.3 time=3600 banreason=demo"));

  // Beyond the end: a usage error, found before connecting.
  ChildProcess beyond = StartOstrak({"--from", "4", "--no-wait"});
  EXPECT_EQ(beyond.Finish(), 2);
  EXPECT_EQ(beyond.Output(), "");
  EXPECT_THAT(beyond.ErrorOutput(),
              EndsWith("ostrak: --from 4 lies beyond the end of the list, which has 3 entries\ntry ostrak --help\n"));
  EXPECT_EQ(server_.ConnectionCount(), 1u);
}

TEST_F(OstrakRun, DryRunSelectsTheServerChecksTheListAndBansNothing) {
  WriteSettings(kStandardSettings);
  WriteList("192.0.2.1\n192.0.2.2\n");
  ChildProcess ostrak = StartOstrak({"--dry-run", "--no-wait"});
  EXPECT_EQ(ostrak.Finish(), 0);
  EXPECT_EQ(ostrak.Output(),
            kConnectedAndLoggedIn + "Would ban 192.0.2.1\nWould ban 192.0.2.2\nDone (dry run: nothing banned)\n");
  EXPECT_THAT(server_.ReceivedLines(), ElementsAre(kLogin, "use sid=1", kBanList));

  // Every line from the first entry to ban on, skipped ones too.
  server_.ClearReceived();
  WriteList("192.0.2.1\n\n# spam, 2026\n192.0.2.2\n");
  ChildProcess skipping = StartOstrak({"--dry-run", "--no-wait", "--from", "2"});
  EXPECT_EQ(skipping.Finish(), 0);
  EXPECT_EQ(skipping.Output(), kConnectedAndLoggedIn +
                                   "Skipping entries 1 to 1\nLine 2 is blank: skipped\nLine 3 is a comment: skipped\n"
                                   "Would ban 192.0.2.2\nDone (dry run: nothing banned)\n");
  EXPECT_THAT(server_.ReceivedLines(), ElementsAre(kLogin, "use sid=1", kBanList));
}

// ---- against the simulated server of the demo ------------------------------------

TEST(OstrakWithSimulatedServer, BansTheDemoListOnTheSelectedServer) {
  TempFolder folder;
  SimulatedServer server(folder);
  CopyProgram(folder, OSTRAK_BINARY, "ostrak");
  folder.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(server.Port()) +
                                 "\nPass=secret\nServer=2\nDuration=3600\nReason=demo ban\n");
  folder.Write("Ostrak.txt", "192.0.2.10\n2001:db8::7\n198.51.100.23\n");

  ChildProcess ostrak(folder.PathOf("ostrak"), {}, folder.PathOf("stderr.txt"));
  ostrak.Input("\n");
  ASSERT_EQ(ostrak.Finish(), 0) << ostrak.Output() << ostrak.ErrorOutput();
  EXPECT_THAT(ostrak.Output(), EndsWith("Banning 198.51.100.23... OK\nDone\n"));

  TKorvaneTS3 client("127.0.0.1", server.Port(), false);
  client.Login("serveradmin", "secret");
  client.Use(int64_t{2}, false);
  TBanListResponse bans;
  client.BanList(bans);
  EXPECT_THAT(bans.ip, ElementsAre("192.0.2.10", "2001:db8::7", "198.51.100.23"));
  EXPECT_THAT(bans.reason, ElementsAre("demo ban", "demo ban", "demo ban"));
  EXPECT_THAT(bans.duration, ElementsAre(3600, 3600, 3600));
  // The bans belong to server 2 alone.
  client.Use(int64_t{1}, false);
  EXPECT_EQ(ErrorIdOf([&] { client.BanList(bans); }), 1281);

  EXPECT_EQ(server.Stop(), 0);
}

// ---- the server's flood limit --------------------------------------------------------

// ostrak against a simulated server with these options, banning the list
// with the settings given after the standard ones; what it wrote, its exit
// code and what the server logged about flood refusals.
struct FloodRun {
  std::string output;
  int exitCode;
  size_t floodRefusals;
  size_t bansHeld;
};

FloodRun RunAgainstSimulatedServer(const std::vector<std::string>& serverOptions, const std::string& settings,
                                   const std::string& list) {
  TempFolder folder;
  SimulatedServer server(folder, serverOptions);
  CopyProgram(folder, OSTRAK_BINARY, "ostrak");
  folder.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(server.Port()) + "\n" +
                                 kStandardSettings + settings);
  folder.Write("Ostrak.txt", list);
  ChildProcess ostrak(folder.PathOf("ostrak"), {"--no-wait"}, folder.PathOf("stderr.txt"));
  FloodRun run{"", ostrak.Finish(), 0, 0};
  run.output = ostrak.Output();
  run.floodRefusals = server.LogCount("refused as flooding");
  run.bansHeld = server.LogCount("ban ");
  return run;
}

std::string Addresses(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) list += "192.0.2." + std::to_string(i) + "\n";
  return list;
}

// The usual limit for an address not on the server's whitelist, 10 commands
// within 3 seconds: without retry the eighth ban is refused (login, use and
// the ban list count too).
TEST(OstrakWithSimulatedServer, BansAThirtyEntryListUnderTheFloodLimitWithTheOutputOfAnUnlimitedRun) {
  const FloodRun unlimited = RunAgainstSimulatedServer({}, "", Addresses(30));
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.output;
  EXPECT_EQ(unlimited.floodRefusals, 0u);

  const FloodRun limited = RunAgainstSimulatedServer({"--flood-limit", "10/3"}, "", Addresses(30));
  EXPECT_EQ(limited.exitCode, 0);
  EXPECT_EQ(limited.output, unlimited.output);
  EXPECT_GE(limited.floodRefusals, 1u);
  EXPECT_EQ(limited.bansHeld, 30u);

  const FloodRun withoutRetry = RunAgainstSimulatedServer({"--flood-limit", "10/3"}, "FloodRetry=0\n", Addresses(30));
  EXPECT_EQ(withoutRetry.exitCode, 1);
  EXPECT_THAT(withoutRetry.output,
              AllOf(HasSubstr("Banning 192.0.2.7... OK\nBanning 192.0.2.8..." +
                              QueryFailure("banadd", "client is flooding", 524) + "\n"),
                    EndsWith("Stopped at entry 8 of 30: --from 8 resumes there, --from 9 goes on after it; what "
                             "the server already holds is skipped, so no ban is doubled\n")));
}

// With several bans in flight a refused one is sent again, not reported;
// pacing below the server's limit leaves nothing to refuse.
TEST(OstrakWithSimulatedServer, PipelinedBansRideOutTheFloodLimitAndPacingAvoidsIt) {
  const std::string list = Addresses(25);
  const FloodRun unlimited = RunAgainstSimulatedServer({}, "Pipeline=8\n", list);
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.output;

  const FloodRun retried = RunAgainstSimulatedServer({"--flood-limit", "10/1"}, "Pipeline=8\n", list);
  EXPECT_EQ(retried.exitCode, 0);
  EXPECT_EQ(retried.output, unlimited.output);
  EXPECT_GE(retried.floodRefusals, 1u);
  EXPECT_EQ(retried.bansHeld, 25u);

  // Paced well below the limit: a line that arrives late at a busy server
  // brings it closer to the next ones than it left.
  const std::string shortList = Addresses(12);
  const FloodRun unlimitedShort = RunAgainstSimulatedServer({}, "Pipeline=8\n", shortList);
  const FloodRun paced = RunAgainstSimulatedServer(
      {"--flood-limit", "10/1"}, "Pipeline=8\nFloodRetry=0\nFloodCommands=4\nFloodSeconds=1\n", shortList);
  EXPECT_EQ(paced.exitCode, 0);
  EXPECT_EQ(paced.output, unlimitedShort.output);
  EXPECT_EQ(paced.floodRefusals, 0u);
}

TEST(OstrakWithSimulatedServer, RefusesWhatAQueryServerRefuses) {
  TempFolder folder;
  SimulatedServer server(folder);
  TKorvaneTS3 client("127.0.0.1", server.Port(), false);
  int64_t banid = 0;

  EXPECT_EQ(ErrorIdOf([&] { client.Use(int64_t{1}, false); }), 518);  // not logged in
  EXPECT_EQ(ErrorIdOf([&] { client.Login("serveradmin", "wrong"); }), 520);
  EXPECT_EQ(ErrorIdOf([&] { client.Login("serveradmin", "secret"); }), 0);
  EXPECT_EQ(ErrorIdOf([&] { client.BanAdd("192.0.2.1", "", "", 0, "", banid); }), 1024);  // no server selected
  EXPECT_EQ(ErrorIdOf([&] { client.Use(int64_t{3}, false); }), 1024);
  EXPECT_EQ(ErrorIdOf([&] { client.Use(int64_t{1}, false); }), 0);
  EXPECT_EQ(ErrorIdOf([&] { client.BanAdd("", "", "", 0, "", banid); }), 1538);
  EXPECT_EQ(ErrorIdOf([&] { client.Execute("serverstop", "sid", "1"); }), 256);

  EXPECT_EQ(ErrorIdOf([&] { client.BanAdd("192.0.2.1", "", "", 0, "", banid); }), 0);
  EXPECT_EQ(ErrorIdOf([&] { client.BanDel(banid); }), 0);
  EXPECT_EQ(ErrorIdOf([&] { client.BanDel(banid); }), 1281);

  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace korvane

#endif  // OSTRAK_BINARY && SIMULATED_SERVER_BINARY
