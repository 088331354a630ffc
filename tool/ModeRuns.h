// The work of each mode on a virtual server that is selected already:
// what --unban, --export and --sync do (the default, banning, is BanLoop).
// Each writes a console line per entry, as a run that bans does, and adds
// its outcomes to the counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "tool/Arguments.h"
#include "tool/BanLedger.h"
#include "tool/BanLoop.h"
#include "tool/ListCheck.h"
#include "tool/OstrakSettings.h"
#include "tool/RunReport.h"
#include "tool/SessionKeeper.h"
#include "tool/StopSignals.h"

namespace korvane::tool {

struct ModeContext {
  TThreadedKorvaneTS3& client;
  const OstrakSettings& settings;
  const CheckedList& list;
  const OstrakOptions& options;
  SessionKeeper& session;
  const StopSignals& stop;
  Progress& progress;
  RunCounts& counts;
};

// Removes, for each entry from options.from on, the address bans with its
// text ("Unbanning <entry>... removed (ban 42)" or "... not banned").
void RunUnban(ModeContext& context);

// Writes the server's address bans as a list file (options.exportPath, "-"
// for standard output).
void RunExport(ModeContext& context);

// Adds the entries the server holds no ban for, as a run that bans does
// (through the ledger, which the caller keeps for its report), then removes
// the bans this login made with this Reason whose address the list no
// longer holds.
void RunSync(ModeContext& context, std::optional<BanLedger>& ledger);

// Removes the bans of one address, each by its number, with the entry's
// line; a ban already gone when its removal arrives counts as removed.
// Sent again after a lost connection that is made good.
void RemoveBans(ModeContext& context, const std::string& address, const std::vector<int64_t>& banids);

// "removed (ban 42)", "removed (bans 42, 43)".
std::string RemovedText(const std::vector<int64_t>& banids);

}  // namespace korvane::tool
