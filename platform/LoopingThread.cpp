#include "platform/LoopingThread.h"

#include "platform/MainThreadQueue.h"

namespace korvane::platform {
namespace {

// The LoopingThread whose thread is the calling thread, if any.
thread_local const LoopingThread* currentLoopingThread = nullptr;

}  // namespace

LoopingThread::LoopingThread(std::function<void()> pass) : pass_(std::move(pass)) {}

LoopingThread::~LoopingThread() {
  Stop();
  WaitDroppingFailures();
}

void LoopingThread::Start() {
  const std::lock_guard<std::mutex> lock(threadMutex_);
  if (running_) return;
  if (thread_.joinable()) thread_.join();  // ended, but nobody waited for it yet
  stop_ = false;
  running_ = true;
  try {
    thread_ = std::thread([this] {
      currentLoopingThread = this;
      while (!stop_) pass_();
      running_ = false;
      // Only globals from here on: a waiter may destroy *this at once.
      WakeMainThreadWaiter();
    });
  } catch (...) {
    running_ = false;
    throw;
  }
}

void LoopingThread::Stop() { stop_ = true; }

void LoopingThread::Wait() {
  if (currentLoopingThread == this) return;  // joining itself would deadlock
  if (IsMainThread()) {
    // A pass may wait for a call it queued for the main thread: run those
    // calls until the thread has ended, and once more after that, so that
    // what it queued before it ended runs too (also when it ended before
    // the wait began).
    for (;;) {
      const bool ended = !running_;
      ProcessMainThreadQueue();
      if (ended) break;
      WaitForMainThreadWork([this] { return !running_.load(); });
    }
  }
  const std::lock_guard<std::mutex> lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

void LoopingThread::WaitDroppingFailures() noexcept {
  for (;;) {
    try {
      Wait();
      return;
    } catch (...) {
      // Dropped: the thread must still be joined.
    }
  }
}

}  // namespace korvane::platform
