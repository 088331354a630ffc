/*
 * Times child processes from spawn to exit and turns those times into benchmark counters.
 * OstrakFolder writes the input files for a run, and RunSeconds starts the program and waits for
 * it. Turns compares two programs in alternating order, while MeasurePipelining compares two
 * settings of the same program.
 */
#include "bench/OstrakRun.h"

#include "bench/Summary.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace korvane::bench {

double RunSeconds(const std::vector<std::string>& command, const std::string& outputPath) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // O_TRUNC empties the file on each run, so repeated runs can share one path.
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  // The pointers borrow from command, which outlives the spawn; posix_spawn takes char* but does
  // not change the strings.
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // argv[0] is used as a path as it stands, since posix_spawn does not search PATH. The file
  // actions can be destroyed right after the call, whether it succeeded or not.
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Death by a signal counts as failure, just like a non-zero exit code, so a broken run never
  // yields a time.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command[0] + " failed");
  return seconds;
}

// Spreads the bits of i over the last three octets: 70000 is 1 * 65536 + 17 * 256 + 112 and gives
// 10.1.17.112. Entries are valid and distinct for i from 0 to 2^24 - 1.
std::string BanEntry(int i) {
  return "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
}

OstrakFolder::OstrakFolder(int bans, const std::string& connection, int pipeline) {
  std::string list;
  for (int i = 0; i < bans; ++i) list += BanEntry(i) + "\n";
  listPath = folder.Write("Ostrak.txt", list);
  // connection must end with a line break, because Duration follows it directly.
  settingsPath = folder.Write("ostrak.ini", "[Settings]\n" + connection + "Duration=3600\nReason=bench\nPipeline=" +
                                                std::to_string(pipeline) + "\n");
  const timespec longAgo[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ::utimensat(AT_FDCWD, settingsPath.c_str(), longAgo, 0);
}

std::string OstrakFolder::RawConnection(uint16_t port) {
  return "Host=127.0.0.1\nPort=" + std::to_string(port) + "\nPass=secret\n";
}

double OstrakFolder::RunOstrak() const {
  return RunSeconds({OSTRAK_BINARY, "--no-wait", "--config", settingsPath, "--list", listPath},
                    folder.PathOf("console.txt"));
}

void Turns::Run(benchmark::State& state, const std::function<double()>& first,
                const std::function<double()>& second, const std::function<void()>& afterRound) {
  for (auto _ : state) {
    double firstRound = 0;
    // Even rounds start with the first program, odd ones with the second, so neither always
    // profits from going second.
    if (rounds % 2 == 0) {
      firstRound = first();
      secondSeconds += second();
    } else {
      secondSeconds += second();
      firstRound = first();
    }
    firstSeconds += firstRound;
    state.SetIterationTime(firstRound);
    afterRound();
    ++rounds;
  }
}

// Needs at least one finished round, as it divides by the summed times. With 20000 bans, 2 rounds
// and sums of 4 s and 2 s, the rates are 10000 and 20000 and the ratio is 0.5: above 1 means the
// first side is faster.
void Turns::SetRates(benchmark::State& state, int bans, const char* secondRate, const char* ratio) const {
  state.counters[counters::kRate] = bans * rounds / firstSeconds;
  state.counters[secondRate] = bans * rounds / secondSeconds;
  state.counters[ratio] = secondSeconds / firstSeconds;
}

void MeasurePipelining(benchmark::State& state, int bans, const std::string& connection,
                       const std::function<void()>& afterRun) {
  const OstrakFolder oneByOne(bans, connection, 1);
  const OstrakFolder pipelined(bans, connection, 32);
  double oneByOneSeconds = 0;
  double pipelinedSeconds = 0;
  for (auto _ : state) {
    // Both times are overwritten, not summed, so the counters below describe the last iteration;
    // 20 s against 4 s gives a speedup of 5.
    oneByOneSeconds = oneByOne.RunOstrak();
    afterRun();
    pipelinedSeconds = pipelined.RunOstrak();
    afterRun();
    state.SetIterationTime(pipelinedSeconds);
  }
  state.counters[counters::kSequentialSeconds] = oneByOneSeconds;
  state.counters[counters::kPipelinedSeconds] = pipelinedSeconds;
  state.counters[counters::kSpeedup] = oneByOneSeconds / pipelinedSeconds;
}

}  // namespace korvane::bench
