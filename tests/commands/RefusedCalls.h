// Calls the library must refuse before anything reaches the server: each
// raises TUsageError, and afterwards the client still works and the server
// has received nothing but the next command's line.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/CommandCases.h"

namespace korvane::test_util {

struct RefusedCall {
  const char* name;
  std::function<void(TKorvaneTS3&)> call;
};

template <class Client>
void ExpectRefusedUnsent(const std::vector<RefusedCall>& calls) {
  FakeQueryServer server;
  auto client = Connect<Client>(server);
  for (const auto& refused : calls) {
    SCOPED_TRACE(refused.name);
    try {
      refused.call(*client);
      ADD_FAILURE() << "not refused";
    } catch (const TUsageError& e) {
      EXPECT_TRUE(std::string(e.what()).ends_with("Es wurde nichts gesendet.")) << e.what();
    }
  }
  client->BanDelAll();
  ASSERT_TRUE(server.WaitForLines(1));
  EXPECT_EQ(server.ReceivedLines(), (std::vector<std::string>{"bandelall"}));
}

}  // namespace korvane::test_util
