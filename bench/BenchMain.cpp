// Runs the benchmarks as Google Benchmark does (its flags work as usual),
// then prints the table of the speed targets.
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench/Summary.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  korvane::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!reporter.Empty()) korvane::bench::PrintSummary(reporter, std::cout);
  return 0;
}
