/*
 * Checks everything a run needs before anything is sent: first the settings, then the list, then
 * the starting entry. PrepareRun stops at the first stage that fails, writes the reason to the
 * report and returns which kind of failure it was. ShowVerdicts prints the checked lines to the
 * console, with a ledger's answer for each entry when one is given.
 */
#include "tool/RunPreparation.h"

#include "tool/BanLoop.h"
#include "tool/Console.h"
#include "tool/ListFile.h"
#include "tool/ProgramFiles.h"
#include "tool/SettingsReport.h"

namespace korvane::tool {
namespace {

// Refused lines shown on standard error; --dry-run shows them all.
constexpr size_t kRefusedShown = 20;

bool SettingsUsable(OstrakSettings& settings, std::ostream& report) {
  const OstrakSettings::Problems problems = settings.Load();
  for (const std::string& warning : problems.warnings) report << "ostrak: warning: " << warning << "\n";
  for (const std::string& error : problems.errors) report << "ostrak: " << error << "\n";
  // Warnings alone let the run go on; all problems are written first, so the user sees them
  // together.
  if (!problems.errors.empty()) {
    report << "ostrak: nothing was sent\n";
    return false;
  }
  WriteSettingsReport(report, settings);
  return true;
}

void ReportRefusedLines(const std::string& path, const CheckedList& list, std::ostream& report) {
  report << "ostrak: " << path << ": " << list.Refused() << (list.Refused() == 1 ? " line" : " lines")
         << " cannot be banned; nothing was sent\n";
  size_t shown = 0;
  for (const CheckedLine& line : list.lines) {
    if (line.verdict != Verdict::NotAnAddress && line.verdict != Verdict::Undecodable) continue;
    // The count rises only for refused lines. With 23 of them, 20 are shown and the next one
    // prints "and 3 more"; with exactly 20 this line is not reached.
    if (shown++ == kRefusedShown) {
      report << "  and " << list.Refused() - kRefusedShown << " more (--dry-run shows every line)\n";
      break;
    }
    report << "  line " << line.number << ": " << RefusalText(line) << "\n";
  }
  // Undecodable lines alone do not bring up this hint, as Patterns=1 would not make them readable.
  if (list.Count(Verdict::NotAnAddress) > 0) {
    report << "Each entry must be an IPv4 or IPv6 address; with Patterns=1 in the settings the entries are "
              "the server's address patterns, sent as written.\n";
  }
}

}  // namespace

Preparation PrepareRun(const OstrakOptions& options, OstrakSettings& settings, const std::string& listPath,
                       CheckedList& list, std::ostream& report) {
  // Settings come first because Patterns decides how the list's lines are checked.
  if (!SettingsUsable(settings, report)) return Preparation::InputRefused;
  // An export writes a list; it reads none.
  if (options.mode == RunMode::Export) return Preparation::Ready;

  std::string bytes;
  int readError = 0;
  if (!ReadWholeFile(listPath, bytes, readError)) {
    report << "ostrak: the list " << listPath << " cannot be read: " << SystemReason(readError)
           << "; nothing was sent\n";
    return Preparation::InputRefused;
  }
  list = CheckList(DecodeListFile(bytes), settings.Patterns());
  // One refused line turns down the whole list, so no run starts on part of it.
  if (list.Refused() > 0) {
    // Starts at 0 whatever --from says, so the refused lines before that entry show up too.
    if (options.dryRun) ShowVerdicts(list, 0);
    ReportRefusedLines(listPath, list, report);
    return Preparation::InputRefused;
  }
  WriteListReport(report, listPath, list);

  // options.from counts from 1: with 5 entries, 5 is accepted and 6 is refused. The value 1 passes
  // even for a list without entries.
  if (options.from > 1 && static_cast<size_t>(options.from) > list.entries.size()) {
    WriteUsageError(report, "--from " + std::to_string(options.from) + " lies beyond the end of the list, which has " +
                                std::to_string(list.entries.size()) +
                                (list.entries.size() == 1 ? " entry" : " entries"));
    return Preparation::UsageError;
  }
  return Preparation::Ready;
}

void ShowVerdicts(const CheckedList& list, size_t first, BanLedger* ledger) {
  size_t entries = 0;
  for (const CheckedLine& line : list.lines) {
    // The lines up to the last entry skipped are not shown.
    if (entries < first) {
      // The comparison adds 1 for an entry and 0 for other lines. With first = 2, everything up to
      // and including the second entry is skipped, and a comment right after it is shown.
      entries += line.verdict == Verdict::Entry;
      continue;
    }
    if (line.verdict == Verdict::Entry && ledger) {
      // The index counts from 0 over all entries of the list, the skipped ones included, so it
      // still names the entry's place when the output starts later.
      ConsoleWriteLn(DryRunLine(*ledger, entries++, line.text));
    } else {
      entries += line.verdict == Verdict::Entry;
      ConsoleWriteLn(VerdictText(line));
    }
  }
}

}  // namespace korvane::tool
