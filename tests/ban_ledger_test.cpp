// What ostrak decides per entry, without a server: which entries the server
// already holds, which wait behind an entry with the same address, and what
// became of the bans on their way when the connection was lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/BanLedger.h"

namespace korvane::tool {
namespace {

using Decision = BanLedger::Decision;
using State = BanLedger::State;

struct ListedBan {
  int64_t banid;
  std::string ip;
  std::string name;
  std::string uid;
};

// A ban list as BanList fills it (the columns the ledger does not read left empty).
TBanListResponse BanList(const std::vector<ListedBan>& bans) {
  TBanListResponse list;
  for (const ListedBan& ban : bans) {
    list.banid.push_back(ban.banid);
    list.ip.push_back(ban.ip);
    list.name.push_back(ban.name);
    list.uid.push_back(ban.uid);
  }
  return list;
}

TEST(BanLedger, OnlyAnAddressBanWithTheEntrysExactTextSkipsIt) {
  const std::vector<std::string> entries = {"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4", " 192.0.2.5",
                                            "192.0.2.6"};
  BanLedger ledger(entries, /*skipBanned=*/true);
  ledger.ReadBanList(BanList({{40, "192.0.2.1", "", ""},
                              {41, "192.0.2.2", "someone", ""},  // a rule of name and address
                              {42, "192.0.2.3", "", "uid+"},     // a rule of uid and address
                              {43, "", "192.0.2.4", ""},         // a name that looks like the entry
                              {44, "192.0.2.5", "", ""},         // the entry has a leading blank
                              {46, "192.0.2.6", "", ""},
                              {45, "192.0.2.6", "", ""}}));      // held twice: the lower number stands for it

  EXPECT_EQ(ledger.Decide(0), Decision::Skip);
  EXPECT_EQ(ledger.BanIdOf(0), 40);
  for (size_t index : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(ledger.Decide(index), Decision::Send) << entries[index];
    EXPECT_EQ(ledger.StateOf(index), State::OnItsWay);
  }
  EXPECT_EQ(ledger.Decide(5), Decision::Skip);
  EXPECT_EQ(ledger.BanIdOf(5), 45);
  EXPECT_EQ(ledger.StateOf(5), State::AlreadyBanned);
}

TEST(BanLedger, WithoutSkippingEveryEntryIsSent) {
  const std::vector<std::string> entries = {"192.0.2.1", "192.0.2.1"};
  BanLedger ledger(entries, /*skipBanned=*/false);
  ledger.ReadBanList(BanList({{40, "192.0.2.1", "", ""}}));
  EXPECT_EQ(ledger.Decide(0), Decision::Send);
  EXPECT_EQ(ledger.Decide(1), Decision::Send);
}

// A list that names an address twice bans it once: the second entry waits
// for the first one's answer and is then skipped for its ban.
TEST(BanLedger, AnEntryRepeatedInTheListWaitsForTheFirstAndIsSkipped) {
  const std::vector<std::string> entries = {"192.0.2.1", "192.0.2.2", "192.0.2.1"};
  BanLedger ledger(entries, /*skipBanned=*/true);
  ledger.ReadBanList(BanList({}));
  EXPECT_EQ(ledger.Decide(0), Decision::Send);
  EXPECT_EQ(ledger.Decide(1), Decision::Send);
  EXPECT_EQ(ledger.Decide(2), Decision::Wait);
  EXPECT_EQ(ledger.StateOf(2), State::Pending);
  ledger.Answered(0, 7);
  EXPECT_EQ(ledger.Decide(2), Decision::Skip);
  EXPECT_EQ(ledger.BanIdOf(2), 7);

  // A refused first one leaves the address free for the second.
  BanLedger refused(entries, /*skipBanned=*/true);
  refused.ReadBanList(BanList({}));
  EXPECT_EQ(refused.Decide(0), Decision::Send);
  EXPECT_EQ(refused.Decide(2), Decision::Wait);
  refused.Refused(0);
  EXPECT_EQ(refused.Decide(2), Decision::Send);
}

// After a lost connection the ban list read again decides each entry that
// was on its way: a ban of its address that the ledger had not seen is its
// own; without one it is sent again. Bans known from before prove nothing,
// and each new ban stands for one entry only.
TEST(BanLedger, BansOnTheirWayAreDecidedByTheBanListReadAfterALostConnection) {
  const std::vector<std::string> entries = {"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.3", "192.0.2.4",
                                            "192.0.2.5"};
  BanLedger ledger(entries, /*skipBanned=*/false);
  ledger.ReadBanList(BanList({{10, "192.0.2.3", "", ""}}));
  ledger.Decide(0);
  ledger.Answered(0, 11);
  for (size_t index = 1; index < entries.size(); ++index) ASSERT_EQ(ledger.Decide(index), Decision::Send);
  ledger.Refused(5);

  ledger.ConnectionLost();
  EXPECT_EQ(ledger.StateOf(0), State::Banned);
  EXPECT_EQ(ledger.StateOf(5), State::Refused);
  for (size_t index = 1; index <= 4; ++index) EXPECT_EQ(ledger.StateOf(index), State::Unknown);

  ledger.ReadBanList(BanList({{10, "192.0.2.3", "", ""},
                              {11, "192.0.2.1", "", ""},
                              {13, "192.0.2.3", "", ""},
                              {12, "192.0.2.2", "", ""},
                              {14, "192.0.2.4", "name", ""}}));
  EXPECT_EQ(ledger.StateOf(1), State::Banned);
  EXPECT_EQ(ledger.BanIdOf(1), 12);
  EXPECT_EQ(ledger.StateOf(2), State::Banned);  // ban 13, not the old 10
  EXPECT_EQ(ledger.BanIdOf(2), 13);
  EXPECT_EQ(ledger.StateOf(3), State::Pending);  // 13 stands for entry 2 alone
  EXPECT_EQ(ledger.StateOf(4), State::Pending);  // not an address ban
  EXPECT_EQ(ledger.Decide(3), Decision::Send);

  const BanLedger::Counts counts = ledger.Count();
  EXPECT_EQ(counts.banned, 3u);
  EXPECT_EQ(counts.alreadyBanned, 0u);
  EXPECT_EQ(counts.refused, 1u);
}

TEST(BanLedger, ASkippingRunLearnsWhatWasBannedMeanwhile) {
  const std::vector<std::string> entries = {"192.0.2.1", "192.0.2.2", "192.0.2.3"};
  BanLedger ledger(entries, /*skipBanned=*/true);
  ledger.ReadBanList(BanList({}));
  ASSERT_EQ(ledger.Decide(0), Decision::Send);
  ledger.ConnectionLost();
  // Banned by someone else while the connection was lost: skipped as well.
  ledger.ReadBanList(BanList({{5, "192.0.2.3", "", ""}}));
  EXPECT_EQ(ledger.StateOf(0), State::Pending);
  EXPECT_EQ(ledger.Decide(0), Decision::Send);
  EXPECT_EQ(ledger.Decide(1), Decision::Send);
  EXPECT_EQ(ledger.Decide(2), Decision::Skip);
  EXPECT_TRUE(ledger.ResumeIsSafe());
}

// A login that may not list bans: nothing to decide by, so a ban on its way
// when the connection was lost is sent again, and resuming is not safe.
TEST(BanLedger, WithoutTheBanListBansOnTheirWayAreSentAgain) {
  const std::vector<std::string> entries = {"192.0.2.1", "192.0.2.2", "192.0.2.1"};
  BanLedger ledger(entries, /*skipBanned=*/true);
  ledger.BanListUnreadable();
  EXPECT_FALSE(ledger.ResumeIsSafe());
  ASSERT_EQ(ledger.Decide(0), Decision::Send);
  ledger.Answered(0, 3);
  ASSERT_EQ(ledger.Decide(1), Decision::Send);
  ledger.ConnectionLost();
  ledger.BanListUnreadable();
  EXPECT_EQ(ledger.StateOf(1), State::Pending);
  // What this run banned itself it still knows.
  EXPECT_EQ(ledger.Decide(2), Decision::Skip);
  EXPECT_EQ(ledger.BanIdOf(2), 3);
}

}  // namespace
}  // namespace korvane::tool
