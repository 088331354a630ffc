// ConnectTcp resolves and connects; after that the socket is a plain
// descriptor so that a read can wait on it together with a wake descriptor
// (poll), and so that reading and writing share nothing but atomics.
#include "platform/TcpClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "korvane/KorvaneTS3Errors.h"
#include "platform/TcpConnect.h"
#include "platform/WakeSignal.h"

namespace korvane::platform {

namespace {

constexpr size_t kReceiveBufferSize = 64 * 1024;

// Every message this file raises; the OS reason is appended where there is one.
enum class Failure { NotConnected, Closed, ResetByPeer, Read, Write, Timeout };

std::string FailureMessage(Failure failure, const std::string& host, uint16_t port, const std::string& reason = {}) {
  const std::string where = host + ":" + std::to_string(port);
  switch (failure) {
    case Failure::NotConnected: return "Keine Verbindung zu " + where + ".";
    case Failure::Closed:       return "Die Verbindung wurde vom Server geschlossen.";
    case Failure::ResetByPeer:  return "Die Verbindung wurde vom Server zurückgesetzt.";
    case Failure::Read:         return "Fehler beim Lesen von " + where + ": " + reason;
    case Failure::Write:        return "Fehler beim Senden an " + where + ": " + reason;
    case Failure::Timeout:      return "Zeitüberschreitung beim Lesen von " + where + ".";
  }
  return reason;
}

std::string OsReason(int error) { return std::strerror(error); }

}  // namespace

struct TcpClient::State {
  std::string host;
  uint16_t port = 0;
  bool ipv6 = false;

  // -1 when not connected. Reads and writes load it; only Connect and Close
  // change it.
  std::atomic<int> socket{-1};
  // Set by the first read or write that sees the connection end.
  std::atomic<bool> ended{false};
  // Set by Close until the next Connect: a read it ends is not the peer's doing.
  std::atomic<bool> closedLocally{false};
  std::atomic<int32_t> readTimeout{0};
  // Raised by Interrupt and never drained, so every later wait ends.
  WakeSignal wake;

  // Serialises writers with each other and with Close, so that Close never
  // frees the descriptor under a send.
  std::mutex writeMutex;
  // Held by a read while it waits on the descriptor, for the same reason.
  std::mutex readMutex;

  // Owned by the reading thread.
  std::vector<char> buffer = std::vector<char>(kReceiveBufferSize);
  size_t begin = 0;
  size_t end = 0;
  bool disconnectReported = false;

  [[noreturn]] void Fail(Failure failure, int error = 0) const {
    const std::string message = FailureMessage(failure, host, port, error ? OsReason(error) : std::string());
    if (failure == Failure::Timeout) throw TReadTimeoutError(message);
    throw TSocketError(message);
  }

  // Waits for bytes and fills the buffer; the failure, if any, otherwise.
  std::pair<std::optional<Failure>, int> Refill() {
    std::lock_guard lock(readMutex);
    const int fd = socket.load();
    if (fd < 0) return {Failure::NotConnected, 0};

    const int32_t timeout = readTimeout.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      int waitMs = -1;
      if (timeout > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        waitMs = static_cast<int>(std::max<int64_t>(0, left.count()));
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, waitMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return {Failure::Read, errno};
      }
      // Data that has already arrived is taken even after an Interrupt.
      if (fds[0].revents != 0) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) {
          begin = 0;
          end = static_cast<size_t>(got);
          return {std::nullopt, 0};
        }
        if (got == 0) return {Failure::Closed, 0};
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return {errno == ECONNRESET ? Failure::ResetByPeer : Failure::Read, errno};
      }
      if (fds[1].revents != 0 || ready == 0) return {Failure::Timeout, 0};
    }
  }
};

TcpClient::TcpClient(std::string host, uint16_t port) : state_(std::make_unique<State>()) {
  state_->ipv6 = IsBracketed(host);
  state_->host = std::move(host);
  state_->port = port;
}

TcpClient::~TcpClient() { Close(); }

const std::string& TcpClient::Host() const { return state_->host; }
uint16_t TcpClient::Port() const { return state_->port; }
bool TcpClient::UsesIPv6() const { return state_->ipv6; }

void TcpClient::Connect() {
  Close();
  State& s = *state_;
  const int fd = ConnectTcp(s.host, s.port);

  s.begin = s.end = 0;
  s.disconnectReported = false;
  s.ended = false;
  s.closedLocally = false;
  s.socket = fd;
}

bool TcpClient::Connected() const { return state_->socket.load() >= 0 && !state_->ended.load(); }

void TcpClient::SetReadTimeout(int32_t milliseconds) { state_->readTimeout = milliseconds; }
int32_t TcpClient::ReadTimeout() const { return state_->readTimeout.load(); }

size_t TcpClient::Buffered() const { return state_->end - state_->begin; }

uint8_t TcpClient::ReadByte() {
  State& s = *state_;
  if (s.begin < s.end) return static_cast<uint8_t>(s.buffer[s.begin++]);

  const auto [failure, error] = s.Refill();
  if (!failure) return static_cast<uint8_t>(s.buffer[s.begin++]);
  const bool peerEnded = *failure == Failure::Closed || *failure == Failure::ResetByPeer || *failure == Failure::Read;
  if (peerEnded && !s.closedLocally) {
    // Outside the read lock, so that the owner may close from the callback.
    s.ended = true;
    if (!s.disconnectReported) {
      s.disconnectReported = true;
      if (OnDisconnected) OnDisconnected();
    }
  }
  s.Fail(peerEnded && s.closedLocally ? Failure::NotConnected : *failure, error);
}

void TcpClient::Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }

void TcpClient::Write(const char* data, size_t size) {
  State& s = *state_;
  std::lock_guard lock(s.writeMutex);
  const int fd = s.socket.load();
  if (fd < 0) s.Fail(Failure::NotConnected);
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      s.ended = true;
      s.Fail(Failure::Write, error);
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

void TcpClient::Interrupt() { state_->wake.Raise(); }

void TcpClient::Close() {
  State& s = *state_;
  const int fd = s.socket.load();
  if (fd < 0) return;
  // Shutting down first ends a send or a wait that is blocked on the socket,
  // so both locks below are free soon.
  s.closedLocally = true;
  ::shutdown(fd, SHUT_RDWR);
  {
    std::scoped_lock lock(s.readMutex, s.writeMutex);
    if (s.socket.exchange(-1) == fd) ::close(fd);
  }
}

}  // namespace korvane::platform
