// ostrak's progress line: on a terminal it stands under the log and is
// redrawn in place, and the screen it leaves holds the log and the summary
// alone; without a terminal there is none, and standard output is the same
// byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "OstrakFolder.h"
#include "PtyProcess.h"
#include "SimulatedServerProcess.h"

#if defined(OSTRAK_BINARY) && defined(SIMULATED_SERVER_BINARY)

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using test_util::OstrakFolder;
using test_util::PtyProcess;
using test_util::ScreenLines;
using test_util::SimulatedServer;
using test_util::TempFolder;

constexpr int kEntries = 40;

// Paced to 20 commands a second, the run takes about two seconds: time for
// the progress line to be drawn several times.
class OstrakProgress : public ::testing::Test {
 protected:
  OstrakProgress() : server_(serverFolder_) {
    ostrak_.WriteSettings(server_.Port(), "FloodCommands=20\nFloodSeconds=1\n");
    for (int i = 1; i <= kEntries; ++i) entries_.push_back("198.51.100." + std::to_string(i));
    ostrak_.WriteList(entries_);
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines{"Connecting... OK", "Logging in... OK"};
    for (const std::string& entry : entries_) lines.push_back("Banning " + entry + "... OK");
    lines.push_back("Done");
    return lines;
  }

  PtyProcess Start(bool stdoutToTerminal) const {
    return PtyProcess(ostrak_.Folder().PathOf("ostrak"), {"--no-wait"}, stdoutToTerminal);
  }

  TempFolder serverFolder_;
  SimulatedServer server_;
  OstrakFolder ostrak_;
  std::vector<std::string> entries_;
};

TEST_F(OstrakProgress, IsRedrawnUnderTheLogAndLeavesAScreenOfWholeLines) {
  PtyProcess run = Start(/*stdoutToTerminal=*/true);
  ASSERT_EQ(run.Finish(), 0) << run.TerminalBytes();
  const std::string& bytes = run.TerminalBytes();

  // Drawn in place, several times, with different counts.
  std::set<std::string> drawn;
  const std::regex progress("\r\033\\[K(\\d+/" + std::to_string(kEntries) + " \\(\\d+%\\)[^\r\n]*)");
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), progress), end; it != end; ++it) drawn.insert((*it)[1]);
  EXPECT_GE(drawn.size(), 2u) << bytes;
  EXPECT_THAT(drawn, Contains(HasSubstr("/s, ")));

  // The screen: the settings report, the log in whole lines, the summary; no progress left.
  std::vector<std::string> screen = ScreenLines(bytes);
  ASSERT_FALSE(screen.empty());
  EXPECT_THAT(screen.back(), StartsWith(std::to_string(kEntries) + " banned, 0 already banned, 0 refused, in "));
  screen.pop_back();
  std::vector<std::string> log;
  for (const std::string& line : screen) {
    EXPECT_THAT(line, Not(HasSubstr("/" + std::to_string(kEntries) + " ("))) << "a progress line was left";
    if (!line.starts_with(" ") && !line.starts_with("Settings") && !line.starts_with("List ")) log.push_back(line);
  }
  EXPECT_THAT(log, ElementsAreArray(LogLines()));
}

TEST_F(OstrakProgress, StandardOutputOnAPipeIsTheSameAsWithoutATerminal) {
  PtyProcess run = Start(/*stdoutToTerminal=*/false);
  ASSERT_EQ(run.Finish(), 0) << run.TerminalBytes();
  EXPECT_THAT(run.TerminalBytes(), HasSubstr("\r\033[K"));
  std::string expected;
  for (const std::string& line : LogLines()) expected += line + "\n";
  EXPECT_EQ(run.Output(), expected);

  // The same run with standard error in a file: no progress line at all.
  ASSERT_EQ(ostrak_.Run({"--unban"}), 0) << ostrak_.Both();
  ASSERT_EQ(ostrak_.Run(), 0) << ostrak_.Both();
  EXPECT_EQ(ostrak_.Output(), expected);
  EXPECT_THAT(ostrak_.ErrorOutput(), AllOf(Not(HasSubstr("\r")), Not(HasSubstr("\033"))));
}

}  // namespace
}  // namespace korvane

#endif  // OSTRAK_BINARY && SIMULATED_SERVER_BINARY
