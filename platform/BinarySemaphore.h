// A semaphore with the counts 0 and 1.
//
// Unlike std::binary_semaphore, giving a semaphore that is already free is
// defined: it changes nothing and reports false.
//
// Taking a free semaphore and giving one nobody waits for is one atomic step
// each; the mutex and the condition variable serve only threads that have
// to wait.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvane::platform {

class BinarySemaphore {
 public:
  explicit BinarySemaphore(bool initiallyFree = true) : state_(initiallyFree ? kFree : 0) {}

  // Blocks until free, then takes it.
  void Take();
  // Takes it when free; false without waiting otherwise.
  bool TryTake();
  // Takes it when it is free or becomes free within the time; false otherwise.
  bool TakeWithin(std::chrono::milliseconds time);
  // Makes it free; false (and no change) when it already was.
  bool Give();
  bool IsFree() const;

 private:
  // state_: bit 0 set while free; the rest counts the threads that wait.
  static constexpr unsigned kFree = 1;
  static constexpr unsigned kWaiter = 2;

  // Takes it when free; a waiter that takes it leaves the count (kWaiter).
  bool TakeIfFree(unsigned leaving);
  // Waits under lock until taken or (with a deadline) until the deadline.
  template <class Wait>
  bool TakeWaiting(std::unique_lock<std::mutex>& lock, Wait&& wait);

  std::atomic<unsigned> state_;
  std::mutex mutex_;
  std::condition_variable freed_;
};

}  // namespace korvane::platform
