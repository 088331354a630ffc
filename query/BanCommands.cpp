// Ban and complaint commands of the selected virtual server.
#include "korvane/KorvaneTS3.h"
#include "query/AnswerFields.h"
#include "query/CommandLine.h"
#include "query/RecordFields.h"

namespace korvane {

using detail::CommandLine;
using detail::ReadList;

void TKorvaneTS3::ComplainList(int64_t tcldbid, TComplainListResponse& result) {
  CommandLine line("complainlist");
  // 0 still goes out as a filter, since only negative numbers leave the parameter away.
  if (tcldbid >= 0) line.Add("tcldbid", tcldbid);  // negative: every complaint
  auto answer = Run(line);
  ReadList(LastResponseLine(), result);
}

void TKorvaneTS3::ComplainList(TComplainListResponse& result) { ComplainList(-1, result); }

void TKorvaneTS3::ComplainAdd(int64_t tcldbid, const std::string& message) {
  Run(CommandLine("complainadd").Add("tcldbid", tcldbid).Add("message", message));
}

void TKorvaneTS3::ComplainDelAll(int64_t tcldbid) { Run(CommandLine("complaindelall").Add("tcldbid", tcldbid)); }

void TKorvaneTS3::ComplainDel(int64_t tcldbid, int64_t fcldbid) {
  Run(CommandLine("complaindel").Add("tcldbid", tcldbid).Add("fcldbid", fcldbid));
}

// Both results are written only after Run returns; if it throws, result keeps its earlier
// contents.
void TKorvaneTS3::BanClient(int64_t clid, int64_t time, const std::string& banreason, TBanClientResponse& result) {
  auto answer = Run(CommandLine("banclient").Add("clid", clid).Add("time", time).Add("banreason", banreason));
  // The server reports its two bans (address, then identity) on one data
  // line each, or as entries of one line: take the first two in order.
  std::vector<int64_t> banids;
  // Both shapes give the same ids in the same order: the lines "banid=7" and "banid=8", or the
  // single line "banid=7|banid=8", fill banids with 7, 8.
  for (const std::string& line : DataLines()) {
    for (std::string_view entry : detail::SplitEntries(line)) {
      // The key is looked up first because ReadInt answers -1 for an absent one; pushing that
      // would take the place of a real ban.
      if (detail::FindValue("banid", entry)) banids.push_back(detail::ReadInt("banid", entry));
    }
  }
  // -1 stands for a ban that was not reported: with only 7 collected, FirstBanID is 7 and
  // SecondBanID is -1.
  result.FirstBanID = banids.size() > 0 ? banids[0] : -1;
  result.SecondBanID = banids.size() > 1 ? banids[1] : -1;
}

void TKorvaneTS3::BanList(TBanListResponse& result) {
  auto answer = Run(CommandLine("banlist"));
  ReadList(LastResponseLine(), result);
}

// Empty ip, name or uid is left out of the command, while time and banreason are sent even when 0
// or empty.
void TKorvaneTS3::BanAdd(const std::string& ip, const std::string& name, const std::string& uid, int64_t time,
                         const std::string& banreason, int64_t& banid) {
  auto answer = Run(CommandLine("banadd")
                        .Optional("ip", ip)
                        .Optional("name", name)
                        .Optional("uid", uid)
                        .Add("time", time)
                        .Add("banreason", banreason));
  // Becomes -1 when the answer carries no banid field.
  banid = GetInt("banid");
}

void TKorvaneTS3::BanDel(int64_t banid) { Run(CommandLine("bandel").Add("banid", banid)); }

void TKorvaneTS3::BanDelAll() { Run(CommandLine("bandelall")); }

}  // namespace korvane
