/*
 * Runs the port's accept loop on a thread of its own and moves bytes over blocking loopback
 * sockets. The port serves one connection at a time: it reads the key, follows its direction and
 * closes the socket. The plain copies send a key first too, then move their bytes through the same
 * two loops, which resume after partial transfers and signals.
 */
#include "bench/TransferPeer.h"

#include "bench/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace korvane::bench {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("transfer peer: ") + what + ": " + std::strerror(errno));
}

// Receives until size bytes have come or the connection ends.
size_t ReceiveInto(int socket, char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::recv(socket, out + done, size - done, 0);
    if (got < 0 && errno == EINTR) continue;
    // An orderly end (0) and an error (negative) both give a short count, so callers compare the
    // result with the size they asked for.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool SendAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    // Without MSG_NOSIGNAL a peer that has already closed would raise SIGPIPE and end the process,
    // where here false is returned.
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TransferPort::TransferPort(std::string bytes) : bytes_(std::move(bytes)) {
  listener_ = ListenLoopback(port_, "transfer peer");
  // Started last, since Serve reads listener_ at once.
  thread_ = std::thread([this] { Serve(); });
}

TransferPort::~TransferPort() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // ends the accept
  // Waits for a connection still being served, as stopping_ is looked at only between connections.
  thread_.join();
  ::close(listener_);
}

void TransferPort::Serve() {
  std::vector<char> sink(size_t{1} << 20);
  while (!stopping_) {
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::string key(kUploadKey.size(), '\0');
    if (ReceiveInto(socket, key.data(), key.size()) == key.size()) {
      if (key == kUploadKey) {
        for (size_t left = bytes_.size(); left > 0;) {
          // The sink is overwritten each round: 32 MiB takes 32 rounds of 1 MiB. The minimum keeps
          // the last round from waiting for bytes beyond the upload.
          const size_t got = ReceiveInto(socket, sink.data(), std::min(left, sink.size()));
          if (got == 0) break;
          left -= got;
        }
      } else if (key == kDownloadKey) {
        SendAll(socket, bytes_.data(), bytes_.size());
      }
    }
    ::close(socket);
  }
}

void PlainUpload(uint16_t port, const std::string& bytes) {
  const int socket = ConnectLoopback(port, "transfer peer");
  const bool sent = SendAll(socket, kUploadKey.data(), kUploadKey.size()) && SendAll(socket, bytes.data(), bytes.size());
  ::shutdown(socket, SHUT_WR);
  char end;
  const bool ended = sent && ::recv(socket, &end, 1, 0) == 0;  // the port has taken every byte
  ::close(socket);
  if (!ended) Fail("upload");
}

std::string PlainDownload(uint16_t port, size_t size) {
  const int socket = ConnectLoopback(port, "transfer peer");
  std::string bytes(size, '\0');
  const bool complete = SendAll(socket, kDownloadKey.data(), kDownloadKey.size()) &&
                        ReceiveInto(socket, bytes.data(), size) == size;
  ::close(socket);
  if (!complete) Fail("download");
  return bytes;
}

}  // namespace korvane::bench
