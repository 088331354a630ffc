// ostrak over SSH, against a real OpenSSH sshd on 127.0.0.1 whose sessions
// run the simulated query server on standard input and output:
// - 3,000 bans one at a time, against the OpenSSH client (`ssh -T` over the
//   same sshd) that the benchmark drives line by line, each line written
//   once the answer before it has come. Both include the handshake; they
//   run in turn.
// - 300 bans over the delay proxy (a 20 ms round trip), with Pipeline=32
//   against Pipeline=1.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "bench/DelayProxy.h"
#include "bench/OstrakRun.h"
#include "bench/RawQueryClient.h"
#include "bench/SkipOnError.h"
#include "bench/Summary.h"
#include "ssh_peers/SimulatedServerBehindSshd.h"
#include "ssh_peers/SshdServer.h"

extern char** environ;

namespace korvane::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_util::SshdServer;

constexpr int kBans = 3000;
constexpr int kRemoteBans = 300;
constexpr auto kOneWayDelay = 10ms;
constexpr char kOpenSshClient[] = "/usr/bin/ssh";

// The sshd with the simulated server behind it, in a folder of its own.
class BenchSshd {
 public:
  // Why the SSH rows cannot run here; empty when they can.
  static std::string Unavailable() {
    if (std::string why = SshdServer::Unavailable(); !why.empty()) return why;
    if (::access(kOpenSshClient, X_OK) != 0) return std::string(kOpenSshClient) + " (openssh-client) is not installed";
    return "";
  }

  uint16_t Port() { return server_.Sshd().Port(); }

  // ostrak's settings to reach it at port (its own, or a proxy's in front of
  // it), logged in by the client key; the host key is listed for that port.
  std::string OstrakConnection(uint16_t port) {
    return "Protocol=ssh\nHost=127.0.0.1\nPort=" + std::to_string(port) + "\nUser=" + SshdServer::User() +
           "\nKeyFile=" + server_.Sshd().ClientKey().privateKeyFile + "\nKnownHosts=" + KnownHostsFor(port) + "\n";
  }

  // The OpenSSH client's command line for a session with the same login.
  std::vector<std::string> OpenSshCommand() {
    return {kOpenSshClient, "-T", "-F", "/dev/null", "-i", server_.Sshd().ClientKey().privateKeyFile,
            "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
            "-o", "UserKnownHostsFile=" + KnownHostsFor(Port()), "-o", "GlobalKnownHostsFile=/dev/null",
            "-o", "LogLevel=ERROR", "-p", std::to_string(Port()), SshdServer::User() + "@127.0.0.1"};
  }

  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }

 private:
  std::string KnownHostsFor(uint16_t port) {
    return folder_.Write("known_hosts_" + std::to_string(port), test_util::KnownHostsLine(port, server_.Sshd().HostKey()));
  }

  test_util::TempFolder folder_;
  test_util::SimulatedServerBehindSshd server_{folder_};
};

// One session of the OpenSSH client driven line by line: "use sid=1", then
// a banadd per entry, each written once the answer before it has come; then
// the end of its input, upon which the server's session ends, and ssh with
// it. The wall time from starting ssh to its exit.
double OpenSshLineByLine(BenchSshd& sshd) {
  std::vector<std::string> lines = {"use sid=1\n\r"};
  for (int i = 0; i < kBans; ++i) lines.push_back("banadd ip=" + BanEntry(i) + " time=3600 banreason=bench\n\r");
  const std::vector<std::string> command = sshd.OpenSshCommand();
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  const std::string errors = sshd.PathOf("openssh-errors.txt");

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair failed");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    throw std::runtime_error(std::string("cannot start ") + kOpenSshClient);
  }
  try {
    RawQueryClient session(RawQueryClient::ConnectedSocket{ends[0]});
    for (const std::string& line : lines) session.RoundTrip(line);
    ::shutdown(session.Fd(), SHUT_WR);
  } catch (const std::exception& failure) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error(std::string(failure.what()) + "; ssh said: " + test_util::TempFolder::Read(errors));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("ssh failed: " + test_util::TempFolder::Read(errors));
  }
  return seconds;
}

void BM_OstrakOverSsh(benchmark::State& state) {
  if (const std::string why = BenchSshd::Unavailable(); !why.empty()) return state.SkipWithError(why.c_str());
  SkipOnError(state, [&] {
    BenchSshd sshd;
    const OstrakFolder files(kBans, sshd.OstrakConnection(sshd.Port()), 1);
    Turns turns;
    turns.Run(state, [&] { return files.RunOstrak(); }, [&] { return OpenSshLineByLine(sshd); });
    turns.SetRates(state, kBans, counters::kOpenSshRate, counters::kVsOpenSsh);
  });
}
BENCHMARK(BM_OstrakOverSsh)
    ->Name(names::kOstrakOverSsh)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void BM_OstrakOverSshAndADelay(benchmark::State& state) {
  if (const std::string why = BenchSshd::Unavailable(); !why.empty()) return state.SkipWithError(why.c_str());
  SkipOnError(state, [&] {
    BenchSshd sshd;
    DelayProxy proxy(sshd.Port(), kOneWayDelay);
    MeasurePipelining(state, kRemoteBans, sshd.OstrakConnection(proxy.Port()));
  });
}
BENCHMARK(BM_OstrakOverSshAndADelay)
    ->Name(names::kOstrakOverSshDelay)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::bench
