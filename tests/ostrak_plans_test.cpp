// What ostrak decides beside banning, without a server: which bans an
// unban removes, what an export writes and leaves out, what a sync removes,
// the virtual servers a setting names, where the program's files are
// looked for, and the texts of the progress line and the closing report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "tool/BanPlans.h"
#include "tool/ProgramFiles.h"
#include "tool/ProgressLine.h"
#include "tool/RunReport.h"
#include "tool/ServerChoice.h"

namespace korvane::tool {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct ListedBan {
  int64_t banid;
  std::string ip;
  std::string name = "";
  std::string uid = "";
  int64_t invoker = 1;
  std::string reason = "list";
};

TBanListResponse BanList(const std::vector<ListedBan>& bans) {
  TBanListResponse list;
  for (const ListedBan& ban : bans) {
    list.banid.push_back(ban.banid);
    list.ip.push_back(ban.ip);
    list.name.push_back(ban.name);
    list.uid.push_back(ban.uid);
    list.invokercldbid.push_back(ban.invoker);
    list.reason.push_back(ban.reason);
  }
  return list;
}

// Bans the plans must tell apart: two bans of one address (listed out of
// order), a name ban and an identity ban that carry an address too, a
// pattern, and a ban of an address the entries do not hold.
const TBanListResponse kMixedBans = BanList({
    {9, "198.51.100.7"},
    {4, "198.51.100.7"},
    {5, "198.51.100.8", "Troll"},
    {6, "198.51.100.9", "", "uid+x="},
    {7, "198.51.100.*"},
    {8, "2001:db8::1"},
});

TEST(UnbanPlan, RemovesEveryAddressBanOfAnEntryOnceAndNothingElse) {
  const std::vector<std::string> entries{"198.51.100.7", "198.51.100.8", "198.51.100.7", "203.0.113.1",
                                         "198.51.100.*"};
  EXPECT_THAT(UnbanPlan(entries, kMixedBans),
              ElementsAre(ElementsAre(4, 9),  // both of its bans, lowest first
                          IsEmpty(),          // only a name ban carries the address
                          IsEmpty(),          // repeated: removed by the first already
                          IsEmpty(),          // not banned
                          ElementsAre(7)));   // a pattern entry removes the pattern ban
  EXPECT_THAT(UnbanPlan(entries, TBanListResponse{}), ElementsAre(IsEmpty(), IsEmpty(), IsEmpty(), IsEmpty(), IsEmpty()));
}

TEST(ExportPlan, WritesPlainAddressBansInBanOrderAndCountsWhatItLeavesOut) {
  const ExportPlan plan = PlanExport(kMixedBans);
  EXPECT_THAT(plan.addresses, ElementsAre("198.51.100.7", "2001:db8::1"));
  EXPECT_EQ(plan.leftOut, 3u);  // name, identity, pattern
  EXPECT_EQ(plan.duplicates, 1u);
  EXPECT_EQ(ExportText(plan), "198.51.100.7\n2001:db8::1\n");
  EXPECT_EQ(ExportText(PlanExport(TBanListResponse{})), "");
}

TEST(SyncRemovals, RemoveOnlyTheListsOwnBansOfAddressesNoLongerListed) {
  const TBanListResponse bans = BanList({
      {1, "198.51.100.1"},                         // listed: stays
      {2, "198.51.100.2"},                         // no longer listed: removed
      {3, "198.51.100.3", "", "", 2},              // another login's
      {4, "198.51.100.4", "", "", 1, "spam"},      // this login's, another reason
      {5, "198.51.100.5", "Troll"},                // a name ban
      {6, "198.51.100.2"},                         // a second ban of an unlisted address
  });
  const std::vector<Removal> removals = SyncRemovals({"198.51.100.1", "203.0.113.9"}, bans, {1, "list"});
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(removals[0].banid, 2);
  EXPECT_EQ(removals[0].address, "198.51.100.2");
  EXPECT_EQ(removals[1].banid, 6);
  // Another login, or the same with another Reason, manages none of them.
  EXPECT_THAT(SyncRemovals({}, bans, {3, "list"}), IsEmpty());
  EXPECT_EQ(SyncRemovals({}, bans, {1, "spam"}).size(), 1u);
}

TEST(ServerChoice, ParsesIdsAndAllAndRefusesTheRest) {
  const struct {
    const char* text;
    std::optional<std::string> normalized;
  } cases[] = {
      {"1", "1"},        {" 7 ", "7"},          {"1,2,7", "1,2,7"}, {"3, 1 ,3", "3,1"}, {"$10,0x11", "16,17"},
      {"all", "all"},    {" ALL ", "all"},      {"", std::nullopt}, {"0", std::nullopt}, {"1,,2", std::nullopt},
      {"1,", std::nullopt}, {"-1", std::nullopt}, {"all,1", std::nullopt}, {"two", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<ServerChoice> choice = ParseServerChoice(c.text);
    ASSERT_EQ(choice.has_value(), c.normalized.has_value()) << c.text;
    if (choice) {
      EXPECT_EQ(choice->Text(), *c.normalized) << c.text;
    }
  }
  EXPECT_TRUE(ParseServerChoice("all")->all);
  EXPECT_THAT(ParseServerChoice("2,1")->ids, ElementsAre(2, 1));
}

TEST(ProgramFileFolders, BesideTheProgramUnlessInstalledInASystemFolder) {
  const struct {
    const char* executable;
    const char* home;
    std::vector<std::string> folders;
  } cases[] = {
      {"/opt/ostrak/", "/home/ada", {"/opt/ostrak/"}},
      {"/home/ada/bin/", "/home/ada", {"/home/ada/bin/"}},
      {"", "/home/ada", {""}},  // the system did not tell: the working folder, as before
      {"/usr/bin/", "/home/ada", {"/work/", "/home/ada/.config/ostrak/", "/etc/ostrak/"}},
      {"/usr/local/bin/", "/home/ada/", {"/work/", "/home/ada/.config/ostrak/", "/etc/ostrak/"}},
      {"/bin/", "", {"/work/", "/etc/ostrak/"}},
      {"/usr/bin/ostrak/", "/home/ada", {"/usr/bin/ostrak/"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramFileFolders(c.executable, c.home, "/work"), c.folders) << c.executable;
  }
}

TEST(ProgramFileFolders, EachFileComesFromTheFirstFolderThatHoldsIt) {
  test_util::TempFolder current, config, system;
  const std::vector<std::string> folders{current.PathOf(""), config.PathOf(""), system.PathOf("")};
  config.Write("ostrak.ini", "[Settings]\n");
  system.Write("ostrak.ini", "[Settings]\n");
  system.Write("Ostrak.txt", "198.51.100.1\n");
  EXPECT_EQ(FindProgramFile("ostrak.ini", folders), config.PathOf("ostrak.ini"));
  EXPECT_EQ(FindProgramFile("Ostrak.txt", folders), system.PathOf("Ostrak.txt"));
  current.Write("Ostrak.txt", "198.51.100.2\n");
  EXPECT_EQ(FindProgramFile("Ostrak.txt", folders), current.PathOf("Ostrak.txt"));
  // Held nowhere: named where it belongs first.
  EXPECT_EQ(FindProgramFile("other.ini", folders), current.PathOf("other.ini"));
}

TEST(ProgressText, TellsDoneOfAllTheRateAndTheTimeLeft) {
  EXPECT_EQ(ProgressText(0, 20000, 0s), "0/20000 (0%)");
  EXPECT_EQ(ProgressText(0, 20000, 5s), "0/20000 (0%)");
  EXPECT_EQ(ProgressText(50, 200, 10s), "50/200 (25%), 5.0/s, 30 s left");
  // Flood waits slow the rate, and the time left grows with them.
  EXPECT_EQ(ProgressText(1000, 20000, 300s), "1000/20000 (5%), 3.3/s, 1 h 35 min left");
  EXPECT_EQ(ProgressText(300, 400, 60s), "300/400 (75%), 5.0/s, 20 s left");
  EXPECT_EQ(ProgressText(120, 600, 60s), "120/600 (20%), 2.0/s, 4 min left");
  EXPECT_EQ(ProgressText(400, 400, 80s), "400/400 (100%), 5.0/s");
}

TEST(RunReport, SummaryAndTableNameTheCountsOfTheMode) {
  RunCounts counts;
  counts.banned = 3;
  counts.alreadyBanned = 1;
  counts.removed = 2;
  counts.notBanned = 4;
  counts.exported = 1;
  counts.leftOut = 2;
  EXPECT_EQ(ModeSummaryLine(RunMode::Ban, counts, 1500ms), "3 banned, 1 already banned, 0 refused, in 1.5 s");
  EXPECT_EQ(ModeSummaryLine(RunMode::Unban, counts, 200ms), "2 removed, 4 not banned, in 0.2 s");
  EXPECT_EQ(ModeSummaryLine(RunMode::Sync, counts, 0ms), "3 banned, 1 already banned, 0 refused, 2 removed, in 0.0 s");
  EXPECT_EQ(ModeSummaryLine(RunMode::Export, counts, 0ms),
            "1 address exported, 2 bans left out (name, identity or pattern bans), in 0.0 s");

  RunCounts many;
  many.banned = 500;
  EXPECT_EQ(ServerTable(RunMode::Ban, {{"server 1", many, ""}, {"server 12", {}, "refused (2568: insufficient)"}}),
            "server     banned  already banned  refused  failed\n"
            "server 1      500               0        0  -\n"
            "server 12       0               0        0  refused (2568: insufficient)\n");
}

}  // namespace
}  // namespace korvane::tool
