// ostrak on four virtual servers at once against the same list on one: each
// server's connection goes through a DelayProxy of its own (10 ms each way)
// to the simulated server, which serves the four connections together. With
// one connection per server, run at the same time, four servers should take
// hardly longer than one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "SimulatedServerProcess.h"
#include "bench/DelayProxy.h"
#include "bench/OstrakRun.h"
#include "bench/SkipOnError.h"
#include "bench/Summary.h"
#include "korvane/KorvaneTS3.h"

namespace korvane::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kServers = 4;
constexpr int kBansEach = 500;
constexpr auto kOneWayDelay = 10ms;

// Every ban off the four servers again, straight to the server, untimed.
void ClearBans(uint16_t port) {
  TKorvaneTS3 client("127.0.0.1", port, false);
  client.Login("serveradmin", "secret");
  for (int64_t sid = 1; sid <= kServers; ++sid) {
    client.Use(sid, false);
    client.BanDelAll();
  }
}

void BM_OstrakOnFourServers(benchmark::State& state) {
  SkipOnError(state, [&] {
    test_util::TempFolder folder;
    test_util::SimulatedServer server(folder, {"--concurrent", "--servers", "1,2,3,4"});
    std::vector<std::unique_ptr<DelayProxy>> proxies;
    std::vector<std::string> fourConfigs;
    std::string oneConfig;
    for (int i = 0; i < kServers; ++i) {
      proxies.push_back(std::make_unique<DelayProxy>(server.Port(), kOneWayDelay));
      const std::string path = folder.Write(
          "server" + std::to_string(i + 1) + ".ini",
          "[Settings]\n" + OstrakFolder::RawConnection(proxies.back()->Port()) + "Server=" + std::to_string(i + 1) +
              "\nDuration=3600\nReason=bench\n");
      fourConfigs.insert(fourConfigs.end(), {"--config", path});
      if (i == 0) oneConfig = path;
    }
    std::string list;
    for (int i = 0; i < kBansEach; ++i) list += BanEntry(i) + "\n";
    const std::string listPath = folder.Write("Ostrak.txt", list);
    auto run = [&](const std::vector<std::string>& configs) {
      std::vector<std::string> command{OSTRAK_BINARY, "--no-wait", "--list", listPath};
      command.insert(command.end(), configs.begin(), configs.end());
      const double seconds = RunSeconds(command, folder.PathOf("console.txt"));
      ClearBans(server.Port());
      return seconds;
    };
    Turns turns;
    turns.Run(state, [&] { return run(fourConfigs); }, [&] { return run({"--config", oneConfig}); });
    state.counters[counters::kFourServersSeconds] = turns.firstSeconds / turns.rounds;
    state.counters[counters::kOneServerSeconds] = turns.secondSeconds / turns.rounds;
    state.counters[counters::kVsOneServer] = turns.firstSeconds / turns.secondSeconds;
  });
}
BENCHMARK(BM_OstrakOnFourServers)
    ->Name(names::kOstrakOnFourServers)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::bench
