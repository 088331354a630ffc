// The byte stream a query client talks to: plain TCP (TcpClient) or an SSH
// shell channel (SshClient). Above it everything is the same: the banner,
// commands, answers and notifications travel as the same bytes.
//
// Reads happen on one thread at a time; writes may happen from another
// thread while a read waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::platform {

class Transport {
 public:
  virtual ~Transport() = default;

  // The host the stream goes to, as given (an IPv6 literal in brackets).
  virtual const std::string& Host() const = 0;

  // Opens the stream (throws TSocketError, or the adapter's own errors).
  virtual void Connect() = 0;
  // Open, and neither side has seen the stream end.
  virtual bool Connected() const = 0;

  // Read timeout in milliseconds for ReadByte; 0 or less waits without limit.
  virtual void SetReadTimeout(int32_t milliseconds) = 0;

  // One byte. Throws TReadTimeoutError when none arrives within the read
  // timeout (or at once after Interrupt), TSocketError when the stream ended
  // or failed.
  virtual uint8_t ReadByte() = 0;
  // Bytes already received and buffered, readable without waiting.
  virtual size_t Buffered() const = 0;

  // Writes every byte (TSocketError on failure).
  virtual void Write(const std::string& bytes) = 0;

  // Wakes a read that is blocked in another thread at once; from then on a
  // read that would have to wait fails at once with TReadTimeoutError.
  virtual void Interrupt() = 0;

  // Ends the stream. Safe to call more than once.
  virtual void Close() = 0;
};

}  // namespace korvane::platform
