// Ban and complaint commands of the selected virtual server.
#include "korvane/KorvaneTS3.h"
#include "query/commands/BanFields.h"
#include "query/commands/BanLines.h"
#include "query/Query.h"

namespace korvane {

using detail::BanAddLine;
using detail::CommandLine;

// Builds ban and complaint commands and sends them through Query when no data is wanted, QueryList
// for lists, and QueryWith when a callback picks values out of the answer. The banadd line is
// composed apart from its sending, so that BanAdd and the asynchronous command share one parameter
// order.
CommandLine detail::BanAddLine(const std::string& ip, const std::string& name, const std::string& uid,
                               int64_t time, const std::string& banreason) {
  // Composed in a named line: returning the chain's result would copy it.
  CommandLine line("banadd");
  line.Optional("ip", ip).Optional("name", name).Optional("uid", uid).Add("time", time).Add("banreason", banreason);
  return line;
}

void TKorvaneTS3::ComplainList(int64_t tcldbid, TComplainListResponse& result) {
  QueryList(CommandLine("complainlist").Filter("tcldbid", tcldbid), result);
}

// Passes -1 in place of a database id, so the listing for all clients and the one for a single
// client share one command and one reader.
void TKorvaneTS3::ComplainList(TComplainListResponse& result) { ComplainList(-1, result); }

void TKorvaneTS3::ComplainAdd(int64_t tcldbid, const std::string& message) {
  Query(CommandLine("complainadd").Add("tcldbid", tcldbid).Add("message", message));
}

void TKorvaneTS3::ComplainDelAll(int64_t tcldbid) { Query(CommandLine("complaindelall").Add("tcldbid", tcldbid)); }

void TKorvaneTS3::ComplainDel(int64_t tcldbid, int64_t fcldbid) {
  Query(CommandLine("complaindel").Add("tcldbid", tcldbid).Add("fcldbid", fcldbid));
}

void TKorvaneTS3::BanClient(int64_t clid, int64_t time, const std::string& banreason, TBanClientResponse& result) {
  // Takes all data lines, not just the last, since each ban may come on its own line. Lines
  // "banid=4" and "banid=5" give FirstBanID 4 and SecondBanID 5; with a single banid, SecondBanID
  // keeps its default.
  QueryWith(CommandLine("banclient").Add("clid", clid).Add("time", time).Add("banreason", banreason),
            [&] { result = ReadBanClientAnswer(DataLines()); });
}

void TKorvaneTS3::BanList(TBanListResponse& result) { QueryList(CommandLine("banlist"), result); }

void TKorvaneTS3::BanAdd(const std::string& ip, const std::string& name, const std::string& uid, int64_t time,
                         const std::string& banreason, int64_t& banid) {
  // The new ban's id is assigned after QueryWith returns, so an exception leaves the caller's
  // banid as it was.
  banid = QueryWith(BanAddLine(ip, name, uid, time, banreason), [&] { return GetInt("banid"); });
}

void TKorvaneTS3::BanDel(int64_t banid) { Query(CommandLine("bandel").Add("banid", banid)); }

void TKorvaneTS3::BanDelAll() { Query(CommandLine("bandelall")); }

}  // namespace korvane
