// Permission queries: the server's permission list, numbers by name, a
// client's overview, the holders of a permission and the reset, on the plain
// and the threaded client.
#include <gtest/gtest.h>

#include "commands/CommandCases.h"
#include "commands/FieldListing.h"
#include "query/commands/PermissionFields.h"

namespace korvane {
namespace {

using namespace test_util;
using Ids = std::vector<int64_t>;
using Flags = std::vector<bool>;

// Two permissions as they follow any group entries. The second description holds an escaped blank,
// so w\sv on the wire must be read as "w v".
const char* const kPermissions = "permid=1 permname=x permdesc=y|permid=2 permname=z permdesc=w\\sv";

// The answer to this command mixes two kinds of element in one list. The cases fix where the split
// between them lies and that each kind is replaced in the record even when the answer has none of
// it.
std::vector<CommandCase> PermissionListCases() {
  return {
      {"group entries first, then the permissions",
       [](TKorvaneTS3& c) {
         // The two group entries must leave no trace in the permission lists: permid starts with 1
         // at index 0, not with entries for the two elements before it.
         TPermissionListResponse r;
         c.PermissionList(true, r);
         EXPECT_EQ(r.group_id_end, (Ids{5, 9}));
         EXPECT_EQ(r.permid, (Ids{1, 2}));
         EXPECT_EQ(r.permname, (Texts{"x", "z"}));
         EXPECT_EQ(r.permdesc, (Texts{"y", "w v"}));
       },
       "permissionlist -new", Reply().Line(std::string("group_id_end=5|group_id_end=9|") + kPermissions).Ok()},
      {"no group entries",
       [](TKorvaneTS3& c) {
         TPermissionListResponse r;
         // An old entry that must disappear, because this answer holds no group entries.
         r.group_id_end = {3};
         c.PermissionList(false, r);
         EXPECT_TRUE(r.group_id_end.empty());
         EXPECT_EQ(r.permid, (Ids{1, 2}));
         EXPECT_EQ(r.permdesc, (Texts{"y", "w v"}));
       },
       "permissionlist", Reply().Line(kPermissions).Ok()},
      {"only the leading run are group entries",
       [](TKorvaneTS3& c) {
         // Once a permission has been read, the split is over. The third element, group_id_end=9,
         // therefore does not join group_id_end but counts as a permission without any of its
         // keys.
         TPermissionListResponse r;
         c.PermissionList(true, r);
         EXPECT_EQ(r.group_id_end, (Ids{5}));
         // -1 is what a missing number reads as, and the empty text below is the same for a
         // missing name. Both lists get an entry for the third element, so their indexes keep
         // matching.
         EXPECT_EQ(r.permid, (Ids{1, -1}));
         EXPECT_EQ(r.permname, (Texts{"x", ""}));
       },
       "permissionlist -new", Reply().Line("group_id_end=5|permid=1 permname=x permdesc=y|group_id_end=9").Ok()},
      {"group entries alone",
       [](TKorvaneTS3& c) {
         TPermissionListResponse r;
         // Here the leading run takes up the whole answer, so no permission remains and the old
         // ones must be cleared.
         r.permid = {7};
         r.permname = {"old"};
         c.PermissionList(true, r);
         EXPECT_EQ(r.group_id_end, (Ids{5, 9}));
         EXPECT_TRUE(r.permid.empty());
         EXPECT_TRUE(r.permname.empty());
       },
       "permissionlist -new", Reply().Line("group_id_end=5|group_id_end=9").Ok()},
      {"an empty answer",
       [](TKorvaneTS3& c) {
         // An empty data line means no elements at all. It must not be read as one element whose
         // keys are missing, which would leave a permid of -1 in the list.
         TPermissionListResponse r;
         r.group_id_end = {1};
         r.permid = {1};
         c.PermissionList(false, r);
         EXPECT_TRUE(r.group_id_end.empty());
         EXPECT_TRUE(r.permid.empty());
       },
       "permissionlist", Reply().Line("").Ok()},
  };
}

// Two elements whose values differ in most keys. The second has n=2, a value that is neither 0 nor
// 1, to fix how flags are read.
const char* const kOverview = "t=0 id1=5 id2=0 p=12 v=75 n=1 s=0|t=2 id1=4 id2=0 p=13 v=-1 n=2 s=1";

// Shared by the cases that request the overview in different ways, since the record depends on the
// answer alone and not on the form of the request.
void ExpectOverview(const TPermOverviewResponse& r) {
  EXPECT_EQ(r.t, (Ids{0, 2}));
  EXPECT_EQ(r.id1, (Ids{5, 4}));
  EXPECT_EQ(r.id2, (Ids{0, 0}));
  EXPECT_EQ(r.p, (Ids{12, 13}));
  EXPECT_EQ(r.v, (Ids{75, -1}));
  EXPECT_EQ(r.n, (Flags{true, false}));  // 2 is not true
  EXPECT_EQ(r.s, (Flags{false, true}));
}

// Unlike an overview, an element here has no v, n or s, only the holder keys and the permission.
const char* const kFound = "t=0 id1=5 id2=0 p=3|t=4 id1=1 id2=2 p=4";

// Index 1 has a different value in each list (4, 1, 2 and 4 for t, id1, id2 and p, with id1 and
// id2 apart), so the lists are checked for both elements and not just the first.
void ExpectFound(const TPermFindResponse& r) {
  EXPECT_EQ(r.t, (Ids{0, 4}));
  EXPECT_EQ(r.id1, (Ids{5, 1}));
  EXPECT_EQ(r.id2, (Ids{0, 2}));
  EXPECT_EQ(r.p, (Ids{3, 4}));
}

// Each command appears with its list forms and its single forms, and with an empty list. The
// permreset rows at the end return their result instead of filling a record: abc\/def+gh\si must
// come back as "abc/def+gh i", with the plus sign untouched, and an answer without a token gives
// an empty text.
std::vector<CommandCase> QueryCases() {
  return {
      {"permidgetbyname, a list",
       [](TKorvaneTS3& c) {
         // The blank in the second name is escaped on the way out and unescaped on the way back,
         // so the caller sees the same text in both directions.
         TPermIDGetByNameResponse r;
         c.PermIDGetByName(Texts{"a_first", "a second"}, r);
         EXPECT_EQ(r.permsid, (Texts{"a_first", "a second"}));
         EXPECT_EQ(r.permid, (Ids{17, 18}));
       },
       "permidgetbyname permsid=a_first|permsid=a\\ssecond",
       Reply().Line("permsid=a_first permid=17|permsid=a\\ssecond permid=18").Ok()},
      {"permidgetbyname, one",
       [](TKorvaneTS3& c) {
         // The single form fills the same record as the list form, so its result is a list of one
         // entry.
         TPermIDGetByNameResponse r;
         c.PermIDGetByName("a_first", r);
         EXPECT_EQ(r.permid, (Ids{17}));
       },
       "permidgetbyname permsid=a_first", Reply().Line("permsid=a_first permid=17").Ok()},
      {"permidgetbyname, none", [](TKorvaneTS3& c) {
         // An empty list is sent all the same, as the command word with a trailing blank; it is
         // neither refused nor dropped.
         TPermIDGetByNameResponse r;
         c.PermIDGetByName(Texts{}, r);
       },
       "permidgetbyname ", Reply().Line("").Ok()},
      {"permoverview of every permission",
       [](TKorvaneTS3& c) {
         // The form without a permission sends permid=0 to ask for all of them, unlike the form
         // with an empty list further down, which sends no permission key.
         TPermOverviewResponse r;
         c.PermOverview(4, 9, r);
         ExpectOverview(r);
       },
       "permoverview cid=4 cldbid=9 permid=0", Reply().Line(kOverview).Ok()},
      {"permoverview, a list by number",
       [](TKorvaneTS3& c) {
         TPermOverviewResponse r;
         c.PermOverview(4, 9, Ids{12, 13}, r);
         ExpectOverview(r);
       },
       "permoverview cid=4 cldbid=9 permid=12|permid=13", Reply().Line(kOverview).Ok()},
      {"permoverview, a list by name",
       [](TKorvaneTS3& c) {
         TPermOverviewResponse r;
         // One name is requested and the scripted answer has two elements; both must be read, as
         // the client does not match the answer to the request.
         c.PermOverview(4, 9, Texts{"a_first"}, r);
         ExpectOverview(r);
       },
       "permoverview cid=4 cldbid=9 permsid=a_first", Reply().Line(kOverview).Ok()},
      {"permoverview, one by number",
       [](TKorvaneTS3& c) {
         // The reading is covered by the cases before, so the single forms check the line only.
         TPermOverviewResponse r;
         c.PermOverview(4, 9, 12, r);
       },
       "permoverview cid=4 cldbid=9 permid=12", Reply().Line(kOverview).Ok()},
      {"permoverview, one by name",
       [](TKorvaneTS3& c) {
         TPermOverviewResponse r;
         c.PermOverview(4, 9, "a second", r);
       },
       "permoverview cid=4 cldbid=9 permsid=a\\ssecond", Reply().Line(kOverview).Ok()},
      {"permoverview, an empty list",
       [](TKorvaneTS3& c) {
         TPermOverviewResponse r;
         c.PermOverview(4, 9, Ids{}, r);
         // Without elements in the answer the record must have no entries, not one entry of
         // default values.
         EXPECT_TRUE(r.t.empty());
       },
       "permoverview cid=4 cldbid=9 ", Reply().Line("").Ok()},
      {"permfind, a list by number",
       [](TKorvaneTS3& c) {
         TPermFindResponse r;
         // The line names permissions 3 and 4 with a pipe between them, without any target pair
         // before the first.
         c.PermFind(Ids{3, 4}, r);
         ExpectFound(r);
       },
       "permfind permid=3|permid=4", Reply().Line(kFound).Ok()},
      {"permfind, a list by name",
       [](TKorvaneTS3& c) {
         TPermFindResponse r;
         // The second name, "b y", holds a blank to show that this command escapes its names too.
         c.PermFind(Texts{"b_x", "b y"}, r);
         ExpectFound(r);
       },
       "permfind permsid=b_x|permsid=b\\sy", Reply().Line(kFound).Ok()},
      {"permfind, one by number", [](TKorvaneTS3& c) {
         TPermFindResponse r;
         c.PermFind(3, r);
       },
       "permfind permid=3", Reply().Line(kFound).Ok()},
      {"permfind, one by name", [](TKorvaneTS3& c) {
         TPermFindResponse r;
         c.PermFind("b_x", r);
       },
       "permfind permsid=b_x", Reply().Line(kFound).Ok()},
      {"permfind, an empty list", [](TKorvaneTS3& c) {
         // The same rule as for the other empty lists: the command word and one blank are sent.
         TPermFindResponse r;
         c.PermFind(Ids{}, r);
       },
       "permfind ", Reply().Line("").Ok()},
      {"permreset returns the token unescaped",
       [](TKorvaneTS3& c) { EXPECT_EQ(c.PermReset(), "abc/def+gh i"); }, "permreset",
       Reply().Line("token=abc\\/def+gh\\si").Ok()},
      {"permreset without a token", [](TKorvaneTS3& c) { EXPECT_EQ(c.PermReset(), ""); }, "permreset"},
  };
}

// A suite name for this file's use of the shared fixture.
template <class Client>
using PermissionQueryCommands = Commands<Client>;
TYPED_TEST_SUITE(PermissionQueryCommands, ClientKinds);

// Kept apart from the query cases so that a failure in splitting the answer is reported under a
// name of its own.
TYPED_TEST(PermissionQueryCommands, PermissionListSplitsGroupEntriesFromPermissions) {
  this->RunAll(PermissionListCases());
}

TYPED_TEST(PermissionQueryCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(QueryCases()); }

// A plain test, not a typed one: the listing depends on the record type alone, so neither a client
// nor a server takes part. Both sides are compared sorted, so the order in which a record lists
// its fields does not matter.
TEST(PermissionListings, EachRecordReadsTheProtocolsKeysWithTheirTypes) {
  EXPECT_EQ(ListingOf<TPermissionListResponse>(), Sorted({{"group_id_end", "list of int64"},
                                                         {"permid", "list of int64"},
                                                         {"permname", "list of text"},
                                                         {"permdesc", "list of text"}}));
  EXPECT_EQ(ListingOf<TPermIDGetByNameResponse>(),
            Sorted({{"permsid", "list of text"}, {"permid", "list of int64"}}));
  // Only n and s are flags here. The value v is a signed number, as the -1 in kOverview needs.
  EXPECT_EQ(ListingOf<TPermOverviewResponse>(), Sorted({{"t", "list of int64"},
                                                       {"id1", "list of int64"},
                                                       {"id2", "list of int64"},
                                                       {"p", "list of int64"},
                                                       {"v", "list of int64"},
                                                       {"n", "list of bool"},
                                                       {"s", "list of bool"}}));
  // The first four keys of the overview with the same types; the command reports who holds a
  // permission, not its value or flags.
  EXPECT_EQ(ListingOf<TPermFindResponse>(), Sorted({{"t", "list of int64"},
                                                   {"id1", "list of int64"},
                                                   {"id2", "list of int64"},
                                                   {"p", "list of int64"}}));
}

}  // namespace
}  // namespace korvane
