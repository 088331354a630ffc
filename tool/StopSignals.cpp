/*
 * Turns blocked signals into readable events on a descriptor, which one receiving thread waits on
 * together with a wake descriptor. The first signal is recorded and the registered actions run on
 * that thread; a second is raised again with its normal effect. Release wakes and joins the thread
 * before it closes the descriptors and unblocks the signals.
 */
#include "tool/StopSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace korvane::tool {

struct StopSignals::State {
  sigset_t signals{};
  int signalFd = -1;
  int wakeFd = -1;
  std::atomic<int> received{0};
  // An action must not call OnStop or CancelOnStop: the receiving thread already holds this mutex,
  // which is not recursive.
  std::mutex actionMutex;  // held while the actions run or change
  std::map<size_t, std::function<void()>> actions;
  size_t nextKey = 1;
  std::thread receiver;

  void Receive() {
    for (;;) {
      pollfd fds[2] = {{signalFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the signal descriptor, so Release ends the thread even when a signal is
      // waiting too.
      if (fds[1].revents != 0) return;
      signalfd_siginfo info{};
      if (::read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      const int signal = static_cast<int>(info.ssi_signo);
      int none = 0;
      // Succeeds only while received is 0, so the first signal stays on record: after SIGINT, a
      // SIGTERM fails here and Received still gives SIGINT.
      if (!received.compare_exchange_strong(none, signal)) {
        // Asked a second time: the program ends as the signal ends it.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        return;
      }
      std::lock_guard lock(actionMutex);
      // The next signal is read only after these return, so a slow action delays the second
      // signal's effect.
      for (const auto& [key, action] : actions) action();
    }
  }
};

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
  State& s = *state_;
  sigemptyset(&s.signals);
  for (const int signal : {SIGINT, SIGTERM}) {
    // A program started with a signal ignored (in the background, say)
    // keeps ignoring it.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&s.signals, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &s.signals, nullptr);
  // The signals must be blocked by now, or they would take their normal effect instead of waiting
  // to be read here.
  s.signalFd = ::signalfd(-1, &s.signals, SFD_CLOEXEC);
  s.wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (s.signalFd < 0 || s.wakeFd < 0) {
    // Without them the signals act as they always do.
    Release();
    return;
  }
  s.receiver = std::thread([&s] { s.Receive(); });
}

StopSignals::~StopSignals() { Release(); }

int StopSignals::Received() const { return state_->received.load(); }

size_t StopSignals::OnStop(std::function<void()> action) {
  std::lock_guard lock(state_->actionMutex);
  state_->actions.emplace(state_->nextKey, std::move(action));
  return state_->nextKey++;
}

void StopSignals::CancelOnStop(size_t key) {
  std::lock_guard lock(state_->actionMutex);
  state_->actions.erase(key);
}

void StopSignals::Release() {
  State& s = *state_;
  // False when the thread never started or was already joined, so Release may be called again.
  if (s.receiver.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(s.wakeFd, &one, sizeof one);
    s.receiver.join();
  }
  for (int* fd : {&s.signalFd, &s.wakeFd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  ::pthread_sigmask(SIG_UNBLOCK, &s.signals, nullptr);
  // With the set empty, a repeated Release unblocks nothing.
  sigemptyset(&s.signals);
}

const char* StopSignalName(int signal) { return signal == SIGINT ? "Ctrl-C" : signal == SIGTERM ? "SIGTERM" : "a signal"; }

}  // namespace korvane::tool
