// Server group and channel group commands: the exact line each sends and how
// each fills its record, on the plain and the threaded client; the record
// listings against the keys and types of the answers.
#include <gtest/gtest.h>

#include "SimulatedServerProcess.h"
#include "commands/CommandCases.h"
#include "commands/RecordListing.h"
#include "query/commands/GroupFields.h"

namespace korvane {
namespace {

using namespace test_util;
using Ids = std::vector<int64_t>;
using Bools = std::vector<bool>;

// The nine lists both group lists share, after their group id.
Listing GroupListWith(const char* idKey) {
  // Only the group id key differs between the two lists, so a change to any shared key or type
  // here changes what is expected of both the "sgid" and the "cgid" record.
  return {
      {idKey, "list of int64"},         {"name", "list of text"},      {"type", "list of uint8"},
      {"iconid", "list of int64"},      {"savedb", "list of bool"},    {"sortid", "list of int64"},
      {"namemode", "list of int64"},    {"n_modifyp", "list of int64"}, {"n_member_addp", "list of int64"},
      {"n_member_removep", "list of int64"},
  };
}

TEST(GroupRecords, ListTheKeysAndTypesOfTheirAnswers) {
  EXPECT_EQ(ListingOf<TServerGroupListResponse>(), GroupListWith("sgid"));
  EXPECT_EQ(ListingOf<TChannelGroupListResponse>(), GroupListWith("cgid"));
  // The two text lists are marked with the part Names and "cldbid" has no mark. This matches the
  // commands below: ids are filled on each call, names and unique identifiers just when the caller
  // asks for them.
  EXPECT_EQ(ListingOf<TServerGroupClientListResponse>(),
            (Listing{{"cldbid", "list of int64"},
                     {"client_nickname", "list of text", ServerGroupClientListPart::Names},
                     {"client_unique_identifier", "list of text", ServerGroupClientListPart::Names}}));
  EXPECT_EQ(ListingOf<TServerGroupsByClientIDResponse>(),
            (Listing{{"name", "list of text"}, {"sgid", "list of int64"}, {"cldbid", "list of int64"}}));
  EXPECT_EQ(ListingOf<TChannelGroupClientListResponse>(),
            (Listing{{"cid", "list of int64"}, {"cldbid", "list of int64"}, {"cgid", "list of int64"}}));
}

// Group lists as a server sends them; the last entry lacks "savedb" and
// "type" (false and 255).
const char* const kServerGroups =
    "sgid=1 name=Guest\\sServer\\sQuery type=2 iconid=0 savedb=0 sortid=0 namemode=0 n_modifyp=0 "
    "n_member_addp=0 n_member_removep=0"
    "|sgid=6 name=Server\\sAdmin type=1 iconid=300 savedb=1 sortid=0 namemode=0 n_modifyp=75 n_member_addp=75 "
    "n_member_removep=75"
    "|sgid=8 name=Guest\\p\\/Visitor iconid=0 sortid=10 namemode=2 n_modifyp=50 n_member_addp=0 n_member_removep=0";
// Both channel group entries carry all ten keys, so no default comes into play here. The entry
// with the missing keys is sgid=8 in the server groups.
const char* const kChannelGroups =
    "cgid=5 name=Channel\\sAdmin type=1 iconid=100 savedb=1 sortid=0 namemode=0 n_modifyp=75 n_member_addp=50 "
    "n_member_removep=50|cgid=8 name=Guest type=0 iconid=0 savedb=0 sortid=0 namemode=0 n_modifyp=25 "
    "n_member_addp=0 n_member_removep=0";

// Each case holds a title, the call with its checks, the exact line expected on the wire and,
// where the answer matters, the reply to give. The lambdas capture nothing and build their own
// records, so the cases share no state and can be reordered or removed one by one.
std::vector<CommandCase> GroupCases() {
  return {
      {"servergrouplist",
       [](TKorvaneTS3& c) {
         TServerGroupListResponse r;
         c.ServerGroupList(r);
         EXPECT_EQ(r.sgid, (Ids{1, 6, 8}));
         // A bare "|" separates entries, while "\p" stands for a pipe inside a value and "\/" for
         // a slash. "Guest\p\/Visitor" therefore stays one name and becomes "Guest|/Visitor".
         EXPECT_EQ(r.name, (Texts{"Guest Server Query", "Server Admin", "Guest|/Visitor"}));
         // The third entry has no "type". 255 is what -1 becomes in a uint8_t, and -1 is also what
         // a missing number gives in the copy case below.
         EXPECT_EQ(r.type, (std::vector<uint8_t>{2, 1, 255}));
         EXPECT_EQ(r.iconid, (Ids{0, 300, 0}));
         // The first false is read from "savedb=0" and the last stands for the missing key; the
         // list cannot tell the two apart. An entry without the key must still add an element, or
         // index 2 would no longer belong to sgid 8.
         EXPECT_EQ(r.savedb, (Bools{false, true, false}));
         EXPECT_EQ(r.sortid, (Ids{0, 0, 10}));
         EXPECT_EQ(r.namemode, (Ids{0, 0, 2}));
         EXPECT_EQ(r.n_modifyp, (Ids{0, 75, 50}));
         EXPECT_EQ(r.n_member_addp, (Ids{0, 75, 0}));
         EXPECT_EQ(r.n_member_removep, (Ids{0, 75, 0}));
       },
       "servergrouplist", Reply().Line(kServerGroups).Ok()},
      {"servergroupadd returns the new number",
       [](TKorvaneTS3& c) {
         int64_t sgid = 0;
         // Text is escaped on its way out: each space becomes "\s" and the pipe "\p", so the name
         // reaches the server as one value. The number starts at 0, so 13 can come from nothing
         // but the reply.
         c.ServerGroupAdd("Moderators | EU", 1, sgid);
         EXPECT_EQ(sgid, 13);
       },
       "servergroupadd name=Moderators\\s\\p\\sEU type=1", Reply().Line("sgid=13").Ok()},
      {"servergroupdel sends force=0", [](TKorvaneTS3& c) { c.ServerGroupDel(13, false); },
       "servergroupdel sgid=13 force=0"},
      {"servergroupdel forced", [](TKorvaneTS3& c) { c.ServerGroupDel(13, true); }, "servergroupdel sgid=13 force=1"},
      {"servergroupcopy returns the new number",
       [](TKorvaneTS3& c) {
         int64_t sgid = 0;
         // With a target of 0 the reply carries the number of the new group. The target is still
         // sent as "tsgid=0" and not left out.
         c.ServerGroupCopy(1, 0, "x", 1, sgid);
         EXPECT_EQ(sgid, 14);
       },
       "servergroupcopy ssgid=1 tsgid=0 name=x type=1", Reply().Line("sgid=14").Ok()},
      {"servergroupcopy onto an existing group answers no number",
       [](TKorvaneTS3& c) {
         int64_t sgid = 0;
         // With group 6 as the target the reply has no "sgid", and the call succeeds all the same.
         // The caller's number is then overwritten with -1; it does not keep its 0. A caller must
         // not take the result for a group id without checking it.
         c.ServerGroupCopy(1, 6, "x", 255, sgid);
         EXPECT_EQ(sgid, -1);
       },
       "servergroupcopy ssgid=1 tsgid=6 name=x type=255"},
      {"servergrouprename", [](TKorvaneTS3& c) { c.ServerGroupRename(6, "Head Admins"); },
       "servergrouprename sgid=6 name=Head\\sAdmins"},
      {"servergroupaddclient", [](TKorvaneTS3& c) { c.ServerGroupAddClient(6, 42); },
       "servergroupaddclient sgid=6 cldbid=42"},
      {"servergroupdelclient", [](TKorvaneTS3& c) { c.ServerGroupDelClient(6, 42); },
       "servergroupdelclient sgid=6 cldbid=42"},
      {"servergroupclientlist with names",
       [](TKorvaneTS3& c) {
         TServerGroupClientListResponse r;
         // The flag true adds the option "-names" after the parameters; false, in the next case,
         // sends the line without it.
         c.ServerGroupClientList(6, true, r);
         EXPECT_EQ(r.cldbid, (Ids{3, 9}));
         EXPECT_EQ(r.client_nickname, (Texts{"Zoë 🎧", "Bob"}));
         // In a value "+" and "=" travel as they are and only "/" is escaped here. Since the
         // identifiers end in "=", a key has to end at the first "=" of its pair:
         // "client_unique_identifier=bobUID=" gives "bobUID=".
         EXPECT_EQ(r.client_unique_identifier, (Texts{"zoeUID+/=", "bobUID="}));
       },
       "servergroupclientlist sgid=6 -names",
       Reply()
           .Line("cldbid=3 client_nickname=Zoë\\s🎧 client_unique_identifier=zoeUID+\\/=|cldbid=9 client_nickname=Bob "
                 "client_unique_identifier=bobUID=")
           .Ok()},
      {"servergroupclientlist without names keeps the caller's names",
       [](TKorvaneTS3& c) {
         TServerGroupClientListResponse r;
         // Five nicknames and one identifier match neither each other nor the two entries of the
         // reply. If the call cleared, resized or padded these lists, the checks below would fail;
         // only "cldbid" may be refilled.
         r.client_nickname = {"a", "b", "c", "d", "e"};
         r.client_unique_identifier = {"u"};
         c.ServerGroupClientList(6, false, r);
         EXPECT_EQ(r.cldbid, (Ids{3, 9}));
         EXPECT_EQ(r.client_nickname, (Texts{"a", "b", "c", "d", "e"}));
         EXPECT_EQ(r.client_unique_identifier, (Texts{"u"}));
       },
       "servergroupclientlist sgid=6", Reply().Line("cldbid=3|cldbid=9").Ok()},
      {"servergroupsbyclientid",
       [](TKorvaneTS3& c) {
         TServerGroupsByClientIDResponse r;
         c.ServerGroupsByClientID(3, r);
         EXPECT_EQ(r.name, (Texts{"Server Admin", "Guest"}));
         EXPECT_EQ(r.sgid, (Ids{6, 8}));
         // The client's id is repeated in each entry and kept as a list, so all three lists have
         // one element per group and can be read by the same index.
         EXPECT_EQ(r.cldbid, (Ids{3, 3}));
       },
       "servergroupsbyclientid cldbid=3",
       Reply().Line("name=Server\\sAdmin sgid=6 cldbid=3|name=Guest sgid=8 cldbid=3").Ok()},
      {"channelgrouplist",
       [](TKorvaneTS3& c) {
         TChannelGroupListResponse r;
         c.ChannelGroupList(r);
         EXPECT_EQ(r.cgid, (Ids{5, 8}));
         EXPECT_EQ(r.name, (Texts{"Channel Admin", "Guest"}));
         EXPECT_EQ(r.type, (std::vector<uint8_t>{1, 0}));
         EXPECT_EQ(r.iconid, (Ids{100, 0}));
         EXPECT_EQ(r.savedb, (Bools{true, false}));
         EXPECT_EQ(r.n_modifyp, (Ids{75, 25}));
         EXPECT_EQ(r.n_member_addp, (Ids{50, 0}));
         EXPECT_EQ(r.n_member_removep, (Ids{50, 0}));
       },
       "channelgrouplist", Reply().Line(kChannelGroups).Ok()},
      {"channelgroupadd returns the new number",
       [](TKorvaneTS3& c) {
         int64_t cgid = 0;
         c.ChannelGroupAdd("Op", 1, cgid);
         EXPECT_EQ(cgid, 9);
       },
       "channelgroupadd name=Op type=1", Reply().Line("cgid=9").Ok()},
      {"channelgroupadd refused leaves the number untouched",
       [](TKorvaneTS3& c) {
         // The start value 3 is neither 0 nor the -1 of a missing number, so it shows that an
         // error reply throws before the result is written. Compare the copy onto an existing
         // group, where a successful reply without a number does overwrite it.
         int64_t cgid = 3;
         EXPECT_THROW(c.ChannelGroupAdd("Op", 1, cgid), TTS3Error);
         EXPECT_EQ(cgid, 3);
       },
       "channelgroupadd name=Op type=1", Reply().Error(1282, "database\\sduplicate\\sentry")},
      {"channelgroupdel", [](TKorvaneTS3& c) { c.ChannelGroupDel(9, false); }, "channelgroupdel cgid=9 force=0"},
      {"channelgroupcopy returns the new number",
       [](TKorvaneTS3& c) {
         int64_t cgid = 0;
         c.ChannelGroupCopy(5, 0, "Copy of Admin", 1, cgid);
         EXPECT_EQ(cgid, 10);
       },
       "channelgroupcopy scgid=5 tcgid=0 name=Copy\\sof\\sAdmin type=1", Reply().Line("cgid=10").Ok()},
      {"channelgrouprename", [](TKorvaneTS3& c) { c.ChannelGroupRename(9, "Ops"); },
       "channelgrouprename cgid=9 name=Ops"},
      {"channelgroupclientlist unfiltered",
       [](TKorvaneTS3& c) {
         TChannelGroupClientListResponse r;
         // The overload without numbers sends the bare command word. The other overloads differ in
         // which filters their numbers mean, so the count of arguments decides the line.
         c.ChannelGroupClientList(r);
         EXPECT_EQ(r.cid, (Ids{1, 2}));
         EXPECT_EQ(r.cldbid, (Ids{3, 9}));
         EXPECT_EQ(r.cgid, (Ids{5, 8}));
       },
       "channelgroupclientlist", Reply().Line("cid=1 cldbid=3 cgid=5|cid=2 cldbid=9 cgid=8").Ok()},
      {"channelgroupclientlist with every filter negative",
       [](TKorvaneTS3& c) {
         TChannelGroupClientListResponse r;
         // The order is channel, client database id, group. A negative number means no filter,
         // whether it is -1 or -5, so nothing follows the command word.
         c.ChannelGroupClientList(-1, -5, -1, r);
       },
       "channelgroupclientlist", Reply().Line("").Ok()},
      {"channelgroupclientlist sends a filter of 0",
       [](TKorvaneTS3& c) {
         TChannelGroupClientListResponse r;
         // Zero is a real filter value: 0 is sent as "cid=0", -5 drops "cldbid" and 8 is sent as
         // "cgid=8". A test for "greater than zero" in the command would lose the first one.
         c.ChannelGroupClientList(0, -5, 8, r);
       },
       "channelgroupclientlist cid=0 cgid=8", Reply().Line("").Ok()},
      {"channelgroupclientlist by channel and group",
       [](TKorvaneTS3& c) {
         TChannelGroupClientListResponse r;
         // Two numbers are channel and group. Here the second is not the client database id, as it
         // would be in the overload with three.
         c.ChannelGroupClientList(2, 8, r);
       },
       "channelgroupclientlist cid=2 cgid=8", Reply().Line("").Ok()},
      {"channelgroupclientlist by client database id",
       [](TKorvaneTS3& c) {
         TChannelGroupClientListResponse r;
         // A single number filters by client database id, not by channel.
         c.ChannelGroupClientList(3, r);
         EXPECT_EQ(r.cldbid, (Ids{3}));
       },
       "channelgroupclientlist cldbid=3", Reply().Line("cid=1 cldbid=3 cgid=5").Ok()},
      {"channelgroupclientlist with every filter",
       [](TKorvaneTS3& c) {
         TChannelGroupClientListResponse r;
         c.ChannelGroupClientList(1, 3, 5, r);
       },
       "channelgroupclientlist cid=1 cldbid=3 cgid=5", Reply().Line("").Ok()},
      {"setclientchannelgroup", [](TKorvaneTS3& c) { c.SetClientChannelGroup(1, 2, 3); },
       "setclientchannelgroup cgid=1 cid=2 cldbid=3"},
  };
}

// The alias gives the shared fixture a suite name of its own, so the typed tests of this file are
// registered apart from those of other files that use Commands.
template <class Client>
using GroupCommands = Commands<Client>;
TYPED_TEST_SUITE(GroupCommands, ClientKinds);

// The fixture is a base class that depends on the type parameter, so its members are found only
// through "this->".
TYPED_TEST(GroupCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(GroupCases()); }

#ifdef SIMULATED_SERVER_BINARY
TYPED_TEST(GroupCommands, WorkWithTheSimulatedServer) {
  // Locals are destroyed in reverse order: the client goes first, then the server, and the folder
  // the server was given goes last. Keep the declarations in this order.
  TempFolder folder;
  SimulatedServer server(folder);
  TypeParam client("127.0.0.1", server.Port(), false);
  client.Login("serveradmin", "secret");
  // The braces make the argument an int64_t, where a bare 2 would be an int. The group calls below
  // come after the login and this selection.
  client.Use(int64_t{2}, false);

  TServerGroupListResponse serverGroups;
  client.ServerGroupList(serverGroups);
  EXPECT_EQ(serverGroups.sgid, (Ids{1, 2, 6, 7, 8}));
  EXPECT_EQ(serverGroups.name,
            (Texts{"Guest Server Query", "Admin Server Query", "Server Admin", "Normal", "Guest"}));
  EXPECT_EQ(serverGroups.type, (std::vector<uint8_t>{2, 2, 1, 1, 1}));
  EXPECT_EQ(serverGroups.savedb, (Bools{false, false, true, true, false}));
  EXPECT_EQ(serverGroups.namemode, (Ids{0, 0, 0, 0, 2}));
  TChannelGroupListResponse channelGroups;
  client.ChannelGroupList(channelGroups);
  EXPECT_EQ(channelGroups.cgid, (Ids{5, 6, 8}));
  EXPECT_EQ(channelGroups.name, (Texts{"Channel Admin", "Operator", "Guest"}));

  TServerGroupsByClientIDResponse groupsOfZoe;
  client.ServerGroupsByClientID(3, groupsOfZoe);
  EXPECT_EQ(groupsOfZoe.sgid, (Ids{6, 8}));
  EXPECT_EQ(groupsOfZoe.name, (Texts{"Server Admin", "Guest"}));

  // Bob (database id 9) joins "Normal" and leaves it again.
  client.ServerGroupAddClient(7, 9);
  TClientInfoResponse bob;
  // This 7 names Bob's client, not the group 7 of the call above; his database id is 9. Group 8 he
  // had already, so the list reads 7 and 8 after the join.
  client.ClientInfo(7, bob);
  EXPECT_EQ(bob.client_servergroups, (Ids{7, 8}));
  // A second join is refused with 2561, and a group missing from the list above, 99, with 2560.
  // Neither may change anything: the single removal that follows has to leave Bob with group 8
  // alone.
  EXPECT_EQ(ErrorIdOf([&] { client.ServerGroupAddClient(7, 9); }), 2561);
  EXPECT_EQ(ErrorIdOf([&] { client.ServerGroupAddClient(99, 9); }), 2560);
  client.ServerGroupDelClient(7, 9);
  client.ClientInfo(7, bob);
  EXPECT_EQ(bob.client_servergroups, (Ids{8}));
  EXPECT_EQ(server.Stop(), 0);
}
#endif

}  // namespace
}  // namespace korvane
