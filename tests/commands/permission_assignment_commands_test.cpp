// Permission assignment: the add, delete and list commands of the six kinds
// of holder, every form of each, on the plain and the threaded client. The
// holders are the rows of one table; the cases of a row are made from it.
#include <gtest/gtest.h>

#include <array>

#include "commands/CommandCases.h"
#include "commands/RefusedCalls.h"

namespace korvane {
namespace {

using namespace test_util;
using Ids = std::vector<int64_t>;
using Flags = std::vector<bool>;

// What every row adds and deletes: two permissions, by number and by name.
const Ids kIds{4, 5};
// The second name holds a blank, so each list by name also checks the escaping: it must travel as
// a\ssecond.
const Texts kNames{"a_first", "a second"};
// Values and flags belong to the permissions by index, for kIds and kNames alike: the first
// permission gets value 1, negated and not skipped, the second -2, not negated and skipped. The
// strings in Holders() spell out the same pairs, so a change here needs one there.
const Ids kValues{1, -2};
// kNegated and kSkip differ at both indexes, so a client that swapped the two flag lists would
// send a different line.
const Flags kNegated{true, false};
const Flags kSkip{false, true};

// One row of the table. The strings describe what must be sent and the functions make the calls;
// CasesOf joins the two into cases. The functions share one set of signatures for all holders, so
// a row whose methods know no negated or skip flag takes the argument and drops it.
struct Holder {
  // Shown as the trace of a failure, because the labels made by CasesOf are the same for each
  // holder.
  const char* name;
  std::string targets;                // the pairs that name the holder, as sent
  std::string listWord;               // empty: no list command
  std::string addWord;
  std::string delWord;
  std::array<std::string, 2> values;  // what follows each of the two permissions in an add line
  // Null for a holder without a list command. CasesOf tests this function and not listWord, so the
  // two must be left empty together.
  std::function<void(TKorvaneTS3&, bool byName, TGenericPermListResponse&)> list;
  // The list forms take the permissions, the values, the negated flags and the skip flags, in that
  // order. The last two have the same type, so a mix-up compiles and shows only in the sent line.
  std::function<void(TKorvaneTS3&, const Ids&, const Ids&, const Flags&, const Flags&)> addIds;
  std::function<void(TKorvaneTS3&, const Texts&, const Ids&, const Flags&, const Flags&)> addNames;
  // The single forms take plain values instead of lists but must send what a list of one would
  // send.
  std::function<void(TKorvaneTS3&, int64_t, int64_t, bool, bool)> addId;
  std::function<void(TKorvaneTS3&, const std::string&, int64_t, bool, bool)> addName;
  std::function<void(TKorvaneTS3&, const Ids&)> delIds;
  std::function<void(TKorvaneTS3&, const Texts&)> delNames;
  // CasesOf calls the single delete by number with 5 and the one by name with a_first, so between
  // them both ends of the two constant lists are used.
  std::function<void(TKorvaneTS3&, int64_t)> delId;
  std::function<void(TKorvaneTS3&, const std::string&)> delName;
};

// The value keys differ by holder: negated and skip flags for server groups
// and types, the skip flag for clients, the value alone for the rest.
std::vector<Holder> Holders() {
  // Element 0 follows the first permission of an add line and element 1 the second. The leading
  // blank separates the value keys from the permid or permsid pair before them.
  const std::array<std::string, 2> allFlags{" permvalue=1 permnegated=1 permskip=0",
                                            " permvalue=-2 permnegated=0 permskip=1"};
  // For the holders whose add methods take no flags, the lines must not mention permnegated or
  // permskip at all.
  const std::array<std::string, 2> valueOnly{" permvalue=1", " permvalue=-2"};
  // The rows are filled by position, so the lambdas must stand in the order of the members of
  // Holder. Several lambdas in a row have the same text and still make different calls: their auto
  // parameters take their types from the std::function they are stored in, so the same
  // ServerGroupAddPerm(7, p, v, n, s) is called with a list of numbers in addIds and a list of
  // names in addNames.
  return {
      {"server group", "sgid=7", "servergrouppermlist", "servergroupaddperm", "servergroupdelperm", allFlags,
       [](TKorvaneTS3& c, bool n, auto& r) { c.ServerGroupPermList(7, n, r); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto& n, auto& s) { c.ServerGroupAddPerm(7, p, v, n, s); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto& n, auto& s) { c.ServerGroupAddPerm(7, p, v, n, s); },
       [](TKorvaneTS3& c, auto p, auto v, auto n, auto s) { c.ServerGroupAddPerm(7, p, v, n, s); },
       [](TKorvaneTS3& c, auto& p, auto v, auto n, auto s) { c.ServerGroupAddPerm(7, p, v, n, s); },
       [](TKorvaneTS3& c, auto& p) { c.ServerGroupDelPerm(7, p); },
       [](TKorvaneTS3& c, auto& p) { c.ServerGroupDelPerm(7, p); },
       [](TKorvaneTS3& c, auto p) { c.ServerGroupDelPerm(7, p); },
       [](TKorvaneTS3& c, auto& p) { c.ServerGroupDelPerm(7, p); }},
      {"server-group type", "sgtype=255", "", "servergroupautoaddperm", "servergroupautodelperm", allFlags, nullptr,
       [](TKorvaneTS3& c, auto& p, auto& v, auto& n, auto& s) { c.ServerGroupAutoAddPerm(255, p, v, n, s); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto& n, auto& s) { c.ServerGroupAutoAddPerm(255, p, v, n, s); },
       [](TKorvaneTS3& c, auto p, auto v, auto n, auto s) { c.ServerGroupAutoAddPerm(255, p, v, n, s); },
       [](TKorvaneTS3& c, auto& p, auto v, auto n, auto s) { c.ServerGroupAutoAddPerm(255, p, v, n, s); },
       [](TKorvaneTS3& c, auto& p) { c.ServerGroupAutoDelPerm(255, p); },
       [](TKorvaneTS3& c, auto& p) { c.ServerGroupAutoDelPerm(255, p); },
       [](TKorvaneTS3& c, auto p) { c.ServerGroupAutoDelPerm(255, p); },
       [](TKorvaneTS3& c, auto& p) { c.ServerGroupAutoDelPerm(255, p); }},
      {"channel group", "cgid=3", "channelgrouppermlist", "channelgroupaddperm", "channelgroupdelperm", valueOnly,
       [](TKorvaneTS3& c, bool n, auto& r) { c.ChannelGroupPermList(3, n, r); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto&) { c.ChannelGroupAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto&) { c.ChannelGroupAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto p, auto v, auto, auto) { c.ChannelGroupAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto& p, auto v, auto, auto) { c.ChannelGroupAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelGroupDelPerm(3, p); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelGroupDelPerm(3, p); },
       [](TKorvaneTS3& c, auto p) { c.ChannelGroupDelPerm(3, p); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelGroupDelPerm(3, p); }},
      {"channel", "cid=3", "channelpermlist", "channeladdperm", "channeldelperm", valueOnly,
       [](TKorvaneTS3& c, bool n, auto& r) { c.ChannelPermList(3, n, r); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto&) { c.ChannelAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto&) { c.ChannelAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto p, auto v, auto, auto) { c.ChannelAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto& p, auto v, auto, auto) { c.ChannelAddPerm(3, p, v); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelDelPerm(3, p); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelDelPerm(3, p); },
       [](TKorvaneTS3& c, auto p) { c.ChannelDelPerm(3, p); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelDelPerm(3, p); }},
      {"client", "cldbid=42", "clientpermlist", "clientaddperm", "clientdelperm",
       {" permvalue=1 permskip=0", " permvalue=-2 permskip=1"},
       [](TKorvaneTS3& c, bool n, auto& r) { c.ClientPermList(42, n, r); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto& s) { c.ClientAddPerm(42, p, v, s); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto& s) { c.ClientAddPerm(42, p, v, s); },
       [](TKorvaneTS3& c, auto p, auto v, auto, auto s) { c.ClientAddPerm(42, p, v, s); },
       [](TKorvaneTS3& c, auto& p, auto v, auto, auto s) { c.ClientAddPerm(42, p, v, s); },
       [](TKorvaneTS3& c, auto& p) { c.ClientDelPerm(42, p); },
       [](TKorvaneTS3& c, auto& p) { c.ClientDelPerm(42, p); },
       [](TKorvaneTS3& c, auto p) { c.ClientDelPerm(42, p); },
       [](TKorvaneTS3& c, auto& p) { c.ClientDelPerm(42, p); }},
      {"client in a channel", "cid=1 cldbid=2", "channelclientpermlist", "channelclientaddperm",
       "channelclientdelperm", valueOnly,
       [](TKorvaneTS3& c, bool n, auto& r) { c.ChannelClientPermList(1, 2, n, r); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto&) { c.ChannelClientAddPerm(1, 2, p, v); },
       [](TKorvaneTS3& c, auto& p, auto& v, auto&, auto&) { c.ChannelClientAddPerm(1, 2, p, v); },
       [](TKorvaneTS3& c, auto p, auto v, auto, auto) { c.ChannelClientAddPerm(1, 2, p, v); },
       [](TKorvaneTS3& c, auto& p, auto v, auto, auto) { c.ChannelClientAddPerm(1, 2, p, v); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelClientDelPerm(1, 2, p); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelClientDelPerm(1, 2, p); },
       [](TKorvaneTS3& c, auto p) { c.ChannelClientDelPerm(1, 2, p); },
       [](TKorvaneTS3& c, auto& p) { c.ChannelClientDelPerm(1, 2, p); }},
  };
}

// Every form of one holder: the line it sends and, for the list command, the
// record it fills.
std::vector<CommandCase> CasesOf(const Holder& h) {
  // The targets stand once, before the first permission, and are not repeated after a pipe. For
  // the server group the list by number becomes "servergroupaddperm sgid=7 permid=4 permvalue=1
  // permnegated=1 permskip=0|permid=5 permvalue=-2 permnegated=0 permskip=1".
  const std::string add = h.addWord + " " + h.targets + " ";
  // Delete lines carry the permissions alone, so h.values has no part in them.
  const std::string del = h.delWord + " " + h.targets + " ";
  // The lambdas capture the holder by copy, so the cases do not depend on the lifetime of the
  // reference passed in. The single adds repeat one index of the constants by hand: 4, 1, true,
  // false is index 0 and ends in h.values[0]; "a second", -2, false, true is index 1 and ends in
  // h.values[1].
  std::vector<CommandCase> cases = {
      {"add, a list by number", [h](TKorvaneTS3& c) { h.addIds(c, kIds, kValues, kNegated, kSkip); },
       add + "permid=4" + h.values[0] + "|permid=5" + h.values[1]},
      {"add, a list by name", [h](TKorvaneTS3& c) { h.addNames(c, kNames, kValues, kNegated, kSkip); },
       add + "permsid=a_first" + h.values[0] + "|permsid=a\\ssecond" + h.values[1]},
      {"add, one by number", [h](TKorvaneTS3& c) { h.addId(c, 4, 1, true, false); }, add + "permid=4" + h.values[0]},
      {"add, one by name", [h](TKorvaneTS3& c) { h.addName(c, "a second", -2, false, true); },
       add + "permsid=a\\ssecond" + h.values[1]},
      {"delete, a list by number", [h](TKorvaneTS3& c) { h.delIds(c, kIds); }, del + "permid=4|permid=5"},
      {"delete, a list by name", [h](TKorvaneTS3& c) { h.delNames(c, kNames); },
       del + "permsid=a_first|permsid=a\\ssecond"},
      {"delete, one by number", [h](TKorvaneTS3& c) { h.delId(c, 5); }, del + "permid=5"},
      {"delete, one by name", [h](TKorvaneTS3& c) { h.delName(c, "a_first"); }, del + "permsid=a_first"},
  };
  // An empty std::function tests as false. The server-group type row leaves here with its eight
  // add and delete cases; the other rows go on to get ten.
  if (!h.list) return cases;
  // There is no trailing blank here, unlike in add and del, because the line may end after the
  // targets; the form by name appends " -permsid" with its own blank.
  const std::string list = h.listWord + " " + h.targets;
  cases.push_back({"list by number: fills permid, keeps permsid",
                   [h](TKorvaneTS3& c) {
                     // The answer carries no permsid, and the value put in beforehand must
                     // survive: a listing by number leaves the list of names alone instead of
                     // clearing it.
                     TGenericPermListResponse r;
                     r.permsid = {"kept"};
                     h.list(c, false, r);
                     EXPECT_EQ(r.permid, (Ids{4, 5}));
                     EXPECT_EQ(r.permsid, (Texts{"kept"}));
                     // The fields of both elements land at the same index as their permission, so
                     // permid[1] is 5 and permvalue[1] is -2.
                     EXPECT_EQ(r.permvalue, (Ids{1, -2}));
                     EXPECT_EQ(r.permnegated, (Flags{true, false}));  // 2 is not true
                     EXPECT_EQ(r.permskip, (Flags{false, false}));    // absent is not true
                   },
                   list,
                   Reply()
                       .Line("permid=4 permvalue=1 permnegated=1 permskip=0|permid=5 permvalue=-2 permnegated=2")
                       .Ok()});
  cases.push_back({"list by name: fills permsid, keeps permid",
                   [h](TKorvaneTS3& c) {
                     // The reverse of the case before: permid is filled beforehand and must stay,
                     // as the answer names its permissions by permsid only.
                     TGenericPermListResponse r;
                     r.permid = {99};
                     h.list(c, true, r);
                     EXPECT_EQ(r.permsid, (Texts{"a_first", "a second"}));
                     EXPECT_EQ(r.permid, (Ids{99}));
                     EXPECT_EQ(r.permvalue, (Ids{1, -2}));
                     // The second element ends after permvalue, so its skip flag is absent and
                     // reads false; an entry is still added, which keeps the list as long as
                     // permsid.
                     EXPECT_EQ(r.permskip, (Flags{true, false}));
                   },
                   list + " -permsid",
                   Reply()
                       .Line("permsid=a_first permvalue=1 permnegated=0 permskip=1|permsid=a\\ssecond permvalue=-2")
                       .Ok()});
  return cases;
}

// The lines a server expects, byte for byte.
std::vector<CommandCase> ExactLineCases() {
  // These lines are written out whole instead of being joined from the parts of a Holder, so they
  // check the format without relying on how CasesOf builds its expectations.
  return {
      {"one permission with both flags",
       [](TKorvaneTS3& c) { c.ServerGroupAddPerm(7, 12, 75, false, true); },
       "servergroupaddperm sgid=7 permid=12 permvalue=75 permnegated=0 permskip=1"},
      {"a blank in a name is escaped, a minus sign is not",
       [](TKorvaneTS3& c) { c.ChannelAddPerm(3, Texts{"a_first", "a second"}, Ids{50, -1}); },
       "channeladdperm cid=3 permsid=a_first permvalue=50|permsid=a\\ssecond permvalue=-1"},
      {"a client's permissions carry no negated flag",
       [](TKorvaneTS3& c) { c.ClientAddPerm(42, Ids{4, 5}, Ids{1, 0}, Flags{true, false}); },
       "clientaddperm cldbid=42 permid=4 permvalue=1 permskip=1|permid=5 permvalue=0 permskip=0"},
      {"two targets", [](TKorvaneTS3& c) { c.ChannelClientDelPerm(1, 2, Ids{4, 5}); },
       "channelclientdelperm cid=1 cldbid=2 permid=4|permid=5"},
      {"the highest server-group type", [](TKorvaneTS3& c) { c.ServerGroupAutoDelPerm(255, 9); },
       "servergroupautodelperm sgtype=255 permid=9"},
      {"an empty list leaves the trailing blank", [](TKorvaneTS3& c) { c.ServerGroupDelPerm(7, Ids{}); },
       "servergroupdelperm sgid=7 "},
      {"an empty add list too", [](TKorvaneTS3& c) { c.ClientAddPerm(42, Texts{}, Ids{}, Flags{}); },
       "clientaddperm cldbid=42 "},
      {"the names switch",
       [](TKorvaneTS3& c) {
         // Only the sent line matters here; the record is needed for the call and is not looked at
         // afterwards.
         TGenericPermListResponse r;
         c.ClientPermList(42, true, r);
       },
       "clientpermlist cldbid=42 -permsid", Reply().Line("permsid=x permvalue=1").Ok()},
      {"values beyond the permission list are not sent",
       [](TKorvaneTS3& c) {
         // The number of permissions decides how much is sent. With one permission, two values,
         // two negated flags and three skip flags, only index 0 of each list is used: 10, false
         // and true. Lists that are too short are refused instead, as the last test of this suite
         // shows.
         c.ServerGroupAddPerm(7, Ids{1}, Ids{10, 20}, Flags{false, true}, Flags{true, false, true});
       },
       "servergroupaddperm sgid=7 permid=1 permvalue=10 permnegated=0 permskip=1"},
      {"an empty result passes when asked to, and lists nothing",
       [](TKorvaneTS3& c) {
         TGenericPermListResponse r;
         // Old entries make the difference visible between a record that was emptied and one that
         // was never touched.
         r.permid = {1};
         r.permvalue = {2};
         // With this set, the server's error 1281 counts as an answer without rows, so the call
         // returns instead of raising.
         c.IgnoreEmptyResult = true;
         c.ChannelPermList(3, false, r);
         // The setting belongs to the client and not to the call, so it is put back before the
         // case ends.
         c.IgnoreEmptyResult = false;
         EXPECT_TRUE(r.permid.empty());
         EXPECT_TRUE(r.permvalue.empty());
       },
       "channelpermlist cid=3", Reply().Error(1281, "database\\sempty\\sresult\\sset")},
  };
}

// A separate name for the shared fixture, so that this suite can be declared for the client kinds.
template <class Client>
using PermissionAssignmentCommands = Commands<Client>;
TYPED_TEST_SUITE(PermissionAssignmentCommands, ClientKinds);

TYPED_TEST(PermissionAssignmentCommands, EveryHolderSendsItsLinesAndFillsItsList) {
  // Five holders give ten cases and the server-group type gives eight, 58 in all for each client
  // type.
  for (const Holder& holder : Holders()) {
    // The trace must be set inside the loop, as it lasts until the end of the enclosing scope and
    // so covers just this holder's cases.
    SCOPED_TRACE(holder.name);
    this->RunAll(CasesOf(holder));
  }
}

TYPED_TEST(PermissionAssignmentCommands, ExactLines) { this->RunAll(ExactLineCases()); }

// In each row one list is shorter than the permissions while the others, where there are any, are
// long enough, so the refusal can be put down to that list. In the first row two permissions come
// with two values and two negated flags but a single skip flag.
TYPED_TEST(PermissionAssignmentCommands, ValueListsShorterThanThePermissionsAreRefusedUnsent) {
  // The rows cover all six add methods, lists by number and by name, and both an empty list and
  // one that is a single entry short.
  ExpectRefusedUnsent<TypeParam>({
      {"skip flags short",
       [](TKorvaneTS3& c) { c.ServerGroupAddPerm(7, Ids{1, 2}, Ids{1, 2}, Flags{true, false}, Flags{true}); }},
      {"negated flags empty",
       [](TKorvaneTS3& c) { c.ServerGroupAutoAddPerm(1, Texts{"a"}, Ids{1}, Flags{}, Flags{true}); }},
      {"values short, by name", [](TKorvaneTS3& c) { c.ChannelAddPerm(3, Texts{"a", "b"}, Ids{1}); }},
      {"values empty", [](TKorvaneTS3& c) { c.ClientAddPerm(42, Ids{4}, Ids{}, Flags{true}); }},
      {"values short, two targets", [](TKorvaneTS3& c) { c.ChannelClientAddPerm(1, 2, Ids{4, 5}, Ids{1}); }},
      {"values short, channel group", [](TKorvaneTS3& c) { c.ChannelGroupAddPerm(3, Ids{4, 5}, Ids{1}); }},
  });
}

}  // namespace
}  // namespace korvane
