/*
 * Relays one TCP connection at a time between a client and a local server, holding the bytes back
 * in both directions. An acceptor thread takes a client, connects to the server and runs two
 * pipes, each with a reader and a writer thread sharing a queue of timed chunks. When one side
 * ends, the shutdown passes from pipe to pipe until all four threads finish, and the next client
 * can be accepted.
 */
#include "bench/DelayProxy.h"

#include "bench/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One direction: bytes read from `from` are written to `to` once their
// delay has passed, in order.
class DelayedPipe {
 public:
  DelayedPipe(int from, int to, std::chrono::milliseconds delay) : from_(from), to_(to), delay_(delay) {
    reader_ = std::thread([this] { Read(); });
    writer_ = std::thread([this] { Write(); });
  }
  // Blocks until both threads have ended. The descriptors belong to the caller, who must keep them
  // open until then.
  ~DelayedPipe() {
    reader_.join();
    writer_.join();
  }

 private:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };

  void Read() {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      const ssize_t got = ::recv(from_, buffer.data(), buffer.size(), 0);
      std::lock_guard lock(mutex_);
      if (got <= 0) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      // The delay counts from arrival, so it does not add up over a stream: with 10 ms, chunks
      // read at 0 and 3 ms are due at 10 and 13 ms.
      chunks_.push_back({Clock::now() + delay_, std::string(buffer.data(), static_cast<size_t>(got))});
      changed_.notify_all();
    }
  }

  void Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Chunks still queued when the reader ends are sent first; the loop stops only once the
      // queue is empty.
      changed_.wait(lock, [&] { return ended_ || !chunks_.empty(); });
      if (chunks_.empty()) break;
      Chunk chunk = std::move(chunks_.front());
      chunks_.pop_front();
      // The lock is released for the sleep and the send, so that the reader can go on stamping new
      // chunks with their true arrival time.
      lock.unlock();
      std::this_thread::sleep_until(chunk.due);
      // MSG_NOSIGNAL turns a write to a closed connection into an error here, where SIGPIPE would
      // end the whole process.
      const bool sent = ::send(to_, chunk.bytes.data(), chunk.bytes.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(chunk.bytes.size());
      lock.lock();
      if (!sent) break;
    }
    // This side ended: so does the connection, and the other direction's
    // reader, which reads from `to_`, learns it at once.
    ::shutdown(to_, SHUT_RDWR);
  }

  const int from_;
  const int to_;
  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> chunks_;
  bool ended_ = false;
  std::thread reader_;
  std::thread writer_;
};

}  // namespace

struct DelayProxy::State {
  uint16_t serverPort;
  std::chrono::milliseconds oneWay;
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<int> sockets;

  void Accept() {
    for (;;) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping) {
        if (client >= 0) ::close(client);
        return;
      }
      // Without this, Nagle's algorithm could hold small chunks back beyond their due time.
      const int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      const int server = ConnectLoopback(serverPort, "DelayProxy");
      {
        // Listed here, the pair can be shut down by the destructor, which wakes the pipes' blocked
        // readers.
        std::lock_guard lock(mutex);
        sockets.insert(sockets.end(), {client, server});
      }
      {
        DelayedPipe up(client, server, oneWay);
        DelayedPipe down(server, client, oneWay);
      }  // both directions ended
      // Closing and clearing happen under one lock, so the destructor cannot shut down a number
      // that is already closed and perhaps reused.
      std::lock_guard lock(mutex);
      ::close(client);
      ::close(server);
      sockets.clear();
    }
  }
};

DelayProxy::DelayProxy(uint16_t serverPort, std::chrono::milliseconds oneWay) : state_(std::make_unique<State>()) {
  state_->serverPort = serverPort;
  state_->oneWay = oneWay;
  state_->listener = ListenLoopback(state_->port, "DelayProxy");
  // The thread borrows the state; the destructor joins it before the state is freed.
  state_->acceptor = std::thread([state = state_.get()] { state->Accept(); });
}

DelayProxy::~DelayProxy() {
  // Set before the listener is shut down, so that an acceptor woken with a late client in hand
  // closes it and returns.
  state_->stopping = true;
  ::shutdown(state_->listener, SHUT_RDWR);
  {
    std::lock_guard lock(state_->mutex);
    for (int fd : state_->sockets) ::shutdown(fd, SHUT_RDWR);
  }
  state_->acceptor.join();
  ::close(state_->listener);
}

uint16_t DelayProxy::Port() const { return state_->port; }

}  // namespace korvane::bench
