// File transfers on the wire, against two fake servers on 127.0.0.1: one
// answers the query commands as scripted, the other stands in for the
// file-transfer port. What the data port receives is checked byte for byte,
// and each way it can misbehave must end in its own error, with nothing
// left locally and the transfer stopped on the server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fake_server/FakeQueryServer.h"
#include "TempFolder.h"
#include "TransferBytes.h"
#include "korvane/FileTransfer.h"

namespace korvane {
namespace {

using namespace test_util;
using testing::FakeQueryServer;
using testing::Reply;
using Reason = TTransferError::TReason;

const std::string kKey = "0123456789abcdef0123456789abcdef";

// The query server, its client and the stand-in file-transfer port, whose
// lines (any bytes up to a line end) get no answer unless scripted.
class TransferWire {
 public:
  TransferWire() : client_("127.0.0.1", query_.Port(), false) {
    data_.SetHandler([](const std::string&) { return Reply().Silence(); });
  }
  // The answer to the set-up, naming the stand-in port.
  void AnswerUpload(int64_t seekpos, const std::string& port = "", const std::string& ip = "0.0.0.0,::") {
    query_.Script(Reply()
                      .Line("clientftfid=1 serverftfid=7 ftkey=" + kKey + " port=" + Port(port) +
                            " ip=" + ip + " seekpos=" + std::to_string(seekpos))
                      .Ok());
  }
  void AnswerDownload(int64_t size, const std::string& port = "", const std::string& ip = "0.0.0.0") {
    query_.Script(Reply()
                      .Line("clientftfid=1 serverftfid=7 ftkey=" + kKey + " port=" + Port(port) +
                            " ip=" + ip + " size=" + std::to_string(size))
                      .Ok());
  }
  TKorvaneTS3& Client() { return client_; }
  FakeQueryServer& Query() { return query_; }
  FakeQueryServer& Data() { return data_; }
  // The query lines after the set-up (the stop, when there was one: the
  // transfer call has waited for its answer).
  std::vector<std::string> LinesAfterSetUp() {
    const auto lines = query_.ReceivedLines();
    return std::vector<std::string>(lines.begin() + 1, lines.end());
  }

 private:
  std::string Port(const std::string& chosen) const { return chosen.empty() ? std::to_string(data_.Port()) : chosen; }

  FakeQueryServer query_;
  FakeQueryServer data_;
  TKorvaneTS3 client_;
};

// A listening socket on a loopback address (127.0.0.1 unless named), at a
// free port unless named.
class LoopbackListener {
 public:
  explicit LoopbackListener(const char* host = "127.0.0.1", const std::string& port = "0") {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    EXPECT_EQ(::inet_pton(AF_INET, host, &address.sin_addr), 1);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(socket_, 4), 0);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = std::to_string(ntohs(address.sin_port));
  }
  ~LoopbackListener() { ::close(socket_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  const std::string& Port() const { return port_; }
  int Socket() const { return socket_; }
  // Whether a connection waits to be taken.
  bool HasCaller() const {
    pollfd readable{socket_, POLLIN, 0};
    return ::poll(&readable, 1, 0) == 1;
  }

 private:
  int socket_ = -1;
  std::string port_;
};

// A data port for one download that does it by the book: reads the key,
// sends the bytes, ends the connection.
class OneDownloadPort {
 public:
  explicit OneDownloadPort(std::string bytes)
      : thread_([this, bytes = std::move(bytes)] {
          const int socket = ::accept(listener_.Socket(), nullptr, nullptr);
          if (socket < 0) return;
          key_.resize(kKey.size());
          for (size_t got = 0; got < key_.size();) {
            const ssize_t n = ::recv(socket, key_.data() + got, key_.size() - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
          }
          for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
          }
          ::close(socket);
        }) {}
  ~OneDownloadPort() {
    ::shutdown(listener_.Socket(), SHUT_RDWR);  // ends an accept still waiting
    thread_.join();
  }
  const std::string& Port() const { return listener_.Port(); }
  // The key it read; call once the download is over.
  const std::string& Key() const { return key_; }

 private:
  LoopbackListener listener_;
  std::string key_;
  std::thread thread_;
};

template <class Call>
TTransferError TransferErrorOf(Call&& call) {
  try {
    call();
  } catch (const TTransferError& error) {
    return error;
  }
  ADD_FAILURE() << "no TTransferError";
  return TTransferError(Reason::BadAnswer, "", -1, -1);
}

TEST(FileTransferWire, AnUploadSendsTheKeyThenTheBytesFromTheResumePointAndWaitsForTheServersEnd) {
  TransferWire wire;
  wire.AnswerUpload(4);
  // The last byte is a line end: the stand-in closes once it has arrived.
  wire.Data().Script(Reply().Close());
  const std::string bytes = "0123456789\n";
  const TTransferResult result = UploadBuffer(wire.Client(), {.cid = 5, .name = "/a b.txt", .cpw = "pw"}, bytes,
                                              {.resume = true});
  EXPECT_EQ(result.resumedAt, 4);
  EXPECT_EQ(result.moved, 7);
  EXPECT_EQ(wire.Data().ReceivedBytes(), kKey + "456789\n");
  ASSERT_EQ(wire.Query().ReceivedLines().size(), 1u);
  EXPECT_TRUE(wire.Query().ReceivedLines()[0].starts_with("ftinitupload clientftfid="));
  EXPECT_TRUE(wire.Query().ReceivedLines()[0].ends_with(" name=\\/a\\sb.txt cid=5 cpw=pw size=11 overwrite=0 resume=1"));
}

TEST(FileTransferWire, ADownloadSendsTheKeyAndReadsTheAnnouncedBytesUpToTheServersEnd) {
  TransferWire wire;
  const std::string bytes = PatternBytes(100000, 1);
  OneDownloadPort port(bytes);
  wire.AnswerDownload(static_cast<int64_t>(bytes.size()), port.Port());
  std::string received;
  DownloadBuffer(wire.Client(), {.cid = 1, .name = "/f"}, received);
  EXPECT_TRUE(received == bytes);
  EXPECT_EQ(port.Key(), kKey);
  EXPECT_TRUE(wire.LinesAfterSetUp().empty());  // nothing to stop
}

// The set-up answer's ip lists the addresses the server's transfer port is
// bound to; the data connection goes to the query connection's host all
// the same, so that no answer can send the client elsewhere. A listener at
// the address named, on the same port, would take a connection that
// followed it.
TEST(FileTransferWire, TheDataConnectionGoesToTheQueryHostWhicheverIpTheAnswerNames) {
  const TTransferOptions patient{.silenceLimitMs = 5000};
  for (const bool upload : {false, true}) {
    for (const std::string ip : {"127.0.0.2", "127.0.0.2,::1"}) {
      SCOPED_TRACE((upload ? "upload, ip=" : "download, ip=") + ip);
      TransferWire wire;
      if (upload) {
        LoopbackListener elsewhere("127.0.0.2", std::to_string(wire.Data().Port()));
        wire.AnswerUpload(0, "", ip);
        wire.Data().Script(Reply().Close());
        EXPECT_NO_THROW(UploadBuffer(wire.Client(), {.cid = 1, .name = "/f"}, "bytes\n", patient));
        EXPECT_EQ(wire.Data().ReceivedBytes(), kKey + "bytes\n");
        EXPECT_FALSE(elsewhere.HasCaller());
      } else {
        OneDownloadPort port("bytes");
        LoopbackListener elsewhere("127.0.0.2", port.Port());
        wire.AnswerDownload(5, port.Port(), ip);
        std::string received;
        EXPECT_NO_THROW(DownloadBuffer(wire.Client(), {.cid = 1, .name = "/f"}, received, patient));
        EXPECT_EQ(received, "bytes");
        EXPECT_FALSE(elsewhere.HasCaller());
      }
    }
  }
}

TEST(FileTransferWire, ADownloadThatGoesWrongKeepsTheOldTargetAndStopsTheTransfer) {
  struct Case {
    const char* name;
    Reply data;                // what the stand-in port does once connected
    Reason reason;
    int64_t done;              // bytes that had arrived
    int32_t silenceLimitMs = 30000;
  } cases[] = {
      {"ends early", Reply().Bytes(std::string(600, 'x')).Close(), Reason::EndedEarly, 600},
      {"resets", Reply().Bytes(std::string(600, 'x')).Delay(std::chrono::milliseconds(50)).Reset(),
       Reason::EndedEarly, 600},
      {"brings more than announced", Reply().Bytes(std::string(1001, 'x')).Close(), Reason::TooManyBytes, 1000},
      {"never ends after the last byte", Reply().Bytes(std::string(1000, 'x')), Reason::Silence, 1000, 200},
      {"falls silent", Reply().Bytes(std::string(10, 'x')), Reason::Silence, 10, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string target = folder.Write("target.txt", "old");
    TransferWire wire;
    wire.AnswerDownload(1000);
    wire.Data().OnConnect(c.data);
    const TTransferError error = TransferErrorOf(
        [&] { DownloadFile(wire.Client(), {.cid = 1, .name = "/f"}, target, {.silenceLimitMs = c.silenceLimitMs}); });
    EXPECT_EQ(error.Reason(), c.reason) << error.what();
    EXPECT_EQ(error.Done(), c.done);
    EXPECT_EQ(error.Total(), 1000);
    EXPECT_EQ(TempFolder::Read(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.PathOf("")), {}), 1);
    EXPECT_EQ(wire.LinesAfterSetUp(), (std::vector<std::string>{"ftstop serverftfid=7 delete=0"}));
  }
}

TEST(FileTransferWire, AnswersThatCannotBeFollowedAreRefusedBeforeAnyByteMoves) {
  struct Case {
    const char* name;
    std::function<void(TransferWire&)> answer;
    std::function<void(TKorvaneTS3&)> call;
    Reason reason;
  } cases[] = {
      {"a resume point beyond the file", [](TransferWire& w) { w.AnswerUpload(12); },
       [](TKorvaneTS3& c) { UploadBuffer(c, {.cid = 1, .name = "/f"}, "0123456789", {.resume = true}); },
       Reason::SizeMismatch},
      {"no port", [](TransferWire& w) { w.AnswerUpload(0, "65535"); },
       [](TKorvaneTS3& c) { UploadBuffer(c, {.cid = 1, .name = "/f"}, "x"); }, Reason::BadAnswer},
      {"a negative size", [](TransferWire& w) { w.AnswerDownload(-5); },
       [](TKorvaneTS3& c) {
         std::string bytes;
         DownloadBuffer(c, {.cid = 1, .name = "/f"}, bytes);
       },
       Reason::BadAnswer},
      {"a size beyond the caller's limit", [](TransferWire& w) { w.AnswerDownload(1001); },
       [](TKorvaneTS3& c) {
         std::string bytes;
         DownloadBuffer(c, {.cid = 1, .name = "/f"}, bytes, {.maxSize = 1000});
       },
       Reason::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferWire wire;
    c.answer(wire);
    const TTransferError error = TransferErrorOf([&] { c.call(wire.Client()); });
    EXPECT_EQ(error.Reason(), c.reason) << error.what();
    EXPECT_EQ(wire.Data().ConnectionCount(), 0u);
    EXPECT_EQ(wire.LinesAfterSetUp(), (std::vector<std::string>{"ftstop serverftfid=7 delete=0"}));
  }
}

TEST(FileTransferWire, AnUploadThatTheServerDoesNotTakeWhollyFails) {
  struct Case {
    const char* name;
    Reply data;
    Reason reason;
    int32_t silenceLimitMs = 30000;
  } cases[] = {
      {"reset at once", Reply().Reset(), Reason::EndedEarly},
      {"never ended after the last byte", Reply(), Reason::Silence, 200},
  };
  const std::string bytes = PatternBytes(1000, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferWire wire;
    wire.AnswerUpload(0);
    wire.Data().OnConnect(c.data);
    const TTransferError error = TransferErrorOf(
        [&] { UploadBuffer(wire.Client(), {.cid = 1, .name = "/f"}, bytes, {.silenceLimitMs = c.silenceLimitMs}); });
    EXPECT_EQ(error.Reason(), c.reason) << error.what();
    EXPECT_EQ(wire.LinesAfterSetUp(), (std::vector<std::string>{"ftstop serverftfid=7 delete=0"}));
  }
}

TEST(FileTransferWire, AFileThatGetsShorterDuringItsUploadFails) {
  TempFolder folder;
  const std::string path = folder.Write("shrinking.bin", PatternBytes(2 << 20, 4));
  TransferWire wire;
  wire.AnswerUpload(0);
  TTransferOptions options;
  options.progress = [&](int64_t done, int64_t) {
    if (done == 0) std::filesystem::resize_file(path, 1 << 20);
  };
  const TTransferError error = TransferErrorOf([&] { UploadFile(wire.Client(), {.cid = 1, .name = "/f"}, path, options); });
  EXPECT_EQ(error.Reason(), Reason::SizeMismatch) << error.what();
  EXPECT_EQ(error.Done(), 1 << 20);
  EXPECT_EQ(error.Total(), 2 << 20);
  EXPECT_EQ(wire.LinesAfterSetUp(), (std::vector<std::string>{"ftstop serverftfid=7 delete=0"}));
}

TEST(FileTransferWire, ACancelFromAnotherThreadEndsAWaitAtOnceAndStopsTheTransfer) {
  const std::string bytes = PatternBytes(64 << 20, 3);  // more than the socket buffers hold
  for (const bool upload : {true, false}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    TransferWire wire;
    LoopbackListener silent;  // takes connections, never reads: a sender soon waits, and so does a receiver
    upload ? wire.AnswerUpload(0, silent.Port()) : wire.AnswerDownload(1000, silent.Port());
    TTransferCancel cancel;
    // Whenever it comes, the cancel must end the transfer: far beyond the
    // test's patience, the silence limit cannot.
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      cancel.Cancel();
    });
    const TTransferOptions options{.cancel = &cancel, .silenceLimitMs = 600000};
    std::string received;
    if (upload) {
      EXPECT_THROW(UploadBuffer(wire.Client(), {.cid = 1, .name = "/f"}, bytes, options), TTransferCancelledError);
    } else {
      EXPECT_THROW(DownloadBuffer(wire.Client(), {.cid = 1, .name = "/f"}, received, options),
                   TTransferCancelledError);
    }
    canceller.join();
    EXPECT_EQ(wire.LinesAfterSetUp(),
              (std::vector<std::string>{upload ? "ftstop serverftfid=7 delete=1" : "ftstop serverftfid=7 delete=0"}));
  }
}

}  // namespace
}  // namespace korvane
