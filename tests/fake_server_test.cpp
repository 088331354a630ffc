// The fake query server itself, seen from a plain POSIX socket.
#include "fake_server/FakeQueryServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

// A bare TCP client on 127.0.0.1, so that the server is tested on its own.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is kept for Connected() because gtest's fatal assertions cannot be used in a
    // constructor.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }

  bool Connected() const { return connected_; }

  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send; without it SIGPIPE could end
    // the whole test process. ASSERT_EQ leaves only Send, so the calling test runs on after a
    // failure.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Whatever arrives within the wait: "" after an orderly close, nullopt when
  // nothing came, "<errno text>" when the connection failed.
  std::optional<std::string> ReceiveSome(std::chrono::milliseconds wait = 5s) {
    pollfd readable{fd_, POLLIN, 0};
    // A failed poll (-1) gives nullopt just as a timeout (0) does.
    if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    // The leading "<" is how callers tell a failure from data, so no test reply may itself begin
    // with "<".
    if (got < 0) return "<" + std::string(std::strerror(errno)) + ">";
    return std::string(buffer, static_cast<size_t>(got));
  }

  // Joins pieces until count bytes are there. The wait of 5 s applies to each piece, not to the
  // total. The text comes back shorter when the data stops early, and longer when the last piece
  // holds more than was asked for.
  std::string Receive(size_t count) {
    std::string text;
    while (text.size() < count) {
      const auto piece = ReceiveSome();
      if (!piece || piece->empty() || piece->front() == '<') break;
      text += *piece;
    }
    return text;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Waits until the server has taken in at least size bytes.
bool WaitForBytes(const FakeQueryServer& server, size_t size) {
  for (int i = 0; i < 5000 && server.ReceivedBytes().size() < size; ++i) std::this_thread::sleep_for(1ms);
  return server.ReceivedBytes().size() >= size;
}

TEST(FakeQueryServer, SplitsLinesAtEveryLineEndEvenAcrossReads) {
  FakeQueryServer server;
  // An empty Reply sends nothing, which suits a client that never reads.
  server.SetHandler([](const std::string&) { return Reply(); });
  RawClient client(server.Port());
  ASSERT_TRUE(client.Connected());
  // Each piece is waited for, so the server reads it on its own.
  const char* pieces[] = {"a\n", "\rb\r", "\n", "c\n", "\r", "d\n\r", "x\ry\n\n\r", "last"};
  std::string sent;
  for (const char* piece : pieces) {
    client.Send(piece);
    sent += piece;
    ASSERT_TRUE(WaitForBytes(server, sent.size())) << piece;
  }
  // The CR opening "\rb\r" still belongs to the end of "a", and the CR closing it joins the LF of
  // the next piece, leaving "b". A CR inside "x\ry" is plain text. "last" is not listed, as no LF
  // has ended it yet.
  EXPECT_EQ(server.ReceivedLines(), (std::vector<std::string>{"a", "b", "c", "d", "x\ry", ""}));
  EXPECT_EQ(server.ReceivedBytes(), sent);

  server.ClearReceived();
  EXPECT_TRUE(server.ReceivedLines().empty());
  EXPECT_TRUE(server.ReceivedBytes().empty());
  client.Send("\n");
  ASSERT_TRUE(server.WaitForLines(1));
  // ClearReceived forgets what was recorded but not the line in progress, so the lone LF completes
  // "last".
  EXPECT_EQ(server.ReceivedLines(), std::vector<std::string>{"last"});
}

TEST(FakeQueryServer, AnswersScriptedRepliesFirstThenHandlerThenOkButNoEmptyLine) {
  FakeQueryServer server;
  server.OnConnect(Reply().Line("TS3"));
  server.Script(Reply().Line("one"));
  server.Script(Reply().Line("two").Ok());
  server.SetHandler([](const std::string& line) { return line == "quiet" ? Reply() : Reply().Line("h:" + line); });
  RawClient client(server.Port());
  EXPECT_EQ(client.Receive(5), "TS3\n\r");

  // "1" takes the first script and "2" the second, so the empty line must not use one up. "quiet"
  // reaches the handler and gets an empty Reply, which is why "h:3" follows directly.
  client.Send("1\n\n2\nquiet\n3\n");  // the empty line is not answered
  const std::string expected = "one\n\rtwo\n\rerror id=0 msg=ok\n\rh:3\n\r";
  EXPECT_EQ(client.Receive(expected.size()), expected);

  // Swapped only after "h:3" has arrived, so the old handler has surely answered "3".
  server.SetHandler(nullptr);
  client.Send("4\n");
  EXPECT_EQ(client.Receive(19), "error id=0 msg=ok\n\r");
  EXPECT_EQ(server.ReceivedLines(), (std::vector<std::string>{"1", "", "2", "quiet", "3", "4"}));
}

TEST(FakeQueryServer, ErrorLineFormat) {
  // The whole line, end included, is a single step, so front() shows all of it without a server.
  EXPECT_EQ(Reply().Error(2568, "insufficient\\sclient\\spermissions", 4).Steps().front().bytes,
            "error id=2568 msg=insufficient\\sclient\\spermissions failed_permid=4\n\r");
  EXPECT_EQ(Reply().Error(1281, "database\\sempty\\sresult\\sset").Steps().front().bytes,
            "error id=1281 msg=database\\sempty\\sresult\\sset\n\r");
}

TEST(FakeQueryServer, SlowRepliesKeepOrderAndDoNotHoldUpReceivingOrShutdown) {
  // Taken before the inner scope, so that the time the destructors need is measured too.
  const auto started = std::chrono::steady_clock::now();
  {
    FakeQueryServer server;
    server.Script(Reply().Line("first"));
    // "a" leaves at once and the ten seconds fall before "b", hence the 8 bytes "first", LF CR and
    // "a" below.
    server.Script(Reply().Trickle("ab", 10s));
    server.Script(Reply().Line("never before b"));
    RawClient client(server.Port());
    client.Send("1\n2\n3\n");
    EXPECT_EQ(client.Receive(8), "first\n\ra");
    // The rest waits behind the pause, but the server keeps listening.
    EXPECT_EQ(client.ReceiveSome(50ms), std::nullopt);
    client.Send("4\n");
    // The fourth line must be recorded although its answer is still queued behind the pause.
    EXPECT_TRUE(server.WaitForLines(4));
  }
  // Leaving the scope interrupted the ten-second pause.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(FakeQueryServer, CloseAndResetEndTheConnectionAfterWhatWasSent) {
  const struct {
    Reply end;
    std::string seen;
  } cases[] = {{Reply().Line("bye").Close(), "bye\n\r"}, {Reply().Reset(), "<Connection reset by peer>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seen);
    FakeQueryServer server;
    server.Script(c.end);
    RawClient client(server.Port());
    client.Send("quit\n");
    std::string seen;
    // The condition tests the optional, not the text: an orderly close ("") enters the loop and
    // breaks there, while silence (nullopt) ends it.
    while (auto piece = client.ReceiveSome()) {
      if (piece->empty()) break;
      // Appended before the check for "<", so that the error text ends up in seen.
      seen += *piece;
      if (piece->front() == '<') break;
    }
    EXPECT_EQ(seen, c.seen);
    // The client's socket is still open here, so it is the Close or Reset step that counts as the
    // disconnect.
    EXPECT_TRUE(server.WaitForDisconnect());
  }
}

TEST(FakeQueryServer, PushesToTheLatestClient) {
  FakeQueryServer server;
  EXPECT_FALSE(server.Push(Reply().Line("nobody"), 10ms));

  RawClient first(server.Port());
  // connect can succeed before the server has accepted the connection; Push waits for that.
  ASSERT_TRUE(server.Push(Reply().Line("notifyclientmoved clid=1")));
  EXPECT_EQ(first.Receive(26), "notifyclientmoved clid=1\n\r");

  RawClient second(server.Port());
  // Also a point of order: once first is closed, the push below can no longer go to it.
  EXPECT_EQ(first.ReceiveSome(), "");  // replaced, so closed
  EXPECT_EQ(server.ConnectionCount(), 2u);
  ASSERT_TRUE(server.Push(Reply().Line("hello")));
  EXPECT_EQ(second.Receive(7), "hello\n\r");
  // The replaced connection does not count as a disconnect while second is still open.
  EXPECT_FALSE(server.WaitForDisconnect(10ms));
}

}  // namespace
}  // namespace korvane::testing
