// What only SshClient does, against the small libssh server in front of the
// fake query server on 127.0.0.1. What every transport does is in
// transport_contract_test.cpp; logins and host keys, with the query clients
// on top, in ssh_transport_test.cpp.
#include "platform/SshClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3Errors.h"
#include "ssh_peers/LibsshServer.h"
#include "tests/TransportReads.h"

namespace korvane::platform {
namespace {

using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using namespace std::chrono_literals;

struct ReadingResumedAtTheEnd {
  test_util::LibsshServer& ssh;
  ~ReadingResumedAtTheEnd() { ssh.ResumeReading(); }
};

// A server that stops reading what the client sends, while it still sends:
// the channel's window fills, and a write then waits for the server to
// make room. Meanwhile a read in another thread takes what the server
// sends; a server that reads again gets every byte, in order; Close ends
// the wait, and so does a server that takes nothing for ten seconds.
class SshClientWrites : public ::testing::Test {
 protected:
  SshClientWrites() : client("127.0.0.1", ssh.Port(), Login()) {
    query.SetHandler([](const std::string& line) { return line == "last" ? Reply().Line("done") : Reply().Silence(); });
    client.Connect();
    client.SetReadTimeout(5000);
  }

  TSshOptions Login() const {
    TSshOptions login;
    login.user = "serveradmin";
    login.password = "secret";
    login.knownHostsFile = ssh.KnownHostsFile();
    return login;
  }

  // Several times what a channel's window and the sockets on the way hold,
  // then "last"; what was written.
  std::future<std::string> WriteWhileTheServerReadsNothing() {
    ssh.PauseReading();
    auto writer = std::async(std::launch::async, [this] {
      std::string written;
      for (int i = 0; i < 1000; ++i) {
        const std::string line = std::to_string(i) + std::string(8 * 1024, 'x') + "\n";
        client.Write(line);
        written += line;
      }
      client.Write("last\n");
      return written + "last\n";
    });
    EXPECT_EQ(writer.wait_for(100ms), std::future_status::timeout) << "the writes found room";
    return writer;
  }

  // Whether the writes ended in time; if not, the client is closed so that
  // they end now.
  bool WritesEnded(std::future<std::string>& writer) {
    if (writer.wait_for(test_util::kPatience) == std::future_status::ready) return true;
    client.Close();
    return false;
  }

  test_util::TempFolder folder;
  FakeQueryServer query;
  test_util::LibsshServer ssh{folder, "serveradmin", "secret", query.Port()};
  SshClient client;
};

TEST_F(SshClientWrites, AWriteWaitingForRoomLeavesTheReaderFreeAndGoesOnOnceThereIsRoom) {
  auto writer = WriteWhileTheServerReadsNothing();
  const ReadingResumedAtTheEnd resumed{ssh};  // however the test ends, the writes do
  ASSERT_TRUE(query.Push(Reply().Line("meanwhile")));
  EXPECT_EQ(test_util::ReadBytes(client, 11), "meanwhile\n\r");
  EXPECT_EQ(writer.wait_for(0ms), std::future_status::timeout);

  ssh.ResumeReading();
  ASSERT_TRUE(WritesEnded(writer));
  const std::string written = writer.get();
  EXPECT_EQ(test_util::ReadBytes(client, 6), "done\n\r");
  EXPECT_EQ(query.ReceivedBytes().size(), written.size());
  EXPECT_TRUE(query.ReceivedBytes() == written);  // not printed: 8 MB
}

TEST_F(SshClientWrites, AWriteGivesUpWhenTheServerTakesNothingForTenSeconds) {
  const auto start = std::chrono::steady_clock::now();
  auto writer = WriteWhileTheServerReadsNothing();
  const ReadingResumedAtTheEnd resumed{ssh};
  ASSERT_TRUE(WritesEnded(writer));
  EXPECT_THROW(writer.get(), TSocketError);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(client.Connected());
}

TEST_F(SshClientWrites, CloseEndsAWriteThatWaitsForRoom) {
  auto writer = WriteWhileTheServerReadsNothing();
  client.Close();
  ASSERT_TRUE(WritesEnded(writer));
  EXPECT_THROW(writer.get(), TSocketError);
  EXPECT_FALSE(client.Connected());
}

}  // namespace
}  // namespace korvane::platform
