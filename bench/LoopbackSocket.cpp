/*
 * Opens TCP sockets on the loopback address, through one helper that either connects or binds and
 * listens. The descriptor returned belongs to the caller; on failure nothing stays open.
 */
#include "bench/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korvane::bench {
namespace {

[[noreturn]] void Fail(const char* who, const char* what) {
  throw std::runtime_error(std::string(who) + ": " + what + " 127.0.0.1: " + std::strerror(errno));
}

// A socket with Nagle off, bound or connected to 127.0.0.1:port.
int LoopbackSocket(uint16_t port, bool listen, const char* who) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail(who, "no socket for");
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* where = reinterpret_cast<sockaddr*>(&address);
  const bool ok = listen ? ::bind(fd, where, sizeof address) == 0 && ::listen(fd, 4) == 0
                         : ::connect(fd, where, sizeof address) == 0;
  if (!ok) {
    // close may overwrite errno, which Fail turns into the message, so the value is kept across
    // it.
    const int error = errno;
    ::close(fd);
    errno = error;
    Fail(who, listen ? "cannot listen on" : "cannot connect to");
  }
  return fd;
}

}  // namespace

int ConnectLoopback(uint16_t port, const char* who) { return LoopbackSocket(port, false, who); }

int ListenLoopback(uint16_t& port, const char* who) {
  // Port 0 lets the kernel pick a free port; getsockname then tells which one, in network byte
  // order.
  const int fd = LoopbackSocket(0, true, who);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  port = ntohs(bound.sin_port);
  return fd;
}

}  // namespace korvane::bench
