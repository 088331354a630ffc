// A thread that calls its pass handler again and again until it is stopped.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane::platform {

class LoopingThread {
 public:
  explicit LoopingThread(std::function<void()> pass);
  ~LoopingThread();  // stops and waits
  LoopingThread(const LoopingThread&) = delete;
  LoopingThread& operator=(const LoopingThread&) = delete;

  // Starts the thread, unless it is running; a thread that was stopped may
  // be started again.
  void Start();
  // Asks the thread to end after the current pass; returns at once. May be
  // called from the thread itself (from inside a pass).
  void Stop();
  bool StopRequested() const { return stop_.load(); }
  // Waits until the thread has ended. On the main thread the wait also runs
  // the calls queued for the main thread (MainThreadQueue), so a pass that
  // queues work never waits on a main thread that waits on it. An exception
  // from such a call propagates (the thread keeps running until stopped).
  // Returns at once when no thread was started or when called from the thread
  // itself.
  void Wait();
  // Wait for a teardown, which has nobody to pass a failure to: a queued
  // call that fails is dropped, the other calls still run, and the wait goes
  // on until the thread has ended.
  void WaitDroppingFailures() noexcept;
  bool Running() const { return running_.load(); }

 private:
  std::function<void()> pass_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::mutex threadMutex_;  // guards thread_ between Start and the joins
  std::thread thread_;
};

}  // namespace korvane::platform
