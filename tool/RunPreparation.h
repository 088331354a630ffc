// What ostrak checks before it connects: the settings, the list and the
// first entry to ban. Nothing is sent unless all of them are right.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tool/Arguments.h"
#include "tool/ListCheck.h"
#include "tool/OstrakSettings.h"

namespace korvane::tool {

enum class Preparation {
  Ready,
  InputRefused,  // the settings or the list are wrong
  UsageError,    // --from lies beyond the list's end
};

// Loads the settings and the list into `settings` and `list`. Writes to
// `report` (standard error) each problem found, the settings in use and
// what the list holds; with --dry-run a list that is refused shows every
// line's verdict on the console.
Preparation PrepareRun(const OstrakOptions& options, OstrakSettings& settings, const std::string& listPath,
                       CheckedList& list, std::ostream& report);

class BanLedger;

// What a dry run does with the lines of the list, on the console, from the
// entry `first` (counting from 0) on. With the ledger of the server's bans,
// an entry the server holds already is shown as skipped.
void ShowVerdicts(const CheckedList& list, size_t first, BanLedger* ledger = nullptr);

}  // namespace korvane::tool
