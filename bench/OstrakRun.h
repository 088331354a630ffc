// Running programs to their end from a benchmark: ostrak with its files in a
// folder of its own, and any other program whose wall time is measured.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace korvane::bench {

// Runs the program to its end, input from /dev/null and output into a file;
// its wall time in seconds. Throws when it cannot start or fails.
double RunSeconds(const std::vector<std::string>& command, const std::string& outputPath);

// The list entry of ban number i (counting from 0): 10.x.y.z.
std::string BanEntry(int i);

// A folder with ostrak's list and settings file, the settings written long
// ago as any settings file not edited in the last seconds.
struct OstrakFolder {
  // connection: the settings lines that say where and how to connect
  // ("Host=...\nPort=...\n..."); the ban settings and the pipeline follow.
  OstrakFolder(int bans, const std::string& connection, int pipeline);
  // The settings of a plain query connection to 127.0.0.1:port.
  static std::string RawConnection(uint16_t port);

  // Runs ostrak over the list; its wall time in seconds.
  double RunOstrak() const;

  test_util::TempFolder folder;
  std::string listPath;
  std::string settingsPath;
};

// Two programs doing the same work, run in turn for every iteration, who
// goes first alternating; each side's wall time adds up. The iteration's
// time is the first side's. afterRound runs after each iteration.
struct Turns {
  double firstSeconds = 0;
  double secondSeconds = 0;
  int rounds = 0;

  void Run(benchmark::State& state, const std::function<double()>& first, const std::function<double()>& second,
           const std::function<void()>& afterRound = [] {});
  // Sets the counters of the two rates (runs of `bans` bans per second):
  // the first side's as counters::kRate, the second's as secondRate, and
  // the first / the second as ratio.
  void SetRates(benchmark::State& state, int bans, const char* secondRate, const char* ratio) const;
};

// ostrak over the list with Pipeline=1 and with Pipeline=32, one after the
// other in each iteration; sets the counters of the speedup (the median
// over the repetitions is the figure). afterRun runs after each run.
void MeasurePipelining(benchmark::State& state, int bans, const std::string& connection,
                       const std::function<void()>& afterRun = [] {});

}  // namespace korvane::bench
