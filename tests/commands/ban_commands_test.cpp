// Ban and complaint commands: the exact line each sends and how each fills
// its record, on the plain and the threaded client.
#include <gtest/gtest.h>

#include "commands/CommandCases.h"

namespace korvane {
namespace {

using namespace test_util;

// A case without an answer of its own gets a bare "error id=0 msg=ok". Commands that return a
// number then find none, which several cases rely on.
std::vector<CommandCase> BanCases() {
  return {
      {"banadd with an address only",
       [](TKorvaneTS3& c) {
         int64_t banid = 0;
         // Empty name and uid are left out of the line, but an empty reason is still sent as
         // "banreason=", and so is time=0.
         c.BanAdd("192.0.2.1", "", "", 0, "", banid);
         EXPECT_EQ(banid, 17);
       },
       "banadd ip=192.0.2.1 time=0 banreason=", Reply().Line("banid=17").Ok()},
      {"banadd escapes and keeps a negative time",
       [](TKorvaneTS3& c) {
         int64_t banid = 0;
         // A blank becomes \s, a slash \/ and a pipe \p, while "=" inside a value stays as it is.
         // The time -5 goes out unchanged.
         c.BanAdd(" 10.0.0.1/8 ", "nick name", "uid=", -5, "no spam|ever", banid);
         EXPECT_EQ(banid, -1);  // no number in the answer
       },
       "banadd ip=\\s10.0.0.1\\/8\\s name=nick\\sname uid=uid= time=-5 banreason=no\\sspam\\pever"},
      {"banadd with nothing to ban lets the server decide",
       [](TKorvaneTS3& c) {
         int64_t banid = 0;
         c.BanAdd("", "", "", 60, "r", banid);
       },
       "banadd time=60 banreason=r"},
      {"banlist",
       [](TKorvaneTS3& c) {
         TBanListResponse r;
         c.BanList(r);
         // The lists run in parallel, one element per entry. A key missing from an entry still
         // takes its place, as "" for text and -1 for a number, so index 1 means ban 2 in each
         // list.
         EXPECT_EQ(r.banid, (std::vector<int64_t>{1, 2}));
         EXPECT_EQ(r.ip, (std::vector<std::string>{"1.2.3.4", ""}));
         EXPECT_EQ(r.uid, (std::vector<std::string>{"", "abc"}));
         EXPECT_EQ(r.reason, (std::vector<std::string>{"too loud", ""}));
         EXPECT_EQ(r.duration, (std::vector<int64_t>{0, 3600}));
         EXPECT_EQ(r.enforcements, (std::vector<int64_t>{4, -1}));
         EXPECT_EQ(r.invokername.size(), 2u);
       },
       "banlist",
       Reply().Line("banid=1 ip=1.2.3.4 created=10 duration=0 invokername=Admin invokercldbid=1 reason=too\\sloud "
                    "enforcements=4|banid=2 uid=abc duration=3600").Ok()},
      {"banlist without bans",
       [](TKorvaneTS3& c) {
         TBanListResponse r;
         // Filled beforehand to show that an empty answer clears the lists and leaves no old bans
         // behind.
         r.banid = {9};
         r.reason = {"x"};
         c.BanList(r);
         EXPECT_TRUE(r.banid.empty());
         EXPECT_TRUE(r.reason.empty());
       },
       "banlist", Reply().Line("").Ok()},
      {"bandel", [](TKorvaneTS3& c) { c.BanDel(5); }, "bandel banid=5"},
      {"bandelall", [](TKorvaneTS3& c) { c.BanDelAll(); }, "bandelall"},
      {"banclient, two data lines",
       [](TKorvaneTS3& c) {
         TBanClientResponse r;
         // The two numbers may come on separate data lines or, as in the next case, as two entries
         // of one line. Both forms must fill the same two fields.
         c.BanClient(7, 600, "go away", r);
         EXPECT_EQ(r.FirstBanID, 11);
         EXPECT_EQ(r.SecondBanID, 12);
       },
       "banclient clid=7 time=600 banreason=go\\saway", Reply().Line("banid=11").Line("banid=12").Ok()},
      {"banclient, one line with two entries",
       [](TKorvaneTS3& c) {
         TBanClientResponse r;
         c.BanClient(7, 0, "", r);
         EXPECT_EQ(r.FirstBanID, 21);
         EXPECT_EQ(r.SecondBanID, 22);
       },
       "banclient clid=7 time=0 banreason=", Reply().Line("banid=21|banid=22").Ok()},
      {"banclient, one ban",
       [](TKorvaneTS3& c) {
         TBanClientResponse r;
         c.BanClient(7, 0, "", r);
         EXPECT_EQ(r.FirstBanID, 31);
         // With a single ban the second number is -1, which tells it apart from a real one.
         EXPECT_EQ(r.SecondBanID, -1);
       },
       "banclient clid=7 time=0 banreason=", Reply().Line("banid=31").Ok()},
      {"complainlist, all",
       [](TKorvaneTS3& c) {
         TComplainListResponse r;
         c.ComplainList(r);
         EXPECT_EQ(r.tcldbid, (std::vector<int64_t>{3}));
         EXPECT_EQ(r.tname, (std::vector<std::string>{"Bad Guy"}));
         EXPECT_EQ(r.message, (std::vector<std::string>{"he|she"}));
         EXPECT_EQ(r.timestamp, (std::vector<int64_t>{99}));
       },
       "complainlist",
       Reply().Line("tcldbid=3 tname=Bad\\sGuy fcldbid=4 fname=Me message=he\\pshe timestamp=99").Ok()},
      {"complainlist, negative is all",
       [](TKorvaneTS3& c) {
         TComplainListResponse r;
         // Any negative client number leaves the filter off the line, the same as the call without
         // a number.
         c.ComplainList(-1, r);
       },
       "complainlist", Reply().Line("").Ok()},
      {"complainlist for one client",
       [](TKorvaneTS3& c) {
         TComplainListResponse r;
         // Zero is not negative, so it is sent as a filter and does not mean "all".
         c.ComplainList(0, r);
       },
       "complainlist tcldbid=0", Reply().Line("").Ok()},
      {"complainadd", [](TKorvaneTS3& c) { c.ComplainAdd(3, "rude words"); }, "complainadd tcldbid=3 message=rude\\swords"},
      {"complaindelall", [](TKorvaneTS3& c) { c.ComplainDelAll(3); }, "complaindelall tcldbid=3"},
      {"complaindel", [](TKorvaneTS3& c) { c.ComplainDel(3, 4); }, "complaindel tcldbid=3 fcldbid=4"},
  };
}

// The alias gives this file a suite name of its own, apart from the other tables built on
// Commands.
template <class Client>
using BanCommands = Commands<Client>;
TYPED_TEST_SUITE(BanCommands, ClientKinds);

// Runs once for the plain and once for the threaded client. The "this->" is required because
// RunAll lives in a base class that depends on the template parameter.
TYPED_TEST(BanCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(BanCases()); }

}  // namespace
}  // namespace korvane
