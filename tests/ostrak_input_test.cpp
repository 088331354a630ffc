// ostrak with the settings and list files people write, end to end: the
// real binary against the simulated server. Input it cannot use stops the
// run before anything is sent; a list as people write it is banned as the
// addresses it holds; what ostrak tells about its input goes to standard
// error, so that standard output stays the steps of the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "SimulatedServerProcess.h"
#include "TempFolder.h"

#if defined(OSTRAK_BINARY) && defined(SIMULATED_SERVER_BINARY)

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using test_util::ChildProcess;
using test_util::SimulatedServer;
using test_util::TempFolder;

const std::string kDone =
    "Connecting... OK\nLogging in... OK\nBanning 198.51.100.7... OK\nBanning 192.0.2.1... OK\nDone\n";

struct Outcome {
  int exitCode;
  std::string output;
  std::string errorOutput;
};

// ostrak beside its files in a folder of its own, against a simulated
// server of its own.
class OstrakInput : public ::testing::Test {
 protected:
  OstrakInput() { test_util::CopyProgram(folder_, OSTRAK_BINARY, "ostrak"); }

  // Host, Port and Pass for the server, then the rest.
  void WriteSettings(const std::string& rest) {
    folder_.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(server_.Port()) +
                                    "\nPass=secret\n" + rest);
  }
  void WriteList(const std::string& bytes) { folder_.Write("Ostrak.txt", bytes); }

  // Enter is given at once.
  Outcome RunOstrak(const std::vector<std::string>& arguments = {}) {
    ChildProcess ostrak(folder_.PathOf("ostrak"), arguments, folder_.PathOf("stderr.txt"));
    ostrak.Input("\n");
    const int exitCode = ostrak.Finish();
    return {exitCode, ostrak.Output(), ostrak.ErrorOutput()};
  }

  // The addresses of the bans the server took, in order.
  std::vector<std::string> BansHeld() {
    std::vector<std::string> addresses;
    const std::string log = server_.ErrorOutput();
    for (size_t at = log.find(" ip=\""); at != std::string::npos; at = log.find(" ip=\"", at + 1)) {
      const size_t start = at + 5;
      addresses.push_back(log.substr(start, log.find('"', start) - start));
    }
    return addresses;
  }
  bool AnythingSent() { return server_.LogCount("login as") > 0; }

  TempFolder folder_;
  SimulatedServer server_{folder_};
};

struct RefusedInput {
  const char* name;
  std::string settings;  // after Host, Port and Pass
  std::string list;
  std::vector<std::string> arguments;
  std::string reason;  // on standard error
  void (*prepare)(const TempFolder&) = nullptr;
};

void PrintTo(const RefusedInput& input, std::ostream* out) { *out << input.name; }

class OstrakRefusedInput : public OstrakInput, public ::testing::WithParamInterface<RefusedInput> {};

TEST_P(OstrakRefusedInput, StopsTheRunBeforeAnythingIsSent) {
  const RefusedInput& input = GetParam();
  WriteSettings(input.settings);
  WriteList(input.list);
  if (input.prepare) input.prepare(folder_);
  std::vector<std::string> arguments = input.arguments;
  for (std::string& argument : arguments) {
    if (argument.starts_with("@")) argument = folder_.PathOf(argument.substr(1));
  }

  const Outcome run = RunOstrak(arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_THAT(run.errorOutput, AllOf(HasSubstr(input.reason), HasSubstr("nothing was sent")));
  EXPECT_FALSE(AnythingSent());
}

const std::string kList = "198.51.100.7\n192.0.2.1\n";

INSTANTIATE_TEST_SUITE_P(
    Ostrak, OstrakRefusedInput,
    ::testing::Values(
        RefusedInput{"ConfigFileMissing", "", kList, {"--config", "@none.ini"},
                     "none.ini cannot be read: No such file"},
        RefusedInput{"ConfigNamingAFolder", "", kList, {"--config", "@"}, "cannot be read: Is a directory"},
        RefusedInput{"DefaultSettingsFileUnreadable", "", kList, {}, "ostrak.ini cannot be read: Is a directory",
                     [](const TempFolder& folder) {
                       std::remove(folder.PathOf("ostrak.ini").c_str());
                       ::mkdir(folder.PathOf("ostrak.ini").c_str(), 0700);
                     }},
        RefusedInput{"DurationThatIsNoNumber", "Duration=1h\n", kList, {},
                     "ostrak.ini line 5: Duration=1h is not a whole number of seconds"},
        RefusedInput{"PipelineThatIsNoNumber", "Pipeline=abc\n", kList, {},
                     "line 5: Pipeline=abc is not a whole number"},
        RefusedInput{"EntryThatIsNoAddress", "", "198.51.100.7\nnot an address\n# fine\n", {},
                     "line 2: \"not an address\" is not an IPv4 or IPv6 address"},
        RefusedInput{"ZeroBytes", "", std::string("198.51.100.7\n192.0\0.2.1\n", 24), {},
                     "line 2: \"192.0\xEF\xBF\xBD.2.1\" holds a zero byte"},
        RefusedInput{"MissingList", "", kList, {"--list", "@none.txt"}, "none.txt cannot be read: No such file"}),
    [](const ::testing::TestParamInfo<RefusedInput>& info) { return std::string(info.param.name); });

// Lists as people write them: blanks around entries, comments, blank
// lines, CR LF, UTF-16 with and without a byte-order mark. Standard output
// is that of a list of bare addresses.
TEST_F(OstrakInput, ListsAsPeopleWriteThemBanTheirAddresses) {
  const std::string messy = "   198.51.100.7  \r\n# blocked 2026\r\n\r\n\t192.0.2.1\r\n";
  auto utf16 = [](const std::string& text, bool bigEndian) {
    std::string bytes;
    for (const char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  const struct {
    const char* name;
    std::string list;
    std::string encoding;
  } lists[] = {
      {"UTF-8", messy, "UTF-8"},
      {"UTF-16LE without mark", utf16(messy, false), "UTF-16LE without byte-order mark"},
      {"UTF-16BE", "\xFE\xFF" + utf16(messy, true), "UTF-16BE"},
  };
  // Each list bans the same addresses again: none is skipped as held.
  WriteSettings("Duration=3600\nReason=demo\nSkipBanned=0\n");
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    WriteList(list.list);
    const size_t bansBefore = BansHeld().size();
    const Outcome run = RunOstrak();
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.output, kDone);
    EXPECT_THAT(run.errorOutput, HasSubstr("(" + list.encoding +
                                           "): 2 addresses; skipped 1 comment line and 1 blank line\n"));
    const std::vector<std::string> bans = BansHeld();
    EXPECT_THAT(std::vector<std::string>(bans.begin() + static_cast<long>(bansBefore), bans.end()),
                ElementsAre("198.51.100.7", "192.0.2.1"));
  }
}

TEST_F(OstrakInput, PatternsAreSentAsWrittenWhenTheSettingsSaySo) {
  WriteSettings("Patterns=1\n");
  WriteList(" 198.51.100.* \n# the whole range\n");
  const Outcome run = RunOstrak();
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.output, "Connecting... OK\nLogging in... OK\nBanning 198.51.100.*... OK\nDone\n");
  EXPECT_THAT(run.errorOutput, HasSubstr("1 address pattern (Patterns=1)"));
  EXPECT_THAT(BansHeld(), ElementsAre("198.51.100.*"));
}

// The settings in use, and a warning for each line that is not read; the
// password shows nowhere, and input from a pipe gets no prompt.
TEST_F(OstrakInput, TellsTheSettingsInUseAndWhatItIgnores) {
  WriteSettings("Duraton=600\nDuration=3600\nReason=demo\nPipeline=5000\n");
  WriteList(kList);
  const Outcome run = RunOstrak();
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.output, kDone);
  const std::string path = folder_.PathOf("ostrak.ini");
  EXPECT_THAT(run.errorOutput,
            StartsWith("ostrak: warning: " + path + " line 5: unknown key Duraton is ignored; did you mean Duration?\n"
            "ostrak: warning: " + path + " line 8: Pipeline=5000 is outside 1 to 1000: 1000 is used\n"
            "Settings from " + path + ":\n"
            "  Protocol=raw, Host=127.0.0.1, Port=" + std::to_string(server_.Port()) +
            ", User=serveradmin, Server=1\n"
            "  Duration=3600 (1 h), Reason=\"demo\"\n"
            "  Pipeline=1000, Parallel=4, FloodRetry=1, FloodCommands=0, FloodSeconds=3 (no pacing)\n"
            "  SkipBanned=1, Reconnect=5, ReconnectPause=1000 ms\n"
            "List " + folder_.PathOf("Ostrak.txt") + " (UTF-8): 2 addresses\n"
            "2 banned, 0 already banned, 0 refused, in "));
  EXPECT_THAT(run.errorOutput + run.output, Not(HasSubstr("secret")));
}

TEST_F(OstrakInput, DryRunOfARefusedListShowsEveryLineWithoutConnecting) {
  WriteSettings("");
  WriteList("198.51.100.7\n\n# note\n198.51.100.*\n");
  const Outcome run = RunOstrak({"--dry-run"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output,
            "Would ban 198.51.100.7\nLine 2 is blank: skipped\nLine 3 is a comment: skipped\n"
            "Line 4 refused: \"198.51.100.*\" is not an IPv4 or IPv6 address (a list of the server's address "
            "patterns needs Patterns=1)\n");
  EXPECT_FALSE(AnythingSent());
}

// The closing wait says so when a person can answer it: standard input is
// a terminal (here the far end of a pseudo-terminal).
TEST_F(OstrakInput, OnATerminalTheClosingWaitAsksForEnter) {
  WriteSettings("");
  WriteList(kList);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int input = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(input, 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, input, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, folder_.PathOf("stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string program = folder_.PathOf("ostrak");
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);
  ::close(input);
  ASSERT_EQ(::write(terminal, "\n", 1), 1);  // Enter, typed ahead
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + test_util::kPatience;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "ostrak did not end in time; killed";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(TempFolder::Read(folder_.PathOf("stderr.txt")), EndsWith("\nPress Enter to close"));
}

}  // namespace
}  // namespace korvane

#endif  // OSTRAK_BINARY && SIMULATED_SERVER_BINARY
