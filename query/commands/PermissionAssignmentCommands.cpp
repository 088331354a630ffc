// Permission assignment: adding, deleting and listing the permissions of the
// six kinds of holder. The holders differ only in their row of the table
// below; each line shape is one template over a row, so every method is one
// statement, and a single form calls its list form with one-element lists.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "query/Query.h"
#include "query/commands/PermissionEntries.h"

namespace korvane {
namespace {

using detail::CommandLine;

// A kind of permission holder: the words of its commands, the keys that name
// one holder (in line order) and the keys of the values an added permission
// carries (in line order). Unused slots are empty.
struct PermHolder {
  // ListLine refuses an empty word at compile time. Only kServerGroupType leaves it empty, so the
  // server-group types have no PermList method.
  std::string_view listWord;  // empty: the holder has no list command
  // AddLine and DelLine pass their word to TargetLine unchecked. Unlike listWord, an empty addWord
  // or delWord would compile and start the line with no command.
  std::string_view addWord;
  std::string_view delWord;
  // Used slots must come first. UsedKeys counts the non-empty slots, but TargetLine reads from
  // index 0 up to that count, so a row of {"", "cid"} would count 1 and then use the empty key.
  std::array<std::string_view, 2> targetKeys;
  // Value lists are matched to these keys by position, and only their number is checked. Swapping
  // permnegated and permskip, both lists of bool, in a row or in a call would still compile and
  // put each value under the wrong key. As with the targets, empty slots belong at the end.
  std::array<std::string_view, 3> valueKeys;
};

// The rows are passed to the templates by reference as template arguments. That requires objects
// with static storage, and being constexpr lets the static_asserts read their keys.
constexpr PermHolder kServerGroup     {"servergrouppermlist",   "servergroupaddperm",     "servergroupdelperm",
                                       {"sgid", ""},      {"permvalue", "permnegated", "permskip"}};
// Takes the same three value keys as kServerGroup, but its target is a group type under "sgtype"
// instead of a single group's "sgid".
constexpr PermHolder kServerGroupType {"",                      "servergroupautoaddperm", "servergroupautodelperm",
                                       {"sgtype", ""},    {"permvalue", "permnegated", "permskip"}};
// With one value key, AddLine accepts exactly one value list for this row. Passing a list of
// negated or skip flags as well would fail to compile.
constexpr PermHolder kChannelGroup    {"channelgrouppermlist",  "channelgroupaddperm",    "channelgroupdelperm",
                                       {"cgid", ""},      {"permvalue", "",            ""}};
// Has the same shape as kChannelGroup, one target and one value. Only the words and the target key
// "cid" differ.
constexpr PermHolder kChannel         {"channelpermlist",       "channeladdperm",         "channeldelperm",
                                       {"cid", ""},       {"permvalue", "",            ""}};
// Here permskip is the second value key, where the server-group rows have permnegated. The client
// methods therefore pass the skip list straight after the values.
constexpr PermHolder kClient          {"clientpermlist",        "clientaddperm",          "clientdelperm",
                                       {"cldbid", ""},    {"permvalue", "permskip",    ""}};
// The only row with two targets. Callers must give the channel first and the client second: both
// are int64_t, so a swapped pair compiles and addresses the wrong holder.
constexpr PermHolder kChannelClient   {"channelclientpermlist", "channelclientaddperm",   "channelclientdelperm",
                                       {"cid", "cldbid"}, {"permvalue", "",            ""}};

// Counts the keys a row really uses, at compile time, so that the line templates can compare it
// with the number of arguments. The value keys of kClient, {"permvalue", "permskip", ""}, give 2.
template <size_t N>
constexpr size_t UsedKeys(const std::array<std::string_view, N>& keys) {
  size_t used = 0;
  // The loop skips an empty slot but does not stop there, so keys after a gap are counted too.
  for (std::string_view key : keys) used += key.empty() ? 0 : 1;
  return used;
}

// "word key=target ...": the holder's targets, one per target key (a method
// whose parameters do not match its row does not compile).
template <const PermHolder& Holder, size_t Targets>
CommandLine TargetLine(std::string_view word, const int64_t (&targets)[Targets]) {
  // Targets is deduced from the braced list at the call: {sgid} gives 1 and {cid, cldbid} gives 2.
  // A missing or extra target is thus a compile error and never reaches the server.
  static_assert(Targets == UsedKeys(Holder.targetKeys), "one target per target key of the holder");
  CommandLine line(word);
  // Bounded by Targets, not by the array's size of 2, so the empty second key of a one-target row
  // is never written. For kChannel with channel 5 and the list word, the result is
  // "channelpermlist cid=5".
  for (size_t i = 0; i < Targets; ++i) line.Add(Holder.targetKeys[i], targets[i]);
  return line;
}

// "addword targets permid=.. permvalue=..|permid=..": one entry per
// permission, with the holder's value keys.
template <const PermHolder& Holder, size_t Targets, class Ids, class... Values>
CommandLine AddLine(const int64_t (&targets)[Targets], const Ids& ids, const Values&... values) {
  // The index sequence below has one index per value list. Too few lists would silently drop a
  // key, and too many would pair a list with an empty key or run past the array.
  static_assert(sizeof...(Values) == UsedKeys(Holder.valueKeys), "one value list per value key of the holder");
  // The targets are written once, ahead of the entries, and apply to all of them. For kChannel
  // with channel 5, permissions 10 and 11 and values 75 and 50, the line is "channeladdperm cid=5
  // permid=10 permvalue=75|permid=11 permvalue=50".
  CommandLine line = TargetLine<Holder>(Holder.addWord, targets);
  // A lambda called on the spot, whose only purpose is to turn the number of value lists into the
  // indexes 0, 1, ... as a pack, so that the row's keys can be expanded below. Three lists give
  // the indexes 0, 1 and 2.
  [&]<size_t... Key>(std::index_sequence<Key...>) {
    // Keys and lists run in parallel: the permission key goes with ids, then valueKeys[0] with the
    // first value list, and so on. kPermKey picks "permsid" for a list of strings and "permid"
    // otherwise, so one template serves both overloads of each method.
    line.Entries({kPermKey<Ids>, Holder.valueKeys[Key]...}, ids, values...);
  }(std::index_sequence_for<Values...>{});
  return line;
}

// "delword targets permid=..|permid=..".
template <const PermHolder& Holder, size_t Targets, class Ids>
CommandLine DelLine(const int64_t (&targets)[Targets], const Ids& ids) {
  // A deletion carries no values, so valueKeys plays no part and a row needs only its delWord and
  // targets. An empty list still yields a line, with the targets and a trailing blank but no
  // permission.
  return PermEntries(TargetLine<Holder>(Holder.delWord, targets), ids);
}

// "listword targets" with " -permsid" when the names are asked for.
template <const PermHolder& Holder, size_t Targets>
CommandLine ListLine(const int64_t (&targets)[Targets], bool byName) {
  // Turns a list method written for a holder without a list command into a compile error, instead
  // of a line that starts with an empty word.
  static_assert(!Holder.listWord.empty(), "the holder has a list command");
  CommandLine line = TargetLine<Holder>(Holder.listWord, targets);
  // The same byName has to reach ParsePermList, because the switch decides whether the answer
  // names its permissions by "permsid" or by "permid".
  line.Switch("permsid", byName);
  return line;
}

}  // namespace

// ---- server groups -------------------------------------------------------------

void TKorvaneTS3::ServerGroupPermList(int64_t sgid, bool byName, TGenericPermListResponse& result) {
  // byName is used twice on purpose: once to shape the request and once to tell the parser which
  // key to expect. The lambda reads the answer after the query, writing into the caller's result
  // by reference.
  QueryWith(ListLine<kServerGroup>({sgid}, byName), [&] { ParsePermList(byName, result); });
}

// The lists are parallel: element i of permvalue, permnegated and permskip belongs to permid[i].
// All four need the same length.
void TKorvaneTS3::ServerGroupAddPerm(int64_t sgid, const std::vector<int64_t>& permid,
                                     const std::vector<int64_t>& permvalue, const std::vector<bool>& permnegated,
                                     const std::vector<bool>& permskip) {
  Query(AddLine<kServerGroup>({sgid}, permid, permvalue, permnegated, permskip));
}

// Differs from the overload above only in the type of the permission list, which makes AddLine
// write "permsid" keys instead of "permid".
void TKorvaneTS3::ServerGroupAddPerm(int64_t sgid, const std::vector<std::string>& permsid,
                                     const std::vector<int64_t>& permvalue, const std::vector<bool>& permnegated,
                                     const std::vector<bool>& permskip) {
  Query(AddLine<kServerGroup>({sgid}, permsid, permvalue, permnegated, permskip));
}

void TKorvaneTS3::ServerGroupAddPerm(int64_t sgid, int64_t permid, int64_t permvalue, bool permnegated,
                                     bool permskip) {
  // Each braced vector holds exactly one element, and its type is deduced from the argument. The
  // int64_t list selects the list overload by number; passing the plain values on would call this
  // method again without end.
  ServerGroupAddPerm(sgid, std::vector{permid}, std::vector{permvalue}, std::vector{permnegated},
                     std::vector{permskip});
}

void TKorvaneTS3::ServerGroupAddPerm(int64_t sgid, const std::string& permsid, int64_t permvalue, bool permnegated,
                                     bool permskip) {
  // The deduced std::vector<std::string> leads to the overload by name, so the single form also
  // writes "permsid".
  ServerGroupAddPerm(sgid, std::vector{permsid}, std::vector{permvalue}, std::vector{permnegated},
                     std::vector{permskip});
}

void TKorvaneTS3::ServerGroupDelPerm(int64_t sgid, const std::vector<int64_t>& permid) {
  // Permissions 10 and 11 of group 6 give "servergroupdelperm sgid=6 permid=10|permid=11".
  Query(DelLine<kServerGroup>({sgid}, permid));
}

void TKorvaneTS3::ServerGroupDelPerm(int64_t sgid, const std::vector<std::string>& permsid) {
  Query(DelLine<kServerGroup>({sgid}, permsid));
}

// Wraps the number in a list so that the call resolves to the list form and not back to this
// method.
void TKorvaneTS3::ServerGroupDelPerm(int64_t sgid, int64_t permid) { ServerGroupDelPerm(sgid, std::vector{permid}); }

void TKorvaneTS3::ServerGroupDelPerm(int64_t sgid, const std::string& permsid) {
  ServerGroupDelPerm(sgid, std::vector{permsid});
}

// ---- server-group types ----------------------------------------------------------

void TKorvaneTS3::ServerGroupAutoAddPerm(uint8_t sgtype, const std::vector<int64_t>& permid,
                                         const std::vector<int64_t>& permvalue,
                                         const std::vector<bool>& permnegated, const std::vector<bool>& permskip) {
  // The braces widen sgtype from uint8_t to int64_t, the element type of every target, so
  // TargetLine needs no separate case for the type.
  Query(AddLine<kServerGroupType>({sgtype}, permid, permvalue, permnegated, permskip));
}

void TKorvaneTS3::ServerGroupAutoAddPerm(uint8_t sgtype, const std::vector<std::string>& permsid,
                                         const std::vector<int64_t>& permvalue,
                                         const std::vector<bool>& permnegated, const std::vector<bool>& permskip) {
  Query(AddLine<kServerGroupType>({sgtype}, permsid, permvalue, permnegated, permskip));
}

void TKorvaneTS3::ServerGroupAutoAddPerm(uint8_t sgtype, int64_t permid, int64_t permvalue, bool permnegated,
                                         bool permskip) {
  // The flags become one-element std::vector<bool> lists in the order of the row's value keys:
  // value, negated, skip.
  ServerGroupAutoAddPerm(sgtype, std::vector{permid}, std::vector{permvalue}, std::vector{permnegated},
                         std::vector{permskip});
}

void TKorvaneTS3::ServerGroupAutoAddPerm(uint8_t sgtype, const std::string& permsid, int64_t permvalue,
                                         bool permnegated, bool permskip) {
  ServerGroupAutoAddPerm(sgtype, std::vector{permsid}, std::vector{permvalue}, std::vector{permnegated},
                         std::vector{permskip});
}

void TKorvaneTS3::ServerGroupAutoDelPerm(uint8_t sgtype, const std::vector<int64_t>& permid) {
  // Applies to a group type, so one call names no single group. The line begins
  // "servergroupautodelperm sgtype=".
  Query(DelLine<kServerGroupType>({sgtype}, permid));
}

void TKorvaneTS3::ServerGroupAutoDelPerm(uint8_t sgtype, const std::vector<std::string>& permsid) {
  Query(DelLine<kServerGroupType>({sgtype}, permsid));
}

void TKorvaneTS3::ServerGroupAutoDelPerm(uint8_t sgtype, int64_t permid) {
  ServerGroupAutoDelPerm(sgtype, std::vector{permid});
}

void TKorvaneTS3::ServerGroupAutoDelPerm(uint8_t sgtype, const std::string& permsid) {
  ServerGroupAutoDelPerm(sgtype, std::vector{permsid});
}

// ---- channel groups ------------------------------------------------------------

void TKorvaneTS3::ChannelGroupPermList(int64_t cgid, bool byName, TGenericPermListResponse& result) {
  // Shares ParsePermList and the result type with the other list methods; only the row, and
  // through it the command and target key, changes.
  QueryWith(ListLine<kChannelGroup>({cgid}, byName), [&] { ParsePermList(byName, result); });
}

void TKorvaneTS3::ChannelGroupAddPerm(int64_t cgid, const std::vector<int64_t>& permid,
                                      const std::vector<int64_t>& permvalue) {
  // A single value list, since the row's only value key is "permvalue". A channel group's
  // permission carries no negated or skip flag here.
  Query(AddLine<kChannelGroup>({cgid}, permid, permvalue));
}

void TKorvaneTS3::ChannelGroupAddPerm(int64_t cgid, const std::vector<std::string>& permsid,
                                      const std::vector<int64_t>& permvalue) {
  Query(AddLine<kChannelGroup>({cgid}, permsid, permvalue));
}

void TKorvaneTS3::ChannelGroupAddPerm(int64_t cgid, int64_t permid, int64_t permvalue) {
  // Both braced vectors deduce int64_t, so the list overload by number is chosen.
  ChannelGroupAddPerm(cgid, std::vector{permid}, std::vector{permvalue});
}

void TKorvaneTS3::ChannelGroupAddPerm(int64_t cgid, const std::string& permsid, int64_t permvalue) {
  ChannelGroupAddPerm(cgid, std::vector{permsid}, std::vector{permvalue});
}

void TKorvaneTS3::ChannelGroupDelPerm(int64_t cgid, const std::vector<int64_t>& permid) {
  Query(DelLine<kChannelGroup>({cgid}, permid));
}

void TKorvaneTS3::ChannelGroupDelPerm(int64_t cgid, const std::vector<std::string>& permsid) {
  Query(DelLine<kChannelGroup>({cgid}, permsid));
}

void TKorvaneTS3::ChannelGroupDelPerm(int64_t cgid, int64_t permid) { ChannelGroupDelPerm(cgid, std::vector{permid}); }

void TKorvaneTS3::ChannelGroupDelPerm(int64_t cgid, const std::string& permsid) {
  ChannelGroupDelPerm(cgid, std::vector{permsid});
}

// ---- channels --------------------------------------------------------------------

void TKorvaneTS3::ChannelPermList(int64_t cid, bool byName, TGenericPermListResponse& result) {
  QueryWith(ListLine<kChannel>({cid}, byName), [&] { ParsePermList(byName, result); });
}

void TKorvaneTS3::ChannelAddPerm(int64_t cid, const std::vector<int64_t>& permid,
                                 const std::vector<int64_t>& permvalue) {
  // Expects permvalue to be as long as permid, each value belonging to the permission at the same
  // index.
  Query(AddLine<kChannel>({cid}, permid, permvalue));
}

void TKorvaneTS3::ChannelAddPerm(int64_t cid, const std::vector<std::string>& permsid,
                                 const std::vector<int64_t>& permvalue) {
  Query(AddLine<kChannel>({cid}, permsid, permvalue));
}

void TKorvaneTS3::ChannelAddPerm(int64_t cid, int64_t permid, int64_t permvalue) {
  ChannelAddPerm(cid, std::vector{permid}, std::vector{permvalue});
}

void TKorvaneTS3::ChannelAddPerm(int64_t cid, const std::string& permsid, int64_t permvalue) {
  ChannelAddPerm(cid, std::vector{permsid}, std::vector{permvalue});
}

void TKorvaneTS3::ChannelDelPerm(int64_t cid, const std::vector<int64_t>& permid) {
  Query(DelLine<kChannel>({cid}, permid));
}

void TKorvaneTS3::ChannelDelPerm(int64_t cid, const std::vector<std::string>& permsid) {
  Query(DelLine<kChannel>({cid}, permsid));
}

void TKorvaneTS3::ChannelDelPerm(int64_t cid, int64_t permid) { ChannelDelPerm(cid, std::vector{permid}); }

void TKorvaneTS3::ChannelDelPerm(int64_t cid, const std::string& permsid) { ChannelDelPerm(cid, std::vector{permsid}); }

// ---- clients ---------------------------------------------------------------------

void TKorvaneTS3::ClientPermList(int64_t cldbid, bool byName, TGenericPermListResponse& result) {
  QueryWith(ListLine<kClient>({cldbid}, byName), [&] { ParsePermList(byName, result); });
}

void TKorvaneTS3::ClientAddPerm(int64_t cldbid, const std::vector<int64_t>& permid,
                                const std::vector<int64_t>& permvalue, const std::vector<bool>& permskip) {
  // Passes the skip flags directly after the values, following the order of kClient. There is no
  // negated flag for clients.
  Query(AddLine<kClient>({cldbid}, permid, permvalue, permskip));
}

void TKorvaneTS3::ClientAddPerm(int64_t cldbid, const std::vector<std::string>& permsid,
                                const std::vector<int64_t>& permvalue, const std::vector<bool>& permskip) {
  Query(AddLine<kClient>({cldbid}, permsid, permvalue, permskip));
}

void TKorvaneTS3::ClientAddPerm(int64_t cldbid, int64_t permid, int64_t permvalue, bool permskip) {
  // The skip flag is wrapped as well, because the list form takes one list per value key.
  ClientAddPerm(cldbid, std::vector{permid}, std::vector{permvalue}, std::vector{permskip});
}

void TKorvaneTS3::ClientAddPerm(int64_t cldbid, const std::string& permsid, int64_t permvalue, bool permskip) {
  ClientAddPerm(cldbid, std::vector{permsid}, std::vector{permvalue}, std::vector{permskip});
}

void TKorvaneTS3::ClientDelPerm(int64_t cldbid, const std::vector<int64_t>& permid) {
  Query(DelLine<kClient>({cldbid}, permid));
}

void TKorvaneTS3::ClientDelPerm(int64_t cldbid, const std::vector<std::string>& permsid) {
  Query(DelLine<kClient>({cldbid}, permsid));
}

void TKorvaneTS3::ClientDelPerm(int64_t cldbid, int64_t permid) { ClientDelPerm(cldbid, std::vector{permid}); }

void TKorvaneTS3::ClientDelPerm(int64_t cldbid, const std::string& permsid) {
  ClientDelPerm(cldbid, std::vector{permsid});
}

// ---- clients in a channel ------------------------------------------------------

void TKorvaneTS3::ChannelClientPermList(int64_t cid, int64_t cldbid, bool byName, TGenericPermListResponse& result) {
  // Both ids go into the target list, channel first, to match the key order {"cid", "cldbid"}. For
  // channel 5 and client 7 by name the line is "channelclientpermlist cid=5 cldbid=7 -permsid".
  QueryWith(ListLine<kChannelClient>({cid, cldbid}, byName), [&] { ParsePermList(byName, result); });
}

void TKorvaneTS3::ChannelClientAddPerm(int64_t cid, int64_t cldbid, const std::vector<int64_t>& permid,
                                       const std::vector<int64_t>& permvalue) {
  // The pair of targets stands once before the entries, so one call changes several permissions of
  // one client in one channel, never of several clients.
  Query(AddLine<kChannelClient>({cid, cldbid}, permid, permvalue));
}

void TKorvaneTS3::ChannelClientAddPerm(int64_t cid, int64_t cldbid, const std::vector<std::string>& permsid,
                                       const std::vector<int64_t>& permvalue) {
  Query(AddLine<kChannelClient>({cid, cldbid}, permsid, permvalue));
}

void TKorvaneTS3::ChannelClientAddPerm(int64_t cid, int64_t cldbid, int64_t permid, int64_t permvalue) {
  // Channel and client pass through unchanged; only the permission and its value become lists.
  ChannelClientAddPerm(cid, cldbid, std::vector{permid}, std::vector{permvalue});
}

void TKorvaneTS3::ChannelClientAddPerm(int64_t cid, int64_t cldbid, const std::string& permsid, int64_t permvalue) {
  ChannelClientAddPerm(cid, cldbid, std::vector{permsid}, std::vector{permvalue});
}

void TKorvaneTS3::ChannelClientDelPerm(int64_t cid, int64_t cldbid, const std::vector<int64_t>& permid) {
  // Permission 10 for client 7 in channel 5 gives "channelclientdelperm cid=5 cldbid=7 permid=10".
  Query(DelLine<kChannelClient>({cid, cldbid}, permid));
}

void TKorvaneTS3::ChannelClientDelPerm(int64_t cid, int64_t cldbid, const std::vector<std::string>& permsid) {
  Query(DelLine<kChannelClient>({cid, cldbid}, permsid));
}

void TKorvaneTS3::ChannelClientDelPerm(int64_t cid, int64_t cldbid, int64_t permid) {
  ChannelClientDelPerm(cid, cldbid, std::vector{permid});
}

void TKorvaneTS3::ChannelClientDelPerm(int64_t cid, int64_t cldbid, const std::string& permsid) {
  ChannelClientDelPerm(cid, cldbid, std::vector{permsid});
}

}  // namespace korvane
