// ostrak end to end, as a process with its files, against a fast local
// responder:
// - 20,000 bans, against the raw ping-pong client (RawPingPong.cpp) making
//   the same round trips; the two run in turn, so load hits both alike.
// - 1,000 bans over the delay proxy (a 20 ms round trip), with Pipeline=32
//   against Pipeline=1: on loopback alone there is no latency to hide.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/DelayProxy.h"
#include "bench/OstrakRun.h"
#include "bench/SkipOnError.h"
#include "bench/Summary.h"
#include "fake_server/FakeQueryServer.h"

namespace korvane::bench {
namespace {

using namespace std::chrono_literals;
using testing::FakeQueryServer;
using testing::Reply;

constexpr int kBans = 20000;
constexpr int kRemoteBans = 1000;
constexpr auto kOneWayDelay = 10ms;

void AnswerLikeAFastServer(FakeQueryServer& server) {
  // ostrak checks that a query server greets it.
  server.OnConnect(Reply().Line("TS3").Line("Welcome to the query interface."));
  static const Reply kBanAdded = Reply().Line("banid=42").Ok();
  static const Reply kOk = Reply().Ok();
  server.SetHandler([](const std::string& line) { return line.rfind("banadd ", 0) == 0 ? kBanAdded : kOk; });
}

void BM_OstrakEndToEnd(benchmark::State& state) {
  SkipOnError(state, [&] {
    FakeQueryServer server;
    AnswerLikeAFastServer(server);
    const OstrakFolder files(kBans, OstrakFolder::RawConnection(server.Port()), 1);
    const std::vector<std::string> raw = {RAW_PINGPONG_BINARY, std::to_string(server.Port()), files.listPath, "3600",
                                          "bench"};
    Turns turns;
    turns.Run(
        state, [&] { return files.RunOstrak(); },
        [&] { return RunSeconds(raw, files.folder.PathOf("raw.txt")); }, [&] { server.ClearReceived(); });
    turns.SetRates(state, kBans, counters::kRawRate, counters::kVsRaw);
  });
}
BENCHMARK(BM_OstrakEndToEnd)
    ->Name(names::kOstrakEndToEnd)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void BM_OstrakOverADelay(benchmark::State& state) {
  SkipOnError(state, [&] {
    FakeQueryServer server;
    AnswerLikeAFastServer(server);
    DelayProxy proxy(server.Port(), kOneWayDelay);
    MeasurePipelining(state, kRemoteBans, OstrakFolder::RawConnection(proxy.Port()), [&] { server.ClearReceived(); });
  });
}
BENCHMARK(BM_OstrakOverADelay)
    ->Name(names::kOstrakOverDelay)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::bench
