// SSH connection of a query client, on libssh: the SSH query port's
// transport. Connect opens the session, checks the host key against the
// known-hosts file, authenticates with the query login (key, then password)
// and opens a shell channel; from then on the channel's byte stream is the
// query interface.
//
// libssh sessions are not thread-safe: every libssh call here is made under
// one lock, and none of them waits. Whoever waits does so outside the lock,
// in poll on the session's socket: a read for bytes, a write only when the
// server's window or the socket has no room left. So a write never waits
// for an answer or for a reader, a read goes on while another thread
// writes, and Interrupt wakes a waiting read at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "korvane/KorvaneTS3Ssh.h"
#include "platform/Transport.h"

namespace korvane::platform {

class SshClient : public Transport {
 public:
  // A host text beginning with "[" is an IPv6 literal (the brackets are
  // stripped). Nothing connects yet.
  SshClient(std::string host, uint16_t port, TSshOptions options);
  ~SshClient() override;  // ends the session
  SshClient(const SshClient&) = delete;
  SshClient& operator=(const SshClient&) = delete;

  // Throws TSocketError (no connection, handshake or channel failed),
  // THostKeyError, TAuthenticationError, or TFileError (key file unreadable,
  // accepted host key not written to the known-hosts file).
  const std::string& Host() const override;  // as given, brackets included
  void Connect() override;
  bool Connected() const override;
  void SetReadTimeout(int32_t milliseconds) override;
  uint8_t ReadByte() override;
  size_t Buffered() const override;
  std::string_view BufferedBytes() const override;
  void Consume(size_t n) override;
  void Write(const std::string& bytes) override;
  void Interrupt() override;
  // Closes the channel and the session, sending the server a goodbye unless
  // the stream has ended (waiting at most a second for the socket to take
  // it); a read waiting in another thread ends at once.
  void Close() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvane::platform
