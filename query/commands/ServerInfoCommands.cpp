// Virtual server information and settings: server information and
// connection statistics, temporary passwords, editing, snapshots, text
// messages and the server log.
#include "query/commands/ServerInfoFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

namespace {

// The answer timeout after every snapshot command, whatever it was before.
constexpr int32_t kTimeoutAfterSnapshot = 5000;

// Runs a snapshot command, under LongTimeout when asked. The timeout goes
// back to 5000 ms on every way out, so a failed or timed-out snapshot never
// leaves the long (or unlimited) timeout behind for the next command.
template <class Run>
auto UnderSnapshotTimeout(TKorvaneTS3& client, bool useLongTimeout, Run&& run) {
  struct RestoreTimeout {
    TKorvaneTS3& client;
    ~RestoreTimeout() { client.SetTimeout(kTimeoutAfterSnapshot); }
  } restore{client};
  if (useLongTimeout) client.SetTimeout(client.LongTimeout);
  return run();
}

}  // namespace

void TKorvaneTS3::ServerInfo(TServerInfoResponse& result) { Query(CommandLine("serverinfo"), result); }

void TKorvaneTS3::ServerInfo(TServerInfoKickBanResponse& result) { Query(CommandLine("serverinfo"), result); }

void TKorvaneTS3::ServerInfo(TServerInfoCommandStopResponse& result) { Query(CommandLine("serverinfo"), result); }

void TKorvaneTS3::ServerInfo(TServerInfoCommandBlockResponse& result) { Query(CommandLine("serverinfo"), result); }

void TKorvaneTS3::ServerRequestConnectionInfo(TServerRequestConnectionInfoResponse& result) {
  Query(CommandLine("serverrequestconnectioninfo"), result);
}

void TKorvaneTS3::ServerTempPasswordAdd(const std::string& pw, const std::string& desc, int64_t duration, int64_t tcid,
                                        const std::string& tcpw) {
  Query(CommandLine("servertemppasswordadd")
            .Add("pw", pw)
            .Add("desc", desc)
            .Add("duration", duration)
            .Add("tcid", tcid)
            .Optional("tcpw", tcpw));
}

void TKorvaneTS3::ServerTempPasswordDel(const std::string& pw) {
  Query(CommandLine("servertemppassworddel").Add("pw", pw));
}

void TKorvaneTS3::ServerTempPasswordList(TServerTempPasswordListResponse& result) {
  QueryList(CommandLine("servertemppasswordlist"), result);
}

void TKorvaneTS3::ServerEdit(const std::string& key, const std::string& value) { Execute("serveredit", key, value); }

void TKorvaneTS3::ServerEdit(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  Execute("serveredit", keys, values);
}

void TKorvaneTS3::ServerSnapshotCreate(bool useLongTimeout, std::string& snapshot) {
  // The data line unchanged, escapes and all, as the deploy command wants it.
  snapshot = UnderSnapshotTimeout(*this, useLongTimeout, [&] {
    return QueryWith(CommandLine("serversnapshotcreate"), [&] { return LastResponseLine(); });
  });
}

void TKorvaneTS3::ServerSnapshotDeploy(const std::string& snapshot, bool useLongTimeout) {
  UnderSnapshotTimeout(*this, useLongTimeout,
                       [&] { Query(CommandLine("serversnapshotdeploy").Verbatim(snapshot)); });
}

void TKorvaneTS3::SendTextMessage(uint8_t targetmode, int64_t target, const std::string& msg) {
  Query(CommandLine("sendtextmessage").Add("targetmode", targetmode).Add("target", target).Add("msg", msg));
}

void TKorvaneTS3::GM(const std::string& msg) { Query(CommandLine("gm").Add("msg", msg)); }

void TKorvaneTS3::LogView(uint16_t limitcount, TLogViewResponse& result) { LogView(limitcount, U'\0', -1, result); }

void TKorvaneTS3::LogView(uint16_t limitcount, char32_t comparator, int64_t timestamp, TLogViewResponse& result) {
  QueryList(CommandLine("logview")
                .Add("limitcount", limitcount)
                .AddIf(timestamp >= 0, "comparator", comparator)
                .Filter("timestamp", timestamp),
            result);
}

void TKorvaneTS3::LogView(uint8_t lines, bool reverse, bool instance, int64_t begin_pos,
                          TLogView301Response& result) {
  QueryList(CommandLine("logview")
                .Add("lines", lines)
                .Add("reverse", reverse)
                .Add("instance", instance)
                .Add("begin_pos", begin_pos),
            result);
}

void TKorvaneTS3::LogAdd(uint8_t loglevel, const std::string& logmsg) {
  Query(CommandLine("logadd").Add("loglevel", loglevel).Add("logmsg", logmsg));
}

}  // namespace korvane
