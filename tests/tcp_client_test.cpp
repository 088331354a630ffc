// TcpClient against the fake query server over real TCP on 127.0.0.1.
#include "tests/TransportReads.h"
#include "platform/TcpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3Errors.h"

namespace korvane::platform {
namespace {

using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using namespace std::chrono_literals;

class TcpClientTest : public ::testing::Test {
 protected:
  TcpClientTest() : client("127.0.0.1", server.Port()) {
    client.OnDisconnected = [this] { ++disconnects; };
    // Guards every read against hanging; tests that wait on purpose lower it.
    client.SetReadTimeout(5000);
  }

  std::string ReadBytes(size_t count) { return test_util::ReadBytes(client, count); }
  std::string ReadFailure() { return test_util::ReadFailure(client); }

  FakeQueryServer server;
  TcpClient client;
  std::atomic<int> disconnects{0};
};

TEST_F(TcpClientTest, WrittenBytesReachTheServerUnchanged) {
  client.Connect();
  EXPECT_TRUE(client.Connected());
  const std::string binary("x\0\xff\xc3\xa4 ", 6);
  client.Write("use sid=1\n\r");
  client.Write(binary.data(), binary.size());
  client.Write(std::string(100000, 'a') + "\n");
  ASSERT_TRUE(server.WaitForLines(2));
  EXPECT_EQ(server.ReceivedBytes(), "use sid=1\n\r" + binary + std::string(100000, 'a') + "\n");
}

TEST_F(TcpClientTest, ReadsAnAnswerOutOfOneBufferFill) {
  const std::string answer = "virtualserver_name=" + std::string(1000, 'n') + "\n\rerror id=0 msg=ok\n\r";
  server.Script(Reply().Bytes(answer));
  client.Connect();
  client.Write("serverinfo\n");
  EXPECT_EQ(ReadBytes(1), "v");
  // The whole answer came in one send; it was taken in with one receive.
  EXPECT_EQ(client.Buffered(), answer.size() - 1);
  EXPECT_EQ(ReadBytes(answer.size() - 1), answer.substr(1));
  EXPECT_EQ(client.Buffered(), 0u);
}

TEST_F(TcpClientTest, ReadTimeoutLeavesTheConnectionUsable) {
  client.Connect();
  client.SetReadTimeout(50);
  EXPECT_EQ(client.ReadTimeout(), 50);
  EXPECT_EQ(ReadFailure(), "TReadTimeoutError");
  EXPECT_TRUE(client.Connected());
  ASSERT_TRUE(server.Push(Reply().Line("late")));
  client.SetReadTimeout(5000);
  EXPECT_EQ(ReadBytes(6), "late\n\r");
  EXPECT_EQ(disconnects, 0);
}

TEST_F(TcpClientTest, PeerEndingTheConnectionIsReportedOnce) {
  const struct {
    const char* name;
    Reply reply;
    std::string before;  // what still arrives ahead of the end
  } cases[] = {{"close", Reply().Line("bye").Close(), "bye\n\r"}, {"reset", Reply().Reset(), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    disconnects = 0;
    server.Script(c.reply);
    client.Connect();
    client.Write("quit\n");
    EXPECT_EQ(ReadBytes(c.before.size()), c.before);
    EXPECT_EQ(ReadFailure(), "TSocketError");
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(ReadFailure(), "TSocketError");
    EXPECT_EQ(disconnects, 1);
  }
}

TEST_F(TcpClientTest, InterruptWakesABlockedReadAndStaysInForce) {
  client.Connect();
  client.SetReadTimeout(0);
  auto blockedRead = std::async(std::launch::async, [this] { return ReadFailure(); });
  EXPECT_EQ(blockedRead.wait_for(20ms), std::future_status::timeout);
  client.Interrupt();
  EXPECT_EQ(blockedRead.get(), "TReadTimeoutError");

  // Bytes that are already there still come first.
  ASSERT_TRUE(server.Push(Reply().Bytes("ab")));
  client.SetReadTimeout(5000);
  std::string got;
  while (got.size() < 2) {
    try {
      got += static_cast<char>(client.ReadByte());
    } catch (const TReadTimeoutError&) {  // "ab" may still be on its way
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(got, "ab");
  EXPECT_EQ(ReadFailure(), "TReadTimeoutError");
  EXPECT_TRUE(client.Connected());
}

TEST_F(TcpClientTest, WritesWhileAnotherThreadIsBlockedReading) {
  server.SetHandler([](const std::string& line) { return Reply().Line("echo " + line); });
  client.Connect();
  client.SetReadTimeout(0);
  auto reader = std::async(std::launch::async, [this] { return ReadBytes(2 * 12); });
  EXPECT_EQ(reader.wait_for(20ms), std::future_status::timeout);
  client.Write("first\n");
  client.Write("again\n");
  EXPECT_EQ(reader.get(), "echo first\n\recho again\n\r");
}

TEST_F(TcpClientTest, CloseIsQuietAndFinal) {
  client.Connect();
  client.SetReadTimeout(0);
  auto blockedRead = std::async(std::launch::async, [this] { return ReadFailure(); });
  EXPECT_EQ(blockedRead.wait_for(20ms), std::future_status::timeout);
  client.Close();
  EXPECT_EQ(blockedRead.get(), "TSocketError");
  client.Close();
  EXPECT_FALSE(client.Connected());
  EXPECT_THROW(client.Write("x\n"), TSocketError);
  EXPECT_EQ(ReadFailure(), "TSocketError");
  EXPECT_EQ(disconnects, 0);  // our own close is not the peer's
  EXPECT_TRUE(server.WaitForDisconnect());
}

TEST_F(TcpClientTest, ReconnectsAfterThePeerClosed) {
  server.Script(Reply().Close());
  client.Connect();
  client.Write("quit\n");
  EXPECT_EQ(ReadFailure(), "TSocketError");
  client.Connect();
  EXPECT_TRUE(client.Connected());
  client.Write("version\n");
  EXPECT_EQ(ReadBytes(19), "error id=0 msg=ok\n\r");
  EXPECT_EQ(server.ConnectionCount(), 2u);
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
