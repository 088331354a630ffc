// TCP connection of a query client, on standalone Asio: the plain query
// port's transport.
//
// Reads come out of a buffer that is refilled with large socket reads, so a
// caller may take one byte at a time without one system call per byte.
// Writes may happen from one thread while another thread reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Transport.h"

namespace korvane::platform {

class TcpClient : public Transport {
 public:
  // A host text beginning with "[" is an IPv6 literal: the brackets are
  // stripped and only IPv6 addresses are tried. Nothing connects yet.
  TcpClient(std::string host, uint16_t port);
  ~TcpClient() override;  // closes the connection, sending nothing
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  const std::string& Host() const override;  // as given, brackets included
  uint16_t Port() const;
  bool UsesIPv6() const;            // true for a bracketed host

  // Resolves the host and connects to the first address that answers.
  // Throws TSocketError.
  void Connect() override;
  // Open, and neither side has seen the connection end.
  bool Connected() const override;

  // Read timeout in milliseconds for ReadByte; 0 or less waits without limit.
  void SetReadTimeout(int32_t milliseconds) override;
  int32_t ReadTimeout() const;

  // One byte. Throws TReadTimeoutError when none arrives within the read
  // timeout (or at once after Interrupt), TSocketError when the peer closed
  // or reset the connection or the socket failed.
  uint8_t ReadByte() override;
  // Bytes already received and buffered, readable without waiting.
  size_t Buffered() const override;

  // Writes every byte (TSocketError on failure).
  void Write(const std::string& bytes) override;
  void Write(const char* data, size_t size);

  // Wakes a read that is blocked in another thread at once; from then on a
  // read that would have to wait fails at once with TReadTimeoutError.
  void Interrupt() override;

  // Shuts the connection down. Safe to call more than once.
  void Close() override;

  // Called once, on the reading thread, when a read finds the connection
  // ended (closed by the peer, reset, or failed).
  std::function<void()> OnDisconnected;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvane::platform
