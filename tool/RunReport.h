// What a run reports at its end, from its counts: the summary line on
// standard error, and with several virtual servers the table of what each
// one got. Text only: no I/O.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "tool/Arguments.h"
#include "tool/BanLedger.h"

namespace korvane::tool {

// The outcomes of a run (or of one server's part of it), by kind.
struct RunCounts {
  size_t banned = 0;
  size_t alreadyBanned = 0;
  size_t refused = 0;
  size_t removed = 0;    // bans removed (--unban, --sync)
  size_t notBanned = 0;  // --unban: entries the server held no ban for
  size_t exported = 0;   // --export: addresses written
  size_t leftOut = 0;    // --export: bans that are no plain address ban

  void Add(const BanLedger::Counts& counts);
  RunCounts& operator+=(const RunCounts& other);
};

// The closing summary, for standard error; for a run that bans it is
// SummaryLine's ("N banned, M already banned, K refused, in T s").
std::string ModeSummaryLine(RunMode mode, const RunCounts& counts, std::chrono::steady_clock::duration took);

// One virtual server's row of the closing table.
struct ServerRow {
  std::string server;   // as its lines are prefixed, e.g. "127.0.0.1:10011 server 3"
  RunCounts counts;
  std::string failure;  // what ended it early; "" when it finished
};

// The table, a line per server under a line of headings, columns aligned:
// the counts that the mode has, then "failed" with what ended a server
// early ("-" for one that finished).
std::string ServerTable(RunMode mode, const std::vector<ServerRow>& rows);

}  // namespace korvane::tool
