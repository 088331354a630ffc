// A scriptable query server for tests: real TCP on 127.0.0.1, an ephemeral
// port, one client connection at a time (a new connection replaces the old).
//
// Every byte received is recorded; every line received (ended by LF, an LF CR
// or CR LF pair counting as one end) is recorded as text without its end and
// answered. The answer to a line is the next scripted Reply when one is
// queued, otherwise what the handler returns, otherwise "error id=0 msg=ok".
// An empty line is recorded but, as by a real server, never answered.
//
//   FakeQueryServer server;
//   server.Script(Reply().Line("banid=7").Line("error id=0 msg=ok"));
//   TKorvaneTS3 client("127.0.0.1", server.Port(), false);
//   ...
//   EXPECT_EQ(server.ReceivedBytes(), "banadd ip=1.2.3.4 time=0 banreason=\n\r");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::testing {

// What the server does, step by step, in answer to one line (or on connect).
class Reply {
 public:
  struct Step {
    enum Kind { Send, Trickle, Delay, Close, Reset, Silence } kind;
    std::string bytes;                       // Send, Trickle
    std::chrono::milliseconds pause{0};      // Delay; Trickle: between bytes
  };

  // Exact bytes, sent as they are.
  Reply& Bytes(std::string bytes);
  // A line: the text followed by LF CR, the query interface's line end.
  Reply& Line(const std::string& text);
  // The usual success line "error id=0 msg=ok".
  Reply& Ok();
  // An error line "error id=<id> msg=<escaped msg>" (plus failed_permid when >= 0).
  Reply& Error(int64_t id, const std::string& escapedMsg, int64_t failedPermid = -1);
  // Bytes one at a time with a pause between them.
  Reply& Trickle(std::string bytes, std::chrono::milliseconds pause);
  Reply& Delay(std::chrono::milliseconds pause);
  // Closes the connection in order (FIN).
  Reply& Close();
  // Aborts the connection (RST).
  Reply& Reset();
  // Sends nothing at all for this line (an empty Reply is the same).
  Reply& Silence();

  const std::vector<Step>& Steps() const { return steps_; }
  bool Empty() const { return steps_.empty(); }

 private:
  std::vector<Step> steps_;
};

class FakeQueryServer {
 public:
  // Decides the answer to a line that no scripted Reply is queued for.
  using Handler = std::function<Reply(const std::string& line)>;

  // Listens on 127.0.0.1:port (0 for any free port) at once.
  explicit FakeQueryServer(uint16_t port = 0);
  ~FakeQueryServer();  // closes everything and joins its threads
  FakeQueryServer(const FakeQueryServer&) = delete;
  FakeQueryServer& operator=(const FakeQueryServer&) = delete;

  uint16_t Port() const;

  // Sent to every client right after it connects (a banner, for instance).
  void OnConnect(Reply reply);
  // Queues the reply for the next received line that has none yet.
  void Script(Reply reply);
  void SetHandler(Handler handler);
  // Closes a connection that sends nothing for this long, as a server does
  // with idle query clients (FIN, no answer). 0: never (the default).
  void SetIdleTimeout(std::chrono::milliseconds timeout);

  // Sends steps to the connected client now, unprompted (waits until a
  // client is connected, at most the given time; false when none came).
  bool Push(const Reply& reply, std::chrono::milliseconds waitForClient = std::chrono::seconds(5));

  // What arrived so far: every byte, and the lines without their ends.
  std::string ReceivedBytes() const;
  std::vector<std::string> ReceivedLines() const;
  // Blocks until at least count lines have arrived (false on timeout).
  bool WaitForLines(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Blocks until the current client has closed its side, or a Close or Reset
  // step ended its connection (false on timeout).
  bool WaitForDisconnect(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  size_t ConnectionCount() const;
  // Forgets what was received (lines and bytes).
  void ClearReceived();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace korvane::testing
