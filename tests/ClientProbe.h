// Test access to a client's protected state, and a connected client per test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3.h"
#include "korvane/KorvaneTS3P.h"
#include "query/CommandLine.h"

namespace korvane::test_util {

template <class Client>
class Probe : public Client {
 public:
  using Client::Client;
  using Client::AnswerLines;
  using Client::LastCommand;
  using Client::ReceiveBuffer;

  // Sends a raw line as a command method does, without reading anything.
  void RunRaw(const std::string& line) { this->Query(detail::CommandLine(line)); }
};

using BaseProbe = Probe<TKorvaneTS3>;
using ThreadedProbe = Probe<TThreadedKorvaneTS3>;

template <class Client>
std::unique_ptr<Client> Connect(const testing::FakeQueryServer& server) {
  if constexpr (std::is_constructible_v<Client, std::string, uint16_t, bool, int32_t>) {
    // Short polls keep the threaded tests quick; they pace nothing else.
    return std::make_unique<Client>("127.0.0.1", server.Port(), false, 50);
  } else {
    return std::make_unique<Client>("127.0.0.1", server.Port(), false);
  }
}

}  // namespace korvane::test_util
