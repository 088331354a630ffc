// Permission lookups and queries: one permission by number or name (also
// used by the error check to name a missing permission), the server's list
// of permissions, numbers by name, a client's overview in a channel, the
// holders of a permission, and the reset of all permissions.
#include "query/commands/PermissionEntries.h"
#include "query/commands/PermissionFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

// Asks for a single permission and so reads the answer into the record with Query, not with
// QueryList as the methods taking lists do.
void TKorvaneTS3::PermGet(int64_t permid, TPermGetResponse& result) {
  Query(CommandLine("permget").Add("permid", permid), result);
}

void TKorvaneTS3::PermGet(const std::string& permsid, TPermGetResponse& result) {
  Query(CommandLine("permget").Add("permsid", permsid), result);
}

// The answer can hold two kinds of entry, so the raw line goes to ReadPermissionList, which
// separates the leading "group_id_end" run from the permissions. If there is no such run, the
// whole line is read as permissions, whichever format was asked for.
void TKorvaneTS3::PermissionList(bool newFormat, TPermissionListResponse& result) {
  QueryWith(CommandLine("permissionlist").Switch("new", newFormat),
            [&] { ReadPermissionList(LastResponseLine(), result); });
}

// One line looks up several names: {"a", "b"} gives "permidgetbyname permsid=a|permsid=b".
void TKorvaneTS3::PermIDGetByName(const std::vector<std::string>& permsid, TPermIDGetByNameResponse& result) {
  QueryList(PermEntries(CommandLine("permidgetbyname"), permsid), result);
}

void TKorvaneTS3::PermIDGetByName(const std::string& permsid, TPermIDGetByNameResponse& result) {
  PermIDGetByName(std::vector{permsid}, result);
}

void TKorvaneTS3::PermOverview(int64_t cid, int64_t cldbid, const std::vector<int64_t>& permid,
                               TPermOverviewResponse& result) {
  // Channel and client are added before PermEntries appends the permissions, so they stand once at
  // the front and not in each entry.
  QueryList(PermEntries(CommandLine("permoverview").Add("cid", cid).Add("cldbid", cldbid), permid), result);
}

void TKorvaneTS3::PermOverview(int64_t cid, int64_t cldbid, const std::vector<std::string>& permsid,
                               TPermOverviewResponse& result) {
  QueryList(PermEntries(CommandLine("permoverview").Add("cid", cid).Add("cldbid", cldbid), permsid), result);
}

void TKorvaneTS3::PermOverview(int64_t cid, int64_t cldbid, int64_t permid, TPermOverviewResponse& result) {
  PermOverview(cid, cldbid, std::vector{permid}, result);
}

void TKorvaneTS3::PermOverview(int64_t cid, int64_t cldbid, const std::string& permsid,
                               TPermOverviewResponse& result) {
  PermOverview(cid, cldbid, std::vector{permsid}, result);
}

// The element type is spelled out because std::vector{0} would deduce a list of int, which matches
// none of the overloads.
void TKorvaneTS3::PermOverview(int64_t cid, int64_t cldbid, TPermOverviewResponse& result) {
  PermOverview(cid, cldbid, std::vector<int64_t>{0}, result);  // permission 0: all of them
}

// The list's element type alone decides the key: numbers are written as "permid" here, names as
// "permsid" in the overload below.
void TKorvaneTS3::PermFind(const std::vector<int64_t>& permid, TPermFindResponse& result) {
  QueryList(PermEntries(CommandLine("permfind"), permid), result);
}

void TKorvaneTS3::PermFind(const std::vector<std::string>& permsid, TPermFindResponse& result) {
  QueryList(PermEntries(CommandLine("permfind"), permsid), result);
}

void TKorvaneTS3::PermFind(int64_t permid, TPermFindResponse& result) { PermFind(std::vector{permid}, result); }

void TKorvaneTS3::PermFind(const std::string& permsid, TPermFindResponse& result) {
  PermFind(std::vector{permsid}, result);
}

// The token is read from the answer inside the lambda, and QueryWith hands the lambda's result
// back as the return value.
std::string TKorvaneTS3::PermReset() {
  return QueryWith(CommandLine("permreset"), [&] { return GetStr("token"); });
}

}  // namespace korvane
