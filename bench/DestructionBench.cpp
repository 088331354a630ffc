// How long destroying an idle TThreadedKorvaneTS3 takes: from the start of
// its destruction to its end, while its reader waits for a byte that does not
// come. Construction and the idle wait are not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "bench/SkipOnError.h"
#include "bench/Summary.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3P.h"

namespace korvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

void MeasureDestruction(benchmark::State& state) {
  testing::FakeQueryServer server;
  double worstMs = 0;
  for (auto _ : state) {
    auto client = std::make_unique<TThreadedKorvaneTS3>("127.0.0.1", server.Port(), false);
    // One answered command proves the reader runs; then it sits in its poll.
    client->SendCommand("version", true, true);
    client->ReleaseAnswer();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const auto start = Clock::now();
    client.reset();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    worstMs = std::max(worstMs, seconds * 1e3);
  }
  state.counters[counters::kMaxMs] = worstMs;
}

void BM_DestroyIdleThreaded(benchmark::State& state) {
  SkipOnError(state, [&] { MeasureDestruction(state); });
}

BENCHMARK(BM_DestroyIdleThreaded)
    ->Name(names::kDestroyIdle)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace
}  // namespace korvane::bench
