// Session, instance and virtual-server commands: log in and out, versions
// and instance information, selecting, listing, creating, starting, stopping
// and deleting virtual servers.
#include "korvane/KorvaneTS3.h"
#include "query/CommandLine.h"
#include "query/RecordFields.h"

namespace korvane {

using detail::CommandLine;
using detail::ReadList;
using detail::ReadRecord;

// Turns method calls into query commands: a CommandLine is built, sent, and where the command has
// an answer, LastResponseLine() is read into the caller's result, with ReadRecord for a single
// record and ReadList for a list. That line belongs to the last command, so the read has to come
// before another command goes out. The methods that read keep what Run returned in a local until
// they end, so whatever it holds outlives the read.
void TKorvaneTS3::Login(const std::string& client_login_name, const std::string& client_login_password) {
  Run(CommandLine("login").Add("client_login_name", client_login_name).Add("client_login_password", client_login_password));
}

void TKorvaneTS3::Logout() { Run(CommandLine("logout")); }

void TKorvaneTS3::Version(TVersionResponse& result) {
  // "version" is read before its error line is checked.
  auto answer = RunUnchecked(CommandLine("version"));
  // The result is filled before CheckError runs, so a failing answer can already have changed it.
  // The TError stays local and is not handed to the caller.
  ReadRecord(LastResponseLine(), result);
  TError error;
  CheckError(error);
}

void TKorvaneTS3::HostInfo(THostInfoResponse& result) {
  auto answer = Run(CommandLine("hostinfo"));
  ReadRecord(LastResponseLine(), result);
}

void TKorvaneTS3::InstanceInfo(TInstanceInfoResponse& result) {
  auto answer = Run(CommandLine("instanceinfo"));
  ReadRecord(LastResponseLine(), result);
}

void TKorvaneTS3::InstanceEdit(const std::string& key, const std::string& value) {
  Execute("instanceedit", key, value);
}

void TKorvaneTS3::InstanceEdit(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  Execute("instanceedit", keys, values);
}

void TKorvaneTS3::BindingList(TBindingListResponse& result) {
  auto answer = Run(CommandLine("bindinglist"));
  ReadList(LastResponseLine(), result);
}

// The argument's type picks the key: int64_t sends sid, uint16_t sends port. A plain int converts
// equally well to both, so pass the exact type.
void TKorvaneTS3::Use(int64_t sid, bool isVirtual) {
  Run(CommandLine("use").Add("sid", sid).Switch("virtual", isVirtual));
}

void TKorvaneTS3::Use(uint16_t port, bool isVirtual) {
  Run(CommandLine("use").Add("port", port).Switch("virtual", isVirtual));
}

void TKorvaneTS3::ServerList(bool uid, bool all, bool shortList, bool onlyOffline, TServerListResponse& result) {
  auto answer = Run(CommandLine("serverlist")
                        .Switch("uid", uid)
                        .Switch("all", all)
                        .Switch("short", shortList)
                        .Switch("onlyoffline", onlyOffline));
  // The short form carries id, port and status only; the unique identifier
  // comes with -uid on the long form.
  unsigned parts = 0;
  // The mask must match the switches sent. Long form with uid gives Details and Uid, long form
  // without it Details alone, and the short form 0, even when uid is set.
  if (!shortList) parts |= ServerListPart::Details | (uid ? ServerListPart::Uid : 0u);
  ReadList(LastResponseLine(), result, parts);
}

void TKorvaneTS3::ServerIDGetByPort(int32_t virtualserver_port, TServerIDGetByPortResponse& result) {
  auto answer = Run(CommandLine("serveridgetbyport").Add("virtualserver_port", virtualserver_port));
  ReadList(LastResponseLine(), result);
}

// A virtual server has to be stopped, as with ServerStop, before the server agrees to delete it.
void TKorvaneTS3::ServerDelete(int32_t sid) { Run(CommandLine("serverdelete").Add("sid", sid)); }

void TKorvaneTS3::ServerCreate(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                               TServerCreateResponse& result) {
  // The two vectors run in parallel: keys[0] goes with values[0], and so on.
  auto answer = Run(CommandLine("servercreate").AddPairs(keys, values));
  ReadRecord(LastResponseLine(), result);
}

void TKorvaneTS3::ServerStart(int32_t sid) { Run(CommandLine("serverstart").Add("sid", sid)); }

void TKorvaneTS3::ServerStop(int32_t sid) { Run(CommandLine("serverstop").Add("sid", sid)); }

void TKorvaneTS3::ServerProcessStop() { Run(CommandLine("serverprocessstop")); }

}  // namespace korvane
