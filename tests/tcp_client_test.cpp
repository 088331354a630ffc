// What only TcpClient does, against the fake query server over real TCP on
// 127.0.0.1: its disconnection callback and how it finds the host. What
// every transport does is in transport_contract_test.cpp.
#include "tests/TransportReads.h"
#include "platform/TcpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3Errors.h"

namespace korvane::platform {
namespace {

using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;

// The peer's end of the connection is told once, on the reading thread;
// a read timeout and the client's own Close are not the peer's end.
TEST(TcpClientDisconnection, OnDisconnectedTellsOfThePeersEndOnce) {
  FakeQueryServer server;
  TcpClient client("127.0.0.1", server.Port());
  int disconnects = 0;
  client.OnDisconnected = [&] { ++disconnects; };
  const struct {
    const char* name;
    Reply reply;
  } ends[] = {{"close", Reply().Close()}, {"reset", Reply().Reset()}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    disconnects = 0;
    client.Connect();
    client.SetReadTimeout(50);
    EXPECT_EQ(test_util::ReadFailure(client), "TReadTimeoutError");
    client.SetReadTimeout(5000);
    server.Script(end.reply);
    client.Write("quit\n");
    EXPECT_EQ(test_util::ReadFailure(client), "TSocketError");
    EXPECT_EQ(test_util::ReadFailure(client), "TSocketError");
    EXPECT_EQ(disconnects, 1);
  }
  // A read that our own Close ends does not tell of it either.
  client.Connect();
  client.SetReadTimeout(0);
  auto blockedRead = std::async(std::launch::async, [&] { return test_util::ReadFailure(client); });
  EXPECT_EQ(blockedRead.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  client.Close();
  EXPECT_EQ(blockedRead.get(), "TSocketError");
  EXPECT_EQ(disconnects, 1);
}

TEST(TcpClientHosts, BracketedHostIsTriedAsIPv6Only) {
  FakeQueryServer server;  // listens on 127.0.0.1 only
  TcpClient plain("127.0.0.1", server.Port());
  EXPECT_FALSE(plain.UsesIPv6());
  EXPECT_NO_THROW(plain.Connect());

  TcpClient bracketed("[127.0.0.1]", server.Port());
  EXPECT_TRUE(bracketed.UsesIPv6());
  EXPECT_EQ(bracketed.Host(), "[127.0.0.1]");
  EXPECT_THROW(bracketed.Connect(), TSocketError);
  EXPECT_FALSE(bracketed.Connected());
}

TEST(TcpClientHosts, NameResolvesToAnyFamily) {
  FakeQueryServer server;
  TcpClient client("localhost", server.Port());
  client.Connect();
  client.Write("version\n");
  EXPECT_TRUE(server.WaitForLines(1));
}

TEST(TcpClientHosts, RefusedConnectionNamesHostAndPort) {
  uint16_t port = 0;
  {
    FakeQueryServer closedAgain;
    port = closedAgain.Port();
  }
  TcpClient client("127.0.0.1", port);
  try {
    client.Connect();
    FAIL() << "connected to a closed port";
  } catch (const TSocketError& error) {
    EXPECT_NE(error.Message().find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error.what();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_THROW(client.Write("x"), TSocketError);
}

}  // namespace
}  // namespace korvane::platform
