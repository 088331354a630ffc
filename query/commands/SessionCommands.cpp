// Session, instance and virtual-server commands: log in and out, versions
// and instance information, selecting, listing, creating, starting, stopping
// and deleting virtual servers.
#include "query/commands/SessionFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

// The methods build a command line and hand it to the client's query helpers, which also fill the
// result where there is one: Query for a single record, QueryList for lists. The DescribeFields
// listings in SessionFields.h decide which members an answer fills. Login and Use set up the
// session that later commands run in, so log in first, then select a virtual server.
void TKorvaneTS3::Login(const std::string& client_login_name, const std::string& client_login_password) {
  Query(CommandLine("login").Add("client_login_name", client_login_name).Add("client_login_password", client_login_password));
}

void TKorvaneTS3::Logout() { Query(CommandLine("logout")); }

void TKorvaneTS3::Version(TVersionResponse& result) {
  // The record is read in a callback from LastResponseLine(), not by passing the result to Query
  // as HostInfo does.
  QueryWithCheckAfter(CommandLine("version"), [&] { detail::ReadRecord(LastResponseLine(), result); });
}

void TKorvaneTS3::HostInfo(THostInfoResponse& result) { Query(CommandLine("hostinfo"), result); }

void TKorvaneTS3::InstanceInfo(TInstanceInfoResponse& result) { Query(CommandLine("instanceinfo"), result); }

void TKorvaneTS3::InstanceEdit(const std::string& key, const std::string& value) {
  // Naming the vector type selects the list overload; a bare {key} would also fit a std::string
  // parameter and so this same overload.
  InstanceEdit(std::vector<std::string>{key}, std::vector<std::string>{value});
}

void TKorvaneTS3::InstanceEdit(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  Query(CommandLine("instanceedit").CallerPairs(keys, values));
}

void TKorvaneTS3::BindingList(TBindingListResponse& result) { QueryList(CommandLine("bindinglist"), result); }

void TKorvaneTS3::Use(int64_t sid, bool isVirtual) {
  Query(CommandLine("use").Add("sid", sid).Switch("virtual", isVirtual));
}

// A uint16_t argument selects by port, an int64_t one by id. A plain int converts equally well to
// both, so Use(1, false) does not compile until the argument is given one of these types.
void TKorvaneTS3::Use(uint16_t port, bool isVirtual) {
  Query(CommandLine("use").Add("port", port).Switch("virtual", isVirtual));
}

void TKorvaneTS3::ServerList(bool uid, bool all, bool shortList, bool onlyOffline, TServerListResponse& result) {
  // The short form carries id, port and status only; the unique identifier
  // comes with -uid on the long form.
  using namespace ServerListPart;
  // With uid and shortList both set, -uid is still sent but its part is 0, so the reader does not
  // expect an identifier the short answer lacks.
  QueryList(CommandLine("serverlist")
                .Switch("uid", uid, shortList ? 0u : Uid)
                .Switch("all", all)
                .Switch("short", shortList)
                .Switch("onlyoffline", onlyOffline)
                .Enable(Details, !shortList),
            result);
}

void TKorvaneTS3::ServerIDGetByPort(int32_t virtualserver_port, TServerIDGetByPortResponse& result) {
  QueryList(CommandLine("serveridgetbyport").Add("virtualserver_port", virtualserver_port), result);
}

void TKorvaneTS3::ServerDelete(int32_t sid) { Query(CommandLine("serverdelete").Add("sid", sid)); }

void TKorvaneTS3::ServerCreate(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                               TServerCreateResponse& result) {
  Query(CommandLine("servercreate").CallerPairs(keys, values), result);
}

// The id is 32 bits wide here but 64 in Use, so a wider value narrows at the call.
void TKorvaneTS3::ServerStart(int32_t sid) { Query(CommandLine("serverstart").Add("sid", sid)); }

void TKorvaneTS3::ServerStop(int32_t sid) { Query(CommandLine("serverstop").Add("sid", sid)); }

// Takes no id because it ends the whole server process, with all its virtual servers.
void TKorvaneTS3::ServerProcessStop() { Query(CommandLine("serverprocessstop")); }

}  // namespace korvane
