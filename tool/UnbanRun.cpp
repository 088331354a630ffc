// --unban: the bans of each entry come off again; safe to repeat.
#include <cstdint>

#include "tool/BanPlans.h"
#include "tool/Console.h"
#include "tool/ModeRuns.h"
#include "tool/ServerConnection.h"

namespace korvane::tool {
namespace {

constexpr int64_t kEmptyResult = 1281;

std::string UnbanLine(const std::string& entry) { return "Unbanning " + entry + "..."; }

}  // namespace

std::string RemovedText(const std::vector<int64_t>& banids) {
  std::string text = banids.size() == 1 ? "removed (ban " : "removed (bans ";
  for (size_t i = 0; i < banids.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(banids[i]);
  return text + ")";
}

void RemoveBans(ModeContext& context, const std::string& address, const std::vector<int64_t>& banids) {
  ConsoleWrite(UnbanLine(address));
  for (const int64_t banid : banids) {
    context.session.Retrying([&] {
      // After a lost connection the line was ended by its report.
      if (!ConsoleLineOpen()) ConsoleWrite(UnbanLine(address));
      try {
        context.client.BanDel(banid);
      } catch (const TTS3Error& refused) {
        // Gone already: removed before a lost connection, or by someone else.
        if (refused.Error().id != kEmptyResult) throw;
      }
    });
    // The connection does its work: the count of failed attempts starts again.
    context.session.Proved();
  }
  if (!ConsoleLineOpen()) ConsoleWrite(UnbanLine(address));
  ConsoleWriteLn(" " + RemovedText(banids));
  context.counts.removed += banids.size();
}

void RunUnban(ModeContext& context) {
  const std::vector<std::string>& entries = context.list.entries;
  const size_t first = static_cast<size_t>(context.options.from - 1);
  const TBanListResponse bans = context.session.Retrying([&] { return ReadAllBans(context.client); });
  const std::vector<std::vector<int64_t>> plan = UnbanPlan(entries, bans);
  context.progress.total = entries.size();
  if (context.progress.meter) context.progress.meter->AddToTotal(entries.size() - first);
  for (size_t index = first; index < entries.size(); ++index) {
    if (const int signal = context.stop.Received()) throw RunCutShort{signal};
    context.progress.current = index + 1;
    const std::string& entry = entries[index];
    if (plan[index].empty()) {
      ConsoleWriteLn((context.options.dryRun ? "Would skip " + entry + ": " : UnbanLine(entry) + " ") + "not banned");
      ++context.counts.notBanned;
    } else if (context.options.dryRun) {
      ConsoleWriteLn("Would unban " + entry + " " + RemovedText(plan[index]).substr(8));
    } else {
      RemoveBans(context, entry, plan[index]);
    }
    context.progress.lastSent = index + 1;
    if (context.progress.meter) context.progress.meter->Advance();
  }
  context.progress.current = 0;
}

}  // namespace korvane::tool
