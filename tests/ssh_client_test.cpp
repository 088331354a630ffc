// SshClient against a real SSH server on 127.0.0.1 (the libssh server in
// front of the fake query server): libssh's session is used by one thread at
// a time, yet a read may wait while another thread writes, and Interrupt or
// Close end a waiting read at once.
#include "tests/TransportReads.h"
#include "platform/SshClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3Errors.h"
#include "ssh_peers/LibsshServer.h"

namespace korvane::platform {
namespace {

using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using namespace std::chrono_literals;

class SshClientTest : public ::testing::Test {
 protected:
  SshClientTest() : client("127.0.0.1", ssh.Port(), Login()) {
    client.Connect();
    client.SetReadTimeout(0);
  }

  TSshOptions Login() const {
    TSshOptions options;
    options.user = "serveradmin";
    options.password = "secret";
    options.knownHostsFile = ssh.KnownHostsFile();
    return options;
  }

  std::string ReadBytes(size_t count) { return test_util::ReadBytes(client, count); }
  std::string ReadFailure() { return test_util::ReadFailure(client); }

  test_util::TempFolder folder;
  FakeQueryServer query;
  test_util::LibsshServer ssh{folder, "serveradmin", "secret", query.Port()};
  SshClient client;
};

TEST_F(SshClientTest, InterruptWakesABlockedReadAndStaysInForce) {
  auto blockedRead = std::async(std::launch::async, [this] { return ReadFailure(); });
  EXPECT_EQ(blockedRead.wait_for(20ms), std::future_status::timeout);
  client.Interrupt();
  EXPECT_EQ(blockedRead.get(), "TReadTimeoutError");

  // Bytes that are already there still come first.
  ASSERT_TRUE(query.Push(Reply().Bytes("ab")));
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

TEST_F(SshClientTest, WritesWhileAnotherThreadIsBlockedReading) {
  query.SetHandler([](const std::string& line) { return Reply().Line("echo " + line.substr(0, 8)); });
  // Larger than libssh's packets and the channel's first window, so that
  // writes wait for the server while the reader takes the echoes.
  constexpr int kLines = 300;
  const std::string padding(5000, 'x');
  auto reader = std::async(std::launch::async, [this] { return ReadBytes(kLines * 15); });
  EXPECT_EQ(reader.wait_for(20ms), std::future_status::timeout);
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    const std::string number = std::to_string(10000 + i);
    client.Write("line" + number + padding + "\n");
    expected += "echo line" + number.substr(0, 4) + "\n\r";
  }
  EXPECT_EQ(reader.get(), expected);
}

TEST_F(SshClientTest, CloseEndsABlockedReadAndEveryLaterCall) {
  auto blockedRead = std::async(std::launch::async, [this] { return ReadFailure(); });
  EXPECT_EQ(blockedRead.wait_for(20ms), std::future_status::timeout);
  client.Close();
  EXPECT_EQ(blockedRead.get(), "TSocketError");
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(ReadFailure(), "TSocketError");
  EXPECT_THROW(client.Write("use sid=1\n"), TSocketError);
  client.Close();  // quiet the second time
}

TEST_F(SshClientTest, ServerEndingTheChannelIsReportedAsTheEnd) {
  ASSERT_TRUE(query.Push(Reply().Bytes("last").Close()));
  EXPECT_EQ(ReadBytes(4), "last");
  EXPECT_EQ(ReadFailure(), "TSocketError");
  EXPECT_FALSE(client.Connected());
}

}  // namespace
}  // namespace korvane::platform
