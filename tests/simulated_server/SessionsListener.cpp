/*
 * Accepts query connections on the loopback address and serves each on a thread of its own, all
 * against one shared QueryState. The accept loop numbers the connections from 1, and that number
 * is the key of the session in QueryState. The destructor sets the stopping flag, shuts the
 * sockets down to wake blocked threads, and closes descriptors only after the threads using them
 * are joined.
 */
#include "simulated_server/SessionsListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "simulated_server/StdioSession.h"

namespace korvane::simulated {

struct SessionsListener::State {
  State(QueryState& state, Reply reply) : query(state), banner(std::move(reply)) {}

  QueryState& query;
  Reply banner;
  int listenFd = -1;
  uint16_t port = 0;
  std::mutex mutex;
  bool stopping = false;
  struct Connection {
    int fd;
    std::thread thread;
  };
  std::list<Connection> connections;  // every one accepted, until the end
  std::thread acceptThread;

  void AcceptLoop() {
    for (size_t number = 1;; ++number) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      // Locked only after accept returns, so the destructor can get in while this thread waits.
      // Either the connection is listed before the destructor walks the list, or stopping is seen
      // here.
      std::lock_guard lock(mutex);
      if (stopping) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) continue;
      Connection& connection = connections.emplace_back(Connection{fd, {}});
      connection.thread = std::thread([this, fd, number] { Serve(fd, number); });
    }
  }

  void Serve(int fd, size_t number) {
    if (ServeSession(query, banner, fd, fd, number)) {
      // An abort, as a broken network shows it: RST rather than FIN.
      const linger abort{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // The socket is only shut down after this, not closed: the destructor may still use the
    // descriptor, whose number must not be reused until then.
    query.Forget(number);
    ::shutdown(fd, SHUT_RDWR);
  }
};

SessionsListener::SessionsListener(QueryState& query, Reply banner, uint16_t port)
    : state_(std::make_unique<State>(query, std::move(banner))) {
  State& s = *state_;
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s.listenFd < 0 || ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listenFd, 64) != 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A constructor that throws gets no destructor call, so the socket is closed here.
    if (s.listenFd >= 0) ::close(s.listenFd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  s.port = ntohs(address.sin_port);
  // Started last, because the loop reads listenFd.
  s.acceptThread = std::thread([&s] { s.AcceptLoop(); });
}

SessionsListener::~SessionsListener() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    for (State::Connection& connection : s.connections) ::shutdown(connection.fd, SHUT_RDWR);
  }
  ::shutdown(s.listenFd, SHUT_RDWR);
  s.acceptThread.join();
  // No lock is needed: with the accept thread joined, nothing adds connections any more.
  for (State::Connection& connection : s.connections) {
    connection.thread.join();
    ::close(connection.fd);
  }
  ::close(s.listenFd);
}

uint16_t SessionsListener::Port() const { return state_->port; }

}  // namespace korvane::simulated
