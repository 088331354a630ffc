// ostrak's modes beside banning, the real binary against the simulated
// server: --unban takes a run's bans off again, --export writes a list that
// a run reads back, --sync makes the bans a list manages equal the list
// and leaves every other ban alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "OstrakFolder.h"
#include "SimulatedServerProcess.h"
#include "breaking_proxy/BreakingProxy.h"

#if defined(OSTRAK_BINARY) && defined(SIMULATED_SERVER_BINARY)

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_util::AddressesOn;
using test_util::BanAs;
using test_util::BanSet;
using test_util::BreakingProxy;
using test_util::OstrakFolder;
using test_util::SimulatedServer;
using test_util::TempFolder;

const std::string kConnected = "Connecting... OK\nLogging in... OK\n";

// A server holding bans made by other hands: another login's address ban,
// a name ban, and a pattern.
class OstrakModes : public ::testing::Test {
 protected:
  OstrakModes() : server_(serverFolder_, {"--login", "other:pw"}) {
    BanAs(Port(), "other", "pw", 1, "203.0.113.50", "", "theirs");
    BanAs(Port(), "serveradmin", "secret", 1, "", "Troll", "name");
    BanAs(Port(), "serveradmin", "secret", 1, "203.0.113.*", "", "pattern");
  }

  uint16_t Port() const { return server_.Port(); }

  TempFolder serverFolder_;
  SimulatedServer server_;
  OstrakFolder ostrak_;
};

TEST_F(OstrakModes, UnbanAfterARunLeavesTheServerAsBeforeAndIsSafeToRepeat) {
  const auto before = BanSet(Port(), 1);
  ostrak_.WriteSettings(Port(), "Pipeline=4\n");
  ostrak_.WriteList({"198.51.100.1", "198.51.100.2", "198.51.100.1", "2001:db8::7"});
  ASSERT_EQ(ostrak_.Run(), 0) << ostrak_.Both();

  ASSERT_EQ(ostrak_.Run({"--unban"}), 0) << ostrak_.Both();
  EXPECT_EQ(ostrak_.Output(), kConnected +
                                  "Unbanning 198.51.100.1... removed (ban 4)\n"
                                  "Unbanning 198.51.100.2... removed (ban 5)\n"
                                  "Unbanning 198.51.100.1... not banned\n"
                                  "Unbanning 2001:db8::7... removed (ban 6)\n"
                                  "Done\n");
  EXPECT_THAT(ostrak_.ErrorOutput(), HasSubstr("\n3 removed, 1 not banned, in "));
  EXPECT_EQ(BanSet(Port(), 1), before);

  // Once more: nothing left to remove, and nothing else is touched.
  ASSERT_EQ(ostrak_.Run({"--unban", "--dry-run"}), 0) << ostrak_.Both();
  EXPECT_THAT(ostrak_.Output(), HasSubstr("Would skip 198.51.100.2: not banned\n"));
  ASSERT_EQ(ostrak_.Run({"--unban"}), 0) << ostrak_.Both();
  EXPECT_THAT(ostrak_.ErrorOutput(), HasSubstr("\n0 removed, 4 not banned, in "));
  EXPECT_EQ(BanSet(Port(), 1), before);
}

TEST_F(OstrakModes, AnExportRunOnAnEmptyServerGivesTheSameAddresses) {
  ostrak_.WriteSettings(Port(), "");
  ostrak_.WriteList({"198.51.100.9", "2001:db8::1", "198.51.100.3"});
  ASSERT_EQ(ostrak_.Run(), 0) << ostrak_.Both();
  const std::string exported = ostrak_.Folder().PathOf("exported.txt");

  ASSERT_EQ(ostrak_.Run({"--export", exported}), 0) << ostrak_.Both();
  EXPECT_EQ(ostrak_.Output(), kConnected + "Exporting the address bans... 4 addresses written to " + exported +
                                  "\nDone\n");
  EXPECT_THAT(ostrak_.ErrorOutput(),
              HasSubstr("\n4 addresses exported, 2 bans left out (name, identity or pattern bans), in "));
  EXPECT_EQ(TempFolder::Read(exported), "203.0.113.50\n198.51.100.9\n2001:db8::1\n198.51.100.3\n");

  // "-": the list alone on standard output, the console's lines on standard error.
  ASSERT_EQ(ostrak_.Run({"--export", "-"}), 0) << ostrak_.Both();
  EXPECT_EQ(ostrak_.Output(), TempFolder::Read(exported));
  EXPECT_THAT(ostrak_.ErrorOutput(), HasSubstr(kConnected + "Exporting the address bans... 4 addresses written to "
                                                            "standard output\nDone\n"));

  ostrak_.WriteSettings(Port(), "Server=2\n");
  ASSERT_EQ(ostrak_.Run({"--list", exported}), 0) << ostrak_.Both();
  EXPECT_THAT(AddressesOn(Port(), 2), ElementsAre("203.0.113.50", "198.51.100.9", "2001:db8::1", "198.51.100.3"));
}

TEST_F(OstrakModes, SyncLeavesExactlyTheListAndEveryBanItDoesNotManage) {
  ostrak_.WriteSettings(Port(), "");
  ostrak_.WriteList({"198.51.100.1", "198.51.100.2", "198.51.100.3"});
  ASSERT_EQ(ostrak_.Run(), 0) << ostrak_.Both();
  // Not the list's: another login's ban with the list's Reason, and this
  // login's ban with another Reason.
  BanAs(Port(), "other", "pw", 1, "198.51.100.77", "", "list");
  BanAs(Port(), "serveradmin", "secret", 1, "198.51.100.88", "", "by hand");
  const auto untouched = [&] {
    std::vector<std::string> others;
    for (const auto& ban : BanSet(Port(), 1)) {
      if (ban.reason != "list" || ban.invoker != 1) others.push_back(ban.ip + " " + ban.name);
    }
    return others;
  };
  const auto othersBefore = untouched();
  ostrak_.WriteList({"198.51.100.1", "198.51.100.3", "198.51.100.4"});

  const auto before = BanSet(Port(), 1);
  ASSERT_EQ(ostrak_.Run({"--sync", "--dry-run"}), 0) << ostrak_.Both();
  EXPECT_EQ(ostrak_.Output(), kConnected +
                                  "Would skip 198.51.100.1: already banned (ban 4)\n"
                                  "Would skip 198.51.100.3: already banned (ban 6)\n"
                                  "Would ban 198.51.100.4\n"
                                  "Would unban 198.51.100.2 (ban 5)\n"
                                  "Done (dry run: nothing changed)\n");
  EXPECT_EQ(BanSet(Port(), 1), before);

  ASSERT_EQ(ostrak_.Run({"--sync"}), 0) << ostrak_.Both();
  EXPECT_EQ(ostrak_.Output(), kConnected +
                                  "Banning 198.51.100.1... already banned (ban 4)\n"
                                  "Banning 198.51.100.3... already banned (ban 6)\n"
                                  "Banning 198.51.100.4... OK\n"
                                  "Unbanning 198.51.100.2... removed (ban 5)\n"
                                  "Done\n");
  EXPECT_THAT(ostrak_.ErrorOutput(), HasSubstr("\n1 banned, 2 already banned, 0 refused, 1 removed, in "));
  std::vector<std::string> managed;
  for (const auto& ban : BanSet(Port(), 1)) {
    if (ban.reason == "list" && ban.invoker == 1) managed.push_back(ban.ip);
  }
  EXPECT_THAT(managed, ElementsAre("198.51.100.1", "198.51.100.3", "198.51.100.4"));
  EXPECT_EQ(untouched(), othersBefore);

  // In step: a second sync changes nothing.
  ASSERT_EQ(ostrak_.Run({"--sync"}), 0) << ostrak_.Both();
  EXPECT_THAT(ostrak_.ErrorOutput(), HasSubstr("\n0 banned, 3 already banned, 0 refused, 0 removed, in "));
}

// Connections broken at random while bans come off: every one is removed,
// each entry has one line that tells its outcome, and a removal whose
// answer was lost is not taken for a failure when it is sent again.
TEST_F(OstrakModes, UnbanAndSyncRideOutBrokenConnections) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 300; ++i) entries.push_back("10.3." + std::to_string(i / 250) + "." + std::to_string(i % 250));
  ostrak_.WriteSettings(Port(), "Pipeline=8\n");
  ostrak_.WriteList(entries);
  ASSERT_EQ(ostrak_.Run(), 0) << ostrak_.Both();
  const auto banned = BanSet(Port(), 1);

  BreakingProxy proxy(Port(), BreakingProxy::AtRandom(7, 60ms, 250ms), 3ms);
  ostrak_.WriteSettings(proxy.Port(), "ReconnectPause=20\nReconnect=2\n");
  ostrak_.WriteList({entries.begin(), entries.begin() + 150});
  ASSERT_EQ(ostrak_.Run({"--sync"}), 0) << ostrak_.Both();
  ASSERT_EQ(ostrak_.Run({"--unban"}), 0) << ostrak_.Both();
  EXPECT_GE(proxy.Breaks(), 1u);
  size_t outcomes = 0;
  std::istringstream lines(ostrak_.Output());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Unbanning ") && line.find("... removed (ban ") != std::string::npos) ++outcomes;
  }
  EXPECT_EQ(outcomes, 150u) << ostrak_.Output();
  // What the list's runs made is gone; what other hands made stays.
  std::vector<test_util::HeldBan> left;
  for (const auto& ban : banned) {
    if (ban.reason != "list" || ban.invoker != 1) left.push_back(ban);
  }
  EXPECT_EQ(BanSet(Port(), 1), left);
}

TEST(OstrakModeOptions, AreRefusedTogetherAndWhereTheyMeanNothing) {
  OstrakFolder ostrak;
  const std::vector<std::vector<std::string>> wrong{
      {"--unban", "--sync"}, {"--export", "a.txt", "--unban"}, {"--export", "a.txt", "--dry-run"},
      {"--sync", "--from", "2"}, {"--export", "a.txt", "--sync"}, {"--export", ""}};
  for (const auto& arguments : wrong) {
    EXPECT_EQ(ostrak.Run(arguments), 2) << arguments.front() << " " << arguments.back();
    EXPECT_THAT(ostrak.ErrorOutput(), StartsWith("ostrak: ")) << arguments.front();
    EXPECT_EQ(ostrak.Output(), "");
  }
}

}  // namespace
}  // namespace korvane

#endif  // OSTRAK_BINARY && SIMULATED_SERVER_BINARY
