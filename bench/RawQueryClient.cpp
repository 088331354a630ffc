/*
 * Sends a command in full over a blocking socket, then consumes received lines until one begins
 * with "error". Both constructors hand the object a socket that the destructor closes. pending_
 * outlives each call, so RoundTrip must finish before the next command starts.
 */
#include "bench/RawQueryClient.h"

#include "bench/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korvane::bench {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("RawQueryClient: ") + what + ": " + std::strerror(errno));
}

}  // namespace

RawQueryClient::RawQueryClient(uint16_t port) : fd_(ConnectLoopback(port, "RawQueryClient")) {}

RawQueryClient::RawQueryClient(ConnectedSocket socket) : fd_(socket.fd) {}

RawQueryClient::~RawQueryClient() { ::close(fd_); }

void RawQueryClient::RoundTrip(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer's hang-up into an EPIPE failure here instead of a SIGPIPE that
    // would end the process.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) Fail("send");
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  // Lines end in LF CR; the answer ends with the line that begins "error".
  size_t lineStart = 0;
  for (;;) {
    for (size_t end; (end = pending_.find("\n\r", lineStart)) != std::string::npos;) {
      const bool errorLine = pending_.compare(lineStart, 5, "error") == 0;
      // Moves past LF CR: "banid=42" and its end take lineStart from 0 to 10. A partial line stays
      // put until more bytes arrive.
      lineStart = end + 2;
      if (errorLine) {
        pending_.erase(0, lineStart);
        return;
      }
    }
    char buffer[64 * 1024];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) throw std::runtime_error("RawQueryClient: the server closed the connection");
    if (got < 0) Fail("recv");
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace korvane::bench
