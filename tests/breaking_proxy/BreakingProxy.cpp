// Plain POSIX sockets and threads, nothing of the client library: one
// thread accepts, and each connection is relayed by a thread of its own that
// polls both sockets and the proxy's stop signal.
#include "breaking_proxy/BreakingProxy.h"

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
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace korvane::test_util {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long an answer is waited for once its line has reached the server.
constexpr milliseconds kAnswerPatience{2000};
// How long what a closed peer still sends is read away, so that closing the
// socket with unread bytes does not turn the close into a reset.
constexpr milliseconds kDrainTime{200};

[[noreturn]] void ThrowOsError(const char* what) {
  throw std::runtime_error(std::string("BreakingProxy: ") + what + ": " + std::strerror(errno));
}

void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int ConnectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  NoDelay(fd);
  return fd;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// One relayed connection, from its acceptance to its end.
class Relay {
 public:
  Relay(int client, int server, int stopFd, BreakPlan plan, milliseconds lineGap)
      : client_(client),
        server_(server),
        stopFd_(stopFd),
        plan_(std::move(plan)),
        lineGap_(lineGap),
        opened_(Clock::now()),
        nextLine_(opened_) {}

  // Relays until the plan breaks the connection (true), or until a side
  // ends it or the proxy stops (false). Closes both sockets.
  bool Run() {
    const bool broken = Relayed();
    if (broken) {
      Break();
    } else {
      CloseInOrder();
    }
    return broken;
  }

 private:
  enum class Step { Go, Break, End };

  bool Relayed() {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      const std::optional<Clock::time_point> due = Due();
      if (due && Clock::now() >= *due) return true;
      if (!PassPacedLine()) return false;
      std::optional<Clock::time_point> wake = due;
      if (pending_.find('\n') != std::string::npos) wake = std::min(wake.value_or(nextLine_), nextLine_);
      int waitMs = -1;
      if (wake) waitMs = static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<milliseconds>(*wake - Clock::now()).count()));
      pollfd fds[3] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      const int ready = ::poll(fds, 3, waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || fds[2].revents != 0) return false;
      if (fds[1].revents != 0) {
        const Step step = FromServer(buffer);
        if (step != Step::Go) return step == Step::Break;
      }
      if (fds[0].revents != 0) {
        const Step step = FromClient(buffer);
        if (step != Step::Go) return step == Step::Break;
      }
    }
  }

  // The moment the plan breaks the connection by time, if it has one.
  std::optional<Clock::time_point> Due() const {
    std::optional<Clock::time_point> due;
    if (plan_.after) due = opened_ + *plan_.after;
    if (answerAwaited_) due = std::min(due.value_or(Clock::time_point::max()), *answerAwaited_ + kAnswerPatience);
    return due;
  }

  Step FromServer(std::vector<char>& buffer) {
    const ssize_t got = ::recv(server_, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) return Step::Go;
    if (got <= 0) {
      // The server ended the connection: what it sent before still arrives.
      SendAll(client_, pending_.data(), pending_.size());
      return Step::End;
    }
    // The answer to the line that reached the server: held back.
    if (answerAwaited_) return Step::Break;
    if (lineGap_.count() > 0) {
      pending_.append(buffer.data(), static_cast<size_t>(got));
      return Step::Go;
    }
    return SendAll(client_, buffer.data(), static_cast<size_t>(got)) ? Step::Go : Step::End;
  }

  // Paced: passes the server's next line on once its time has come; false
  // when the client is gone.
  bool PassPacedLine() {
    const size_t lineEnd = pending_.find('\n');
    if (lineEnd == std::string::npos || Clock::now() < nextLine_) return true;
    // The line end of the query interface is LF CR: the CR goes along.
    const size_t length = lineEnd + 1 + (lineEnd + 1 < pending_.size() && pending_[lineEnd + 1] == '\r');
    if (!SendAll(client_, pending_.data(), length)) return false;
    pending_.erase(0, length);
    nextLine_ = Clock::now() + lineGap_;
    return true;
  }

  Step FromClient(std::vector<char>& buffer) {
    const ssize_t got = ::recv(client_, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) return Step::Go;
    if (got <= 0) return Step::End;
    // Nothing more reaches the server while its answer is awaited.
    if (answerAwaited_) return Step::Go;
    size_t pass = static_cast<size_t>(got);
    Step step = Step::Go;
    if (plan_.afterClientBytes && clientBytes_ + pass > *plan_.afterClientBytes) {
      pass = *plan_.afterClientBytes - clientBytes_;
      step = Step::Break;
    }
    if (plan_.atClientLine) {
      size_t lineStart = 0;
      for (size_t i = 0; i < pass; ++i) {
        if (buffer[i] != '\n') continue;
        if (++clientLines_ == *plan_.atClientLine) {
          if (plan_.lineReachesServer) {
            pass = i + 1;
            answerAwaited_ = Clock::now();
            step = Step::Go;
          } else {
            pass = lineStart;
            step = Step::Break;
          }
          break;
        }
        lineStart = i + 1;
      }
    }
    clientBytes_ += pass;
    if (!SendAll(server_, buffer.data(), pass)) return Step::End;
    return step;
  }

  // The chosen side first, by reset or close; then the other one.
  void Break() {
    int& broken = plan_.side == BreakPlan::Side::Client ? client_ : server_;
    if (plan_.way == BreakPlan::Way::Reset) {
      const linger abort{1, 0};
      ::setsockopt(broken, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      ::close(broken);
      broken = -1;
    }
    CloseInOrder();
  }

  // An orderly close of whatever is still open: FIN to each, what they
  // still send read away for a moment, then closed.
  void CloseInOrder() {
    for (int fd : {client_, server_}) {
      if (fd >= 0) ::shutdown(fd, SHUT_WR);
    }
    const Clock::time_point until = Clock::now() + kDrainTime;
    char scrap[4096];
    for (int* fd : {&client_, &server_}) {
      while (*fd >= 0) {
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
        pollfd readable{*fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
            ::recv(*fd, scrap, sizeof scrap, 0) <= 0) {
          ::close(*fd);
          *fd = -1;
        }
      }
    }
  }

  int client_;
  int server_;
  const int stopFd_;
  const BreakPlan plan_;
  const milliseconds lineGap_;
  const Clock::time_point opened_;
  std::string pending_;  // paced: the server's bytes not yet passed on
  Clock::time_point nextLine_;
  size_t clientBytes_ = 0;
  size_t clientLines_ = 0;
  std::optional<Clock::time_point> answerAwaited_;
};

}  // namespace

struct BreakingProxy::State {
  uint16_t serverPort = 0;
  Planner planner;
  milliseconds lineGap{0};
  int listener = -1;
  int stopFd = -1;
  uint16_t port = 0;
  std::atomic<size_t> connections{0};
  std::atomic<size_t> breaks{0};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<std::thread> relays;

  void Accept() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      NoDelay(client);
      const int server = ConnectTo(serverPort);
      if (server < 0) {
        ::close(client);
        continue;
      }
      BreakPlan plan = planner(++connections);
      std::lock_guard lock(mutex);
      relays.emplace_back([this, client, server, plan = std::move(plan)] {
        if (Relay(client, server, stopFd, plan, lineGap).Run()) ++breaks;
      });
    }
  }
};

BreakingProxy::Planner BreakingProxy::AtRandom(uint64_t seed, milliseconds shortest, milliseconds longest) {
  auto random = std::make_shared<std::mt19937_64>(seed);
  return [random, shortest, longest](size_t) {
    BreakPlan plan;
    plan.after = milliseconds(std::uniform_int_distribution<int64_t>(shortest.count(), longest.count())(*random));
    plan.way = (*random)() % 2 == 0 ? BreakPlan::Way::Reset : BreakPlan::Way::Close;
    plan.side = (*random)() % 2 == 0 ? BreakPlan::Side::Client : BreakPlan::Side::Server;
    return plan;
  };
}

BreakingProxy::Planner BreakingProxy::InTurn(std::vector<BreakPlan> plans) {
  return [plans = std::move(plans)](size_t connection) {
    return connection <= plans.size() ? plans[connection - 1] : BreakPlan{};
  };
}

BreakingProxy::BreakingProxy(uint16_t serverPort, Planner planner, milliseconds lineGap)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.serverPort = serverPort;
  s.planner = std::move(planner);
  s.lineGap = lineGap;
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listener < 0) ThrowOsError("socket");
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(s.listener);
    ThrowOsError("listen on 127.0.0.1");
  }
  s.port = ntohs(address.sin_port);
  s.stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.stopFd < 0) {
    ::close(s.listener);
    ThrowOsError("eventfd");
  }
  s.acceptor = std::thread([&s] { s.Accept(); });
}

BreakingProxy::~BreakingProxy() {
  State& s = *state_;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(s.stopFd, &one, sizeof one);
  s.acceptor.join();
  for (std::thread& relay : s.relays) relay.join();
  ::close(s.listener);
  ::close(s.stopFd);
}

uint16_t BreakingProxy::Port() const { return state_->port; }
size_t BreakingProxy::Connections() const { return state_->connections; }
size_t BreakingProxy::Breaks() const { return state_->breaks; }

}  // namespace korvane::test_util
