// --sync: the bans that this list manages become the list. Managed means
// made by this login (the ban's invokercldbid is the login's client
// database id, which a server keeps with each ban whatever the login's
// nickname) with the Reason of this run.
#include "tool/BanPlans.h"
#include "tool/Console.h"
#include "tool/ModeRuns.h"
#include "tool/RunPreparation.h"
#include "tool/ServerConnection.h"

namespace korvane::tool {

void RunSync(ModeContext& context, std::optional<BanLedger>& ledger) {
  const std::vector<std::string>& entries = context.list.entries;
  TWhoAmIResponse self;
  context.session.Retrying([&] { context.client.WhoAmI(self); });
  const BanOwner owner{self.client_database_id, context.settings.BanSettings().reason};
  const TBanListResponse bans = context.session.Retrying([&] { return ReadAllBans(context.client); });
  const std::vector<Removal> removals = SyncRemovals(entries, bans, owner);
  // What the server holds is never added twice, whatever SkipBanned says.
  ledger.emplace(entries, /*skipBanned=*/true);
  ledger->ReadBanList(bans);
  // The entries count in as the bans begin; the removals now.
  if (context.progress.meter) context.progress.meter->AddToTotal(removals.size());
  if (context.options.dryRun) {
    ShowVerdicts(context.list, 0, &*ledger);
    for (const Removal& removal : removals) {
      ConsoleWriteLn("Would unban " + removal.address + " " + RemovedText({removal.banid}).substr(8));
    }
    return;
  }
  BanLoop(context.client, context.settings, entries, *ledger, context.session, context.stop, context.progress)
      .Run(0);
  for (const Removal& removal : removals) {
    if (const int signal = context.stop.Received()) throw RunCutShort{signal};
    RemoveBans(context, removal.address, {removal.banid});
    if (context.progress.meter) context.progress.meter->Advance();
  }
}

}  // namespace korvane::tool
