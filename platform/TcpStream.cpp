// Non-blocking sends and receives are tried first and poll is asked only
// when one would block: a stream that keeps up costs one system call per
// block. The poll includes a wake descriptor, which is how Abort ends it.
#include "platform/TcpStream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "korvane/KorvaneTS3Errors.h"
#include "platform/TcpConnect.h"

namespace korvane::platform {

TcpStream::TcpStream(const std::string& host, uint16_t port, int32_t silenceLimitMs)
    : silenceLimitMs_(silenceLimitMs > 0 ? silenceLimitMs : -1) {
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    throw TSocketError(std::string("Interner Fehler beim Anlegen des Wecksignals: ") + std::strerror(errno));
  }
  try {
    socket_ = ConnectTcp(host, port);
  } catch (...) {
    ::close(wake_);
    throw;
  }
}

TcpStream::~TcpStream() {
  ::close(socket_);
  ::close(wake_);
}

TcpStream::End TcpStream::Wait(short events) {
  for (;;) {
    if (aborted_.load()) return End::Aborted;
    pollfd fds[2] = {{socket_, events, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, silenceLimitMs_);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return End::Failed;
    if (fds[1].revents != 0) return End::Aborted;
    if (ready == 0) return End::Silence;
    // Readiness includes an error or hang-up: the next call reports it.
    return End::None;
  }
}

void TcpStream::Settle(Result& result, short events) {
  const int error = errno;
  if (aborted_.load()) {
    result.end = End::Aborted;
  } else if (error == EINTR) {
    // tried again by the caller's loop
  } else if (error == EAGAIN || error == EWOULDBLOCK) {
    result.end = Wait(events);
    if (result.end == End::Failed) result.error = errno;
  } else {
    result.end = error == EPIPE ? End::Closed : error == ECONNRESET ? End::Reset : End::Failed;
    result.error = error;
  }
}

TcpStream::Result TcpStream::Send(const char* data, size_t size) {
  Result result;
  while (result.bytes < size && result.end == End::None) {
    const ssize_t sent = aborted_.load() ? -1 : ::send(socket_, data + result.bytes, size - result.bytes,
                                                         MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      result.bytes += static_cast<size_t>(sent);
    } else {
      Settle(result, POLLOUT);
    }
  }
  return result;
}

TcpStream::Result TcpStream::Receive(char* out, size_t capacity) {
  Result result;
  while (result.bytes == 0 && result.end == End::None) {
    const ssize_t got = aborted_.load() ? -1 : ::recv(socket_, out, capacity, MSG_DONTWAIT);
    if (got > 0) {
      result.bytes = static_cast<size_t>(got);
    } else if (got == 0) {
      result.end = End::Closed;
    } else {
      Settle(result, POLLIN);
    }
  }
  return result;
}

void TcpStream::EndSending() { ::shutdown(socket_, SHUT_WR); }

void TcpStream::Abort() noexcept {
  aborted_ = true;
  const uint64_t one = 1;
  // Fails only when the counter is already near its limit, i.e. already readable.
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

}  // namespace korvane::platform
