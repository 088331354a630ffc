// Plain POSIX sockets and threads; nothing of the client library, so that the
// server is an independent peer of what it tests.
//
// Threads: one accepts; each connection has a reader (records, splits lines,
// chooses answers) and a writer (runs reply steps in order, so a long Delay or
// Trickle never holds up the recording of what arrives meanwhile). A reply
// made only of Send steps is sent by the reader itself when the writer is
// idle, which saves a thread hand-over per line.
#include "fake_server/FakeQueryServer.h"
#include "fake_server/LineSplitter.h"
#include "fake_server/ReplyPlayer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <utility>

namespace korvane::testing {

// ---- Reply ----------------------------------------------------------------

Reply& Reply::Bytes(std::string bytes) {
  steps_.push_back({Step::Send, std::move(bytes), {}});
  return *this;
}

Reply& Reply::Line(const std::string& text) { return Bytes(text + "\n\r"); }

Reply& Reply::Ok() { return Line("error id=0 msg=ok"); }

Reply& Reply::Error(int64_t id, const std::string& escapedMsg, int64_t failedPermid) {
  std::string line = "error id=" + std::to_string(id) + " msg=" + escapedMsg;
  if (failedPermid >= 0) line += " failed_permid=" + std::to_string(failedPermid);
  return Line(line);
}

Reply& Reply::Trickle(std::string bytes, std::chrono::milliseconds pause) {
  steps_.push_back({Step::Trickle, std::move(bytes), pause});
  return *this;
}

Reply& Reply::Delay(std::chrono::milliseconds pause) {
  steps_.push_back({Step::Delay, {}, pause});
  return *this;
}

Reply& Reply::Close() {
  steps_.push_back({Step::Close, {}, {}});
  return *this;
}

Reply& Reply::Reset() {
  steps_.push_back({Step::Reset, {}, {}});
  return *this;
}

Reply& Reply::Silence() {
  steps_.push_back({Step::Silence, {}, {}});
  return *this;
}

// ---- helpers --------------------------------------------------------------

namespace {

[[noreturn]] void ThrowOsError(const char* what) {
  throw std::runtime_error(std::string("FakeQueryServer: ") + what + ": " + std::strerror(errno));
}

int MakeWakeFd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) ThrowOsError("eventfd");
  return fd;
}

void Signal(int wakeFd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

enum class Wait { Readable, Woken, TimedOut };

// Waits for fd to become readable, for the wake fd, or timeoutMs (-1: no limit).
Wait WaitFor(int fd, int wakeFd, int timeoutMs) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Wait::Woken;
    }
    if (ready == 0) return Wait::TimedOut;
    if (fds[1].revents != 0) return Wait::Woken;
    if (fds[0].revents != 0) return Wait::Readable;
  }
}

// Waits for fd to become readable; false when the wake fd fired first.
bool WaitReadable(int fd, int wakeFd) { return WaitFor(fd, wakeFd, -1) == Wait::Readable; }

bool OnlySends(const Reply& reply) {
  return std::all_of(reply.Steps().begin(), reply.Steps().end(), [](const Reply::Step& step) {
    return step.kind == Reply::Step::Send || step.kind == Reply::Step::Silence;
  });
}

const Reply& DefaultAnswer() {
  static const Reply ok = Reply().Ok();
  return ok;
}

// ---- server state -------------------------------------------------------------

class Connection;

// What the connections share with the server object.
struct ServerCore {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Reply onConnect;
  std::deque<Reply> scripted;
  std::shared_ptr<const FakeQueryServer::Handler> handler;
  std::chrono::milliseconds idleTimeout{0};
  std::string receivedBytes;
  std::vector<std::string> receivedLines;
  size_t connectionCount = 0;
  std::shared_ptr<Connection> current;

  // Records a line and decides its answer.
  Reply AnswerFor(const std::string& line);
};

// One accepted client: a reader thread and a writer thread on one socket.
class Connection {
 public:
  Connection(ServerCore& server, int fd) : server_(server), fd_(fd), wake_(MakeWakeFd()) {}

  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
    ::close(wake_);
  }

  void Start(const Reply& greeting) {
    if (!greeting.Empty()) queue_.push_back(greeting);
    writer_ = std::thread([this] { WriteLoop(); });
    reader_ = std::thread([this] { ReadLoop(); });
  }

  // Runs the reply after everything queued before it.
  void Answer(const Reply& reply) {
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    if (!writerBusy_ && queue_.empty() && OnlySends(reply)) {
      // Nothing can close the socket while we hold the writer's turn.
      writerBusy_ = true;
      lock.unlock();
      RunSteps(reply);
      lock.lock();
      writerBusy_ = false;
      if (!queue_.empty()) wakeWriter_.notify_one();
      return;
    }
    queue_.push_back(reply);
    wakeWriter_.notify_one();
  }

  // Ends both threads promptly, whatever they are doing, and waits for them.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Ends a send blocked on a full socket buffer.
      if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    Signal(wake_);
    wakeWriter_.notify_all();
    reader_.join();
    writer_.join();
  }

  bool Ended() const { return ended_.load(); }

 private:
  void ReadLoop() {
    std::vector<char> buffer(64 * 1024);
    LineSplitter splitter;
    std::vector<std::string> lines;
    int idleMs;
    {
      std::lock_guard lock(server_.mutex);
      idleMs = server_.idleTimeout.count() > 0 ? static_cast<int>(server_.idleTimeout.count()) : -1;
    }
    for (;;) {
      const Wait wait = WaitFor(fd_, wake_, idleMs);
      if (wait == Wait::Woken) break;
      if (wait == Wait::TimedOut) {
        // Idle too long: closed after whatever is still to be sent; the
        // close wakes this loop.
        Answer(Reply().Close());
        idleMs = -1;
        continue;
      }
      const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      lines.clear();
      splitter.Feed(buffer.data(), static_cast<size_t>(got), [&](const std::string& line) { lines.push_back(line); });
      {
        std::lock_guard lock(server_.mutex);
        server_.receivedBytes.append(buffer.data(), static_cast<size_t>(got));
      }
      for (const std::string& line : lines) Answer(server_.AnswerFor(line));
      server_.changed.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      readerDone_ = true;
    }
    wakeWriter_.notify_all();
    MarkEnded();
  }

  void WriteLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wakeWriter_.wait(lock, [&] { return stopping_ || (!queue_.empty() && !writerBusy_); });
      if (stopping_) return;
      const Reply reply = std::move(queue_.front());
      queue_.pop_front();
      writerBusy_ = true;
      lock.unlock();
      RunSteps(reply);
      lock.lock();
      writerBusy_ = false;
    }
  }

  // Called with the writer's turn held.
  void RunSteps(const Reply& reply) {
    PlayReply(
        reply, [this](const char* data, size_t size) { SendAll(data, size); },
        [this](std::chrono::milliseconds pause) { return Pause(pause); }, [this](bool reset) { CloseSocket(reset); });
  }

  void SendAll(const char* data, size_t size) {
    if (fd_ < 0) return;
    while (size > 0) {
      const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return;  // the client is gone; later steps find out too
      data += sent;
      size -= static_cast<size_t>(sent);
    }
  }

  // False when the connection is being stopped.
  bool Pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return !wakeWriter_.wait_for(lock, pause, [&] { return stopping_; });
  }

  // Closes the socket as a server would (FIN) or aborts it (RST). The reader
  // is ended first, so that nobody waits on a descriptor that is closed.
  void CloseSocket(bool reset) {
    if (fd_ < 0) return;
    if (reset) {
      const linger abort{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
      ::shutdown(fd_, SHUT_WR);
    }
    Signal(wake_);
    std::unique_lock lock(mutex_);
    wakeWriter_.wait(lock, [&] { return readerDone_; });
    ::close(fd_);
    fd_ = -1;
    lock.unlock();
    MarkEnded();
  }

  void MarkEnded() {
    {
      std::lock_guard lock(server_.mutex);
      ended_ = true;
    }
    server_.changed.notify_all();
  }

  ServerCore& server_;
  // Closed only by the writer's turn after the reader has ended, or by the
  // destructor; under mutex_ when it changes.
  int fd_;
  const int wake_;
  std::thread reader_;
  std::thread writer_;

  std::mutex mutex_;
  std::condition_variable wakeWriter_;
  std::deque<Reply> queue_;
  bool writerBusy_ = false;
  bool stopping_ = false;
  bool readerDone_ = false;
  std::atomic<bool> ended_{false};
};

Reply ServerCore::AnswerFor(const std::string& line) {
  std::shared_ptr<const FakeQueryServer::Handler> decide;
  {
    std::lock_guard lock(mutex);
    receivedLines.push_back(line);
    // A query server keeps quiet on an empty line (clients send one to keep
    // the connection alive), so it takes no scripted reply either.
    if (line.empty()) return Reply();
    if (!scripted.empty()) {
      Reply reply = std::move(scripted.front());
      scripted.pop_front();
      return reply;
    }
    decide = handler;
  }
  // The handler runs unlocked, so that it may use the server itself.
  return decide ? (*decide)(line) : DefaultAnswer();
}

}  // namespace

struct FakeQueryServer::State : ServerCore {
  int listenFd = -1;
  int stopFd = -1;
  uint16_t port = 0;
  std::thread acceptThread;

  void AcceptLoop();
};

void FakeQueryServer::State::AcceptLoop() {
  while (WaitReadable(listenFd, stopFd)) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return;  // the listening socket is unusable
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    auto connection = std::make_shared<Connection>(*this, fd);
    std::shared_ptr<Connection> previous;
    {
      std::lock_guard lock(mutex);
      connection->Start(onConnect);
      previous = std::exchange(current, connection);
      ++connectionCount;
    }
    changed.notify_all();
    // Stopped unlocked: its reader may be waiting for the lock.
    if (previous) previous->Stop();
  }
}

// ---- FakeQueryServer ------------------------------------------------------

FakeQueryServer::FakeQueryServer(uint16_t port) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0) ThrowOsError("socket");
  const int on = 1;
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(s.listenFd, 16) < 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    const int error = errno;
    ::close(s.listenFd);
    errno = error;
    ThrowOsError("listen on 127.0.0.1");
  }
  s.port = ntohs(address.sin_port);
  s.stopFd = MakeWakeFd();
  s.acceptThread = std::thread([&s] { s.AcceptLoop(); });
}

FakeQueryServer::~FakeQueryServer() {
  State& s = *state_;
  Signal(s.stopFd);
  s.acceptThread.join();
  std::shared_ptr<Connection> last;
  {
    std::lock_guard lock(s.mutex);
    last = std::move(s.current);
  }
  if (last) last->Stop();
  ::close(s.listenFd);
  ::close(s.stopFd);
}

uint16_t FakeQueryServer::Port() const { return state_->port; }

void FakeQueryServer::OnConnect(Reply reply) {
  std::lock_guard lock(state_->mutex);
  state_->onConnect = std::move(reply);
}

void FakeQueryServer::Script(Reply reply) {
  std::lock_guard lock(state_->mutex);
  state_->scripted.push_back(std::move(reply));
}

void FakeQueryServer::SetIdleTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(state_->mutex);
  state_->idleTimeout = timeout;
}

void FakeQueryServer::SetHandler(Handler handler) {
  auto shared = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(shared);
}

bool FakeQueryServer::Push(const Reply& reply, std::chrono::milliseconds waitForClient) {
  std::shared_ptr<Connection> client;
  {
    std::unique_lock lock(state_->mutex);
    if (!state_->changed.wait_for(lock, waitForClient, [&] { return state_->current != nullptr; })) return false;
    client = state_->current;
  }
  client->Answer(reply);
  return true;
}

std::string FakeQueryServer::ReceivedBytes() const {
  std::lock_guard lock(state_->mutex);
  return state_->receivedBytes;
}

std::vector<std::string> FakeQueryServer::ReceivedLines() const {
  std::lock_guard lock(state_->mutex);
  return state_->receivedLines;
}

bool FakeQueryServer::WaitForLines(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->receivedLines.size() >= count; });
}

bool FakeQueryServer::WaitForDisconnect(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->current && state_->current->Ended(); });
}

size_t FakeQueryServer::ConnectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connectionCount;
}

void FakeQueryServer::ClearReceived() {
  std::lock_guard lock(state_->mutex);
  state_->receivedBytes.clear();
  state_->receivedLines.clear();
}

}  // namespace korvane::testing
