/*
 * Turns the counts of a run into the text shown at its end. A server's counts are gathered with
 * Add and operator+=, then worded either as one closing line or as a table with a row per server.
 * CountsOf decides which counts a mode shows and under what names, so the general summary line and
 * the table's headings and rows agree. Nothing is written here; the callers get strings.
 */
#include "tool/RunReport.h"

#include <algorithm>
#include <utility>

#include "tool/FailureReport.h"

namespace korvane::tool {
namespace {

// Cuts to tenths instead of rounding: 1999 ms gives 19 tenths, shown as "1.9 s".
std::string Seconds(std::chrono::steady_clock::duration took) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// The counts a mode reports, with their names, in order.
std::vector<std::pair<std::string, size_t>> CountsOf(RunMode mode, const RunCounts& counts) {
  switch (mode) {
    case RunMode::Ban:
      return {{"banned", counts.banned}, {"already banned", counts.alreadyBanned}, {"refused", counts.refused}};
    case RunMode::Unban:
      return {{"removed", counts.removed}, {"not banned", counts.notBanned}};
    case RunMode::Export:
      return {{"exported", counts.exported}, {"left out", counts.leftOut}};
    case RunMode::Sync:
      return {{"banned", counts.banned},
              {"already banned", counts.alreadyBanned},
              {"refused", counts.refused},
              {"removed", counts.removed}};
  }
  return {};
}

}  // namespace

// The ledger knows only these three outcomes; the other counts are left as they stand.
void RunCounts::Add(const BanLedger::Counts& counts) {
  banned += counts.banned;
  alreadyBanned += counts.alreadyBanned;
  refused += counts.refused;
}

// Names each field by hand: a count added to RunCounts must be added here too, or sums over
// servers lose it.
RunCounts& RunCounts::operator+=(const RunCounts& other) {
  banned += other.banned;
  alreadyBanned += other.alreadyBanned;
  refused += other.refused;
  removed += other.removed;
  notBanned += other.notBanned;
  exported += other.exported;
  leftOut += other.leftOut;
  return *this;
}

std::string ModeSummaryLine(RunMode mode, const RunCounts& counts, std::chrono::steady_clock::duration took) {
  if (mode == RunMode::Ban) return SummaryLine({counts.banned, counts.alreadyBanned, counts.refused}, took);
  if (mode == RunMode::Export) {
    return std::to_string(counts.exported) + (counts.exported == 1 ? " address" : " addresses") + " exported, " +
           std::to_string(counts.leftOut) + (counts.leftOut == 1 ? " ban" : " bans") +
           " left out (name, identity or pattern bans), in " + Seconds(took);
  }
  std::string line;
  // Each count ends in a comma and a blank, so the time can follow directly: "3 removed, 1 not
  // banned, in 2.4 s".
  for (const auto& [name, count] : CountsOf(mode, counts)) line += std::to_string(count) + " " + name + ", ";
  return line + "in " + Seconds(took);
}

std::string ServerTable(RunMode mode, const std::vector<ServerRow>& rows) {
  std::vector<std::vector<std::string>> cells{{"server"}};
  // Zero counts serve here, as only the names are used; the rows call CountsOf with the same mode,
  // which keeps each count under its heading.
  for (const auto& [name, count] : CountsOf(mode, RunCounts{})) cells[0].push_back(name);
  cells[0].push_back("failed");
  for (const ServerRow& row : rows) {
    std::vector<std::string>& line = cells.emplace_back(std::vector<std::string>{row.server});
    for (const auto& [name, count] : CountsOf(mode, row.counts)) line.push_back(std::to_string(count));
    line.push_back(row.failure.empty() ? "-" : row.failure);
  }
  // Sized by the heading line; every row must have as many cells, or the loop below would write
  // past the end.
  std::vector<size_t> widths(cells[0].size(), 0);
  for (const auto& line : cells) {
    for (size_t column = 0; column < line.size(); ++column) widths[column] = std::max(widths[column], line[column].size());
  }
  std::string table;
  for (const auto& line : cells) {
    std::string text;
    for (size_t column = 0; column < line.size(); ++column) {
      const bool last = column + 1 == line.size();
      const bool number = column > 0 && !last;
      // Cannot go below zero, as the width is the column's longest cell: under "banned" (6), "12"
      // gets 4 blanks.
      const std::string gap(widths[column] - line[column].size(), ' ');
      // Names to the left, counts to the right; the last column unpadded.
      text += number ? gap + line[column] : line[column] + (last ? "" : gap);
      if (!last) text += "  ";
    }
    table += text + "\n";
  }
  return table;
}

}  // namespace korvane::tool
