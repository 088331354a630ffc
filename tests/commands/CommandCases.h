// The harness of the command tables: each case calls one command method,
// checks what it filled, and names the exact line it must send; every table
// runs on the plain and on the threaded client, over a real connection to
// the fake query server.
//
//   std::vector<CommandCase> BanCases() {
//     return {{"bandel", [](TKorvaneTS3& c) { c.BanDel(5); }, "bandel banid=5"}, ...};
//   }
//   TYPED_TEST(Commands, BanAndComplaintCommands) { this->RunAll(BanCases()); }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ClientProbe.h"

namespace korvane::test_util {

using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using Texts = std::vector<std::string>;

struct CommandCase {
  const char* name;
  std::function<void(TKorvaneTS3&)> call;  // calls the method and checks what it filled
  std::string expectedLine;
  Reply answer = Reply().Ok();
};

template <class Client>
class Commands : public ::testing::Test {
 protected:
  // Runs every case on one connection: each sends its line and reads its answer.
  void RunAll(const std::vector<CommandCase>& cases) {
    FakeQueryServer server;
    auto client = Connect<Client>(server);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      server.ClearReceived();
      server.Script(c.answer);
      c.call(*client);
      ASSERT_TRUE(server.WaitForLines(1));
      EXPECT_EQ(server.ReceivedBytes(), c.expectedLine + "\n\r");
    }
  }
};

using ClientKinds = ::testing::Types<TKorvaneTS3, TThreadedKorvaneTS3>;

}  // namespace korvane::test_util
