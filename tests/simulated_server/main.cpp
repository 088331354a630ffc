// ts3-simulated-server: a query server for the demo and the end-to-end tests
// of ostrak (see Options.cpp for its command line).
//
// On TCP it stops on SIGINT or SIGTERM (not at the end of standard input, so
// that a script can run it in the background); with --stdio at the end of
// its input.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "fake_server/FakeQueryServer.h"
#include "simulated_server/FileTransferPort.h"
#include "simulated_server/Options.h"
#include "simulated_server/QueryState.h"
#include "simulated_server/SessionsListener.h"
#include "simulated_server/StdioSession.h"
#include "simulated_server/Ticker.h"
#include "simulated_server/commands/Bans.h"

namespace {

using namespace korvane::simulated;
using korvane::testing::FakeQueryServer;

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

void PrintBans(const std::vector<Ban>& bans, std::ostream& out) {
  out << "bans held: " << bans.size() << "\n";
  for (const Ban& ban : bans) {
    out << "  banid=" << ban.banid << " server=" << ban.sid << " ip=\"" << ban.ip << "\"";
    if (!ban.name.empty()) out << " name=\"" << ban.name << "\"";
    if (!ban.uid.empty()) out << " uid=\"" << ban.uid << "\"";
    out << " time=" << ban.duration << " reason=\"" << ban.reason << "\"\n";
  }
  out << std::flush;
}

Reply Banner() {
  return Reply().Line("TS3").Line(
      "Welcome to the simulated TS3 query interface; ts3-simulated-server --help lists the commands it knows.");
}

// Serves the query port and the file-transfer port until SIGINT or SIGTERM
// arrives.
void Serve(const Options& options, QueryState& state) {
  if (options.concurrent) {
    SessionsListener sessions(state, Banner(), options.port);
    FileTransferPort fileTransfers(state);
    std::cout << "listening on 127.0.0.1:" << sessions.Port() << std::endl;
    const sigset_t stopSignals = StopSignals();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return;
  }
  FakeQueryServer server(options.port);
  server.OnConnect(Banner());
  server.SetIdleTimeout(options.idleTimeout);
  server.SetHandler([&](const std::string& line) { return state.Answer(line, server.ConnectionCount()); });
  FileTransferPort fileTransfers(state);
  // Notifications of its own accord go to the connection whose session
  // hears them; none while no client is connected.
  Ticker ownAccord(kTickPeriod, [&] {
    const Reply notifications = state.Tick(server.ConnectionCount());
    if (!notifications.Empty()) server.Push(notifications, std::chrono::milliseconds(0));
  });
  std::cout << "listening on 127.0.0.1:" << server.Port() << std::endl;

  const sigset_t stopSignals = StopSignals();
  int signal = 0;
  sigwait(&stopSignals, &signal);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kUsage << "Commands known besides quit:";
    for (const std::string& word : KnownCommandWords()) std::cout << " " << word;
    std::cout << "\n";
    return 0;
  }
  std::string error;
  const auto options = ParseOptions(arguments, error);
  if (!options) {
    std::cerr << "ts3-simulated-server: " << error << "\n" << kUsage;
    return 2;
  }
  if (options->stdio) {
    ServerConfig config = options->config;
    config.loggedInByTransport = true;
    if (const char* sshUser = std::getenv("USER")) config.user = sshUser;
    QueryState state(config, std::cerr);
    ServeStdio(state, Banner());
    if (options->dumpBansOnExit) PrintBans(state.Snapshot<Bans>().held, std::cerr);
    return 0;
  }
  // Blocked before the server starts its threads, which inherit the mask, so
  // that the signals reach only the sigwait of Serve.
  const sigset_t stopSignals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  QueryState state(options->config, std::cerr);
  try {
    Serve(*options, state);
  } catch (const std::exception& failure) {
    std::cerr << "ts3-simulated-server: " << failure.what() << "\n";
    return 1;
  }
  if (options->dumpBansOnExit) PrintBans(state.Snapshot<Bans>().held, std::cout);
  return 0;
}
