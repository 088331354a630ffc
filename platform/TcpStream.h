// A TCP connection for bulk data, such as the data connection of a file
// transfer: whole blocks in and out, every wait bounded by a silence limit,
// and an Abort that another thread may call to end any wait at once.
//
// Sending and receiving report how they ended instead of raising, so that
// the caller decides what an end means at its point of the transfer; only
// connecting raises (TSocketError).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::platform {

class TcpStream {
 public:
  enum class End {
    None,     // every byte asked for moved (Send), or some arrived (Receive)
    Closed,   // the peer ended the connection in order
    Reset,    // the peer reset the connection
    Silence,  // nothing moved for the silence limit
    Aborted,  // Abort was called
    Failed,   // the socket failed otherwise (errno in Result::error)
  };
  struct Result {
    size_t bytes = 0;  // bytes moved by this call
    End end = End::None;
    int error = 0;     // errno, for Failed
  };

  // Connects at once (see ConnectTcp). silenceLimitMs 0 or less: no limit.
  TcpStream(const std::string& host, uint16_t port, int32_t silenceLimitMs);
  ~TcpStream();  // closes the connection
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // Sends every byte, or as many as went before the connection ended.
  Result Send(const char* data, size_t size);
  // Takes at least one byte and at most capacity, waiting for them.
  Result Receive(char* out, size_t capacity);
  // Sends the peer the end of our bytes; receiving goes on.
  void EndSending();
  // From any thread: the current wait and every later one end at once
  // with Aborted.
  void Abort() noexcept;

 private:
  // Waits until the socket is ready for events; the End when it is not.
  End Wait(short events);
  // After a send or receive that moved nothing (errno tells why): waits
  // when it would have blocked, or sets how the connection ended.
  void Settle(Result& result, short events);

  int socket_ = -1;
  int wake_ = -1;
  int32_t silenceLimitMs_;
  std::atomic<bool> aborted_{false};
};

}  // namespace korvane::platform
