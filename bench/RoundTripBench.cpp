// Ban throughput: BanAdd round trips through a library client against the
// fake query server, interleaved one by one with the same round trips of a
// raw socket against a second instance of the same server (it serves one
// connection at a time). The ratio of the two rates is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/RawQueryClient.h"
#include "bench/SkipOnError.h"
#include "bench/Summary.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3.h"
#include "korvane/KorvaneTS3P.h"

namespace korvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakeQueryServer;
using testing::Reply;

constexpr int kBatch = 100;  // round trips of each side per iteration
constexpr char kIp[] = "192.0.2.7";
constexpr int64_t kTime = 3600;
constexpr char kReason[] = "spam";
// What BanAdd(kIp, "", "", kTime, kReason) sends; checked before measuring.
constexpr char kBanAddBytes[] = "banadd ip=192.0.2.7 time=3600 banreason=spam\n\r";

// A minimal fast responder: every banadd gets its ban id, anything else "ok".
void AnswerBanAdds(FakeQueryServer& server) {
  static const Reply kBanAdded = Reply().Line("banid=42").Ok();
  static const Reply kOk = Reply().Ok();
  server.SetHandler([](const std::string& line) { return line.rfind("banadd ", 0) == 0 ? kBanAdded : kOk; });
}

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

template <class Client>
void MeasureBanAdds(benchmark::State& state) {
  FakeQueryServer clientServer;
  FakeQueryServer rawServer;
  AnswerBanAdds(clientServer);
  AnswerBanAdds(rawServer);
  Client client("127.0.0.1", clientServer.Port(), false);
  RawQueryClient raw(rawServer.Port());

  int64_t banid = 0;
  client.BanAdd(kIp, "", "", kTime, kReason, banid);
  if (clientServer.ReceivedBytes() != kBanAddBytes || banid != 42) {
    state.SkipWithError("the raw loop would not send what BanAdd sends");
    return;
  }

  // Each round trip is timed on its own, the client's and the raw one in
  // turn (who goes first alternates), so that a moment when other processes
  // hold the cores costs both sides alike rather than one whole batch.
  auto timed = [](auto&& roundTrip) {
    const auto start = Clock::now();
    roundTrip();
    return Seconds(Clock::now() - start);
  };
  auto clientRoundTrip = [&] { client.BanAdd(kIp, "", "", kTime, kReason, banid); };
  auto rawRoundTrip = [&] { raw.RoundTrip(kBanAddBytes); };

  double clientSeconds = 0;
  double rawSeconds = 0;
  for (auto _ : state) {
    double batchSeconds = 0;
    for (int i = 0; i < kBatch; ++i) {
      if (i % 2 == 0) {
        batchSeconds += timed(clientRoundTrip);
        rawSeconds += timed(rawRoundTrip);
      } else {
        rawSeconds += timed(rawRoundTrip);
        batchSeconds += timed(clientRoundTrip);
      }
    }
    clientSeconds += batchSeconds;
    state.SetIterationTime(batchSeconds);
    // The server keeps every line it received; don't let that grow.
    clientServer.ClearReceived();
    rawServer.ClearReceived();
  }

  const double roundTrips = static_cast<double>(state.iterations()) * kBatch;
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters[counters::kRate] = roundTrips / clientSeconds;
  state.counters[counters::kRawRate] = roundTrips / rawSeconds;
  state.counters[counters::kVsRaw] = rawSeconds / clientSeconds;
}

template <class Client>
void BM_BanAddRoundTrip(benchmark::State& state) {
  SkipOnError(state, [&] { MeasureBanAdds<Client>(state); });
}

BENCHMARK_TEMPLATE(BM_BanAddRoundTrip, TKorvaneTS3)
    ->Name(names::kRoundTripPlain)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5);
BENCHMARK_TEMPLATE(BM_BanAddRoundTrip, TThreadedKorvaneTS3)
    ->Name(names::kRoundTripThreaded)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5);

}  // namespace
}  // namespace korvane::bench
