// ostrak end to end, as a process with its files, against a fast local
// responder:
// - 20,000 bans, against the raw ping-pong client (RawPingPong.cpp) making
//   the same round trips; the two run in turn, so load hits both alike.
// - 1,000 bans over the delay proxy (a 20 ms round trip), with Pipeline=32
//   against Pipeline=1: on loopback alone there is no latency to hide.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "bench/DelayProxy.h"
#include "bench/SkipOnError.h"
#include "bench/Summary.h"
#include "fake_server/FakeQueryServer.h"

extern char** environ;

namespace korvane::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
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

// Runs the program to its end with its output in a file; its wall time.
double RunSeconds(const std::vector<std::string>& command, const std::string& outputPath) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command[0] + " failed");
  return seconds;
}

// A folder with ostrak's list and settings file, the settings written long
// ago as any settings file not edited in the last seconds.
struct OstrakFolder {
  OstrakFolder(int bans, uint16_t port, int pipeline) {
    std::string list;
    for (int i = 0; i < bans; ++i) {
      list += "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
              std::to_string(i & 255) + "\n";
    }
    listPath = folder.Write("Ostrak.txt", list);
    settingsPath = folder.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(port) +
                                                  "\nPass=secret\nDuration=3600\nReason=bench\nPipeline=" +
                                                  std::to_string(pipeline) + "\n");
    const timespec longAgo[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, settingsPath.c_str(), longAgo, 0);
  }
  double RunOstrak() const {
    return RunSeconds({OSTRAK_BINARY, "--no-wait", "--config", settingsPath, "--list", listPath},
                      folder.PathOf("console.txt"));
  }

  test_util::TempFolder folder;
  std::string listPath;
  std::string settingsPath;
};

void BM_OstrakEndToEnd(benchmark::State& state) {
  SkipOnError(state, [&] {
    FakeQueryServer server;
    AnswerLikeAFastServer(server);
    const OstrakFolder files(kBans, server.Port(), 1);
    const std::vector<std::string> raw = {RAW_PINGPONG_BINARY, std::to_string(server.Port()), files.listPath, "3600",
                                          "bench"};
    double ostrakSeconds = 0;
    double rawSeconds = 0;
    int runs = 0;
    for (auto _ : state) {
      // Who goes first alternates.
      double ostrak = runs % 2 == 0 ? files.RunOstrak() : 0;
      rawSeconds += RunSeconds(raw, files.folder.PathOf("raw.txt"));
      if (runs % 2 != 0) ostrak = files.RunOstrak();
      ostrakSeconds += ostrak;
      state.SetIterationTime(ostrak);
      server.ClearReceived();
      ++runs;
    }
    state.counters[counters::kRate] = kBans * runs / ostrakSeconds;
    state.counters[counters::kRawRate] = kBans * runs / rawSeconds;
    state.counters[counters::kVsRaw] = rawSeconds / ostrakSeconds;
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
    const OstrakFolder oneByOne(kRemoteBans, proxy.Port(), 1);
    const OstrakFolder pipelined(kRemoteBans, proxy.Port(), 32);
    double oneByOneSeconds = 0;
    double pipelinedSeconds = 0;
    for (auto _ : state) {
      oneByOneSeconds = oneByOne.RunOstrak();
      server.ClearReceived();
      pipelinedSeconds = pipelined.RunOstrak();
      server.ClearReceived();
      state.SetIterationTime(pipelinedSeconds);
    }
    state.counters[counters::kSequentialSeconds] = oneByOneSeconds;
    state.counters[counters::kPipelinedSeconds] = pipelinedSeconds;
    state.counters[counters::kSpeedup] = oneByOneSeconds / pipelinedSeconds;
  });
}
BENCHMARK(BM_OstrakOverADelay)
    ->Name(names::kOstrakOverDelay)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::bench
