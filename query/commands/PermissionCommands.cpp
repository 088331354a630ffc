// Permission lookups and queries: one permission by number or name (also
// used by the error check to name a missing permission).
#include "query/commands/PermissionFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

void TKorvaneTS3::PermGet(int64_t permid, TPermGetResponse& result) {
  Query(CommandLine("permget").Add("permid", permid), result);
}

void TKorvaneTS3::PermGet(const std::string& permsid, TPermGetResponse& result) {
  Query(CommandLine("permget").Add("permsid", permsid), result);
}

}  // namespace korvane
