// What platform/Transport.h promises, the same cases over both adapters, on
// real sockets on 127.0.0.1 with the fake query server as the peer:
//   TCP: TcpClient straight to the fake server;
//   SSH: SshClient through the small libssh server, which relays its
//        channel to the fake server (its end of the query connection ends
//        the channel; a reset of it drops the SSH connection).
// What only one adapter does (host keys and logins, host names, the TCP
// disconnection callback) is tested in that adapter's own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3Errors.h"
#include "platform/SshClient.h"
#include "platform/TcpClient.h"
#include "ssh_peers/LibsshServer.h"
#include "tests/TransportReads.h"

namespace korvane::platform {
namespace {

using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using namespace std::chrono_literals;

struct OverTcp {
  FakeQueryServer server;

  std::unique_ptr<Transport> MakeClient() { return std::make_unique<TcpClient>("127.0.0.1", server.Port()); }
};

struct OverSsh {
  test_util::TempFolder folder;
  FakeQueryServer server;
  test_util::LibsshServer ssh{folder, "serveradmin", "secret", server.Port()};

  std::unique_ptr<Transport> MakeClient() {
    TSshOptions login;
    login.user = "serveradmin";
    login.password = "secret";
    login.knownHostsFile = ssh.KnownHostsFile();
    return std::make_unique<SshClient>("127.0.0.1", ssh.Port(), login);
  }
};

struct PeerNames {
  template <class Peer>
  static std::string GetName(int) {
    return std::is_same_v<Peer, OverTcp> ? "Tcp" : "Ssh";
  }
};

// A connected client; reads wait at most five seconds unless a test says
// otherwise, so that a fault fails the test rather than hanging it.
template <class Peer>
class TransportContract : public ::testing::Test {
 protected:
  TransportContract() : client(peer.MakeClient()) {
    client->Connect();
    client->SetReadTimeout(5000);
  }

  FakeQueryServer& Server() { return peer.server; }
  std::string ReadBytes(size_t count) { return test_util::ReadBytes(*client, count); }
  std::string ReadFailure() { return test_util::ReadFailure(*client); }

  // A read in another thread that waits without limit; checked to be waiting.
  std::future<std::string> BlockedRead() {
    client->SetReadTimeout(0);
    auto read = std::async(std::launch::async, [this] { return ReadFailure(); });
    EXPECT_EQ(read.wait_for(20ms), std::future_status::timeout);
    return read;
  }

  Peer peer;
  std::unique_ptr<Transport> client;
};

using Peers = ::testing::Types<OverTcp, OverSsh>;
TYPED_TEST_SUITE(TransportContract, Peers, PeerNames);

TYPED_TEST(TransportContract, WrittenBytesArriveUnchanged) {
  EXPECT_TRUE(this->client->Connected());
  const std::string binary("x\0\xff\xc3\xa4 ", 6);
  this->client->Write("use sid=1\n\r");
  this->client->Write(binary);
  this->client->Write(std::string(100000, 'a') + "\n");
  ASSERT_TRUE(this->Server().WaitForLines(2));
  EXPECT_EQ(this->Server().ReceivedBytes(), "use sid=1\n\r" + binary + std::string(100000, 'a') + "\n");
}

TYPED_TEST(TransportContract, BytesThatCameTogetherAreBufferedAndConsumedAsReadsWouldTakeThem) {
  const std::string answer = "virtualserver_name=" + std::string(1000, 'n') + "\n\rerror id=0 msg=ok\n\r";
  this->Server().Script(Reply().Bytes(answer));
  this->client->Write("serverinfo\n");
  EXPECT_EQ(this->ReadBytes(1), "v");
  // The whole answer came in one send; it was taken in at once.
  ASSERT_EQ(this->client->Buffered(), answer.size() - 1);
  EXPECT_EQ(this->client->BufferedBytes(), answer.substr(1));
  this->client->Consume(10);
  EXPECT_EQ(this->client->BufferedBytes(), answer.substr(11));
  EXPECT_EQ(this->ReadBytes(answer.size() - 11), answer.substr(11));
  EXPECT_EQ(this->client->Buffered(), 0u);
}

TYPED_TEST(TransportContract, ReadTimeoutLeavesTheStreamUsable) {
  this->client->SetReadTimeout(50);
  EXPECT_EQ(this->ReadFailure(), "TReadTimeoutError");
  EXPECT_TRUE(this->client->Connected());
  ASSERT_TRUE(this->Server().Push(Reply().Line("late")));
  this->client->SetReadTimeout(5000);
  EXPECT_EQ(this->ReadBytes(6), "late\n\r");
}

TYPED_TEST(TransportContract, PeerEndingTheStreamEndsEveryLaterRead) {
  const struct {
    const char* name;
    Reply reply;
    std::string before;  // what still arrives ahead of the end
  } cases[] = {{"close", Reply().Line("bye").Close(), "bye\n\r"}, {"reset", Reply().Reset(), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    this->client->Connect();
    this->Server().Script(c.reply);
    this->client->Write("quit\n");
    EXPECT_EQ(this->ReadBytes(c.before.size()), c.before);
    EXPECT_EQ(this->ReadFailure(), "TSocketError");
    EXPECT_FALSE(this->client->Connected());
    EXPECT_EQ(this->ReadFailure(), "TSocketError");
  }
}

TYPED_TEST(TransportContract, ConnectsAgainAfterThePeerEnded) {
  this->Server().Script(Reply().Close());
  this->client->Write("quit\n");
  EXPECT_EQ(this->ReadFailure(), "TSocketError");
  this->client->Connect();
  EXPECT_TRUE(this->client->Connected());
  this->client->Write("version\n");
  EXPECT_EQ(this->ReadBytes(19), "error id=0 msg=ok\n\r");
  EXPECT_EQ(this->Server().ConnectionCount(), 2u);
}

TYPED_TEST(TransportContract, InterruptWakesABlockedReadAndStaysInForce) {
  auto blockedRead = this->BlockedRead();
  this->client->Interrupt();
  EXPECT_EQ(blockedRead.get(), "TReadTimeoutError");

  // Bytes that are already there still come first.
  ASSERT_TRUE(this->Server().Push(Reply().Bytes("ab")));
  this->client->SetReadTimeout(5000);
  std::string got;
  while (got.size() < 2) {
    try {
      got += static_cast<char>(this->client->ReadByte());
    } catch (const TReadTimeoutError&) {  // "ab" may still be on its way
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(got, "ab");
  EXPECT_EQ(this->ReadFailure(), "TReadTimeoutError");
  EXPECT_TRUE(this->client->Connected());
}

// A write and a read in another thread each go on while the other waits.
// One write of many lines, more than the socket buffers and an SSH
// channel's windows hold, each line answered with more bytes than it has:
// the write waits for the server to take its bytes while the server waits
// for the reader to take its answers.
TYPED_TEST(TransportContract, AWriteAndAReadInAnotherThreadNeverHoldEachOtherUp) {
  const std::string answerPadding(8000, 'y');
  this->Server().SetHandler(
      [answerPadding](const std::string& line) { return Reply().Line(line.substr(0, 9) + answerPadding); });
  constexpr int kLines = 1200;
  std::string lines;
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    const std::string number = "line" + std::to_string(10000 + i);
    lines += number + std::string(5000, 'x') + "\n";
    expected += number + answerPadding + "\n\r";
  }
  this->client->SetReadTimeout(0);
  auto reader = std::async(std::launch::async, [&] { return this->ReadBytes(expected.size()); });
  auto writer = std::async(std::launch::async, [&] { this->client->Write(lines); });
  if (reader.wait_for(test_util::kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "the reader and the writer hold each other up";
    this->client->Close();  // ends both
    return;
  }
  writer.get();
  EXPECT_TRUE(reader.get() == expected);  // not printed: 9.6 MB
}

TYPED_TEST(TransportContract, WritesFromSeveralThreadsArriveWholeAndEachThreadsInOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        // Long enough to take several packets and socket writes.
        this->client->Write(std::to_string(t) + " " + std::to_string(i) + " " + std::string(3000 + i, static_cast<char>('a' + t)) + "\n");
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  ASSERT_TRUE(this->Server().WaitForLines(kThreads * kEach));
  std::vector<int> nextOfThread(kThreads, 0);
  for (const std::string& line : this->Server().ReceivedLines()) {
    const int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 20);
    const int i = nextOfThread[t]++;
    EXPECT_EQ(line, std::to_string(t) + " " + std::to_string(i) + " " + std::string(3000 + i, static_cast<char>('a' + t)));
  }
  EXPECT_EQ(nextOfThread, std::vector<int>(kThreads, kEach));
}

TYPED_TEST(TransportContract, CloseEndsABlockedReadAndEveryLaterCallQuietly) {
  auto blockedRead = this->BlockedRead();
  this->client->Close();
  EXPECT_EQ(blockedRead.get(), "TSocketError");
  this->client->Close();  // quiet the second time
  EXPECT_FALSE(this->client->Connected());
  EXPECT_THROW(this->client->Write("use sid=1\n"), TSocketError);
  EXPECT_EQ(this->ReadFailure(), "TSocketError");
  EXPECT_TRUE(this->Server().WaitForDisconnect());
}

}  // namespace
}  // namespace korvane::platform
