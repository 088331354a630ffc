// A semaphore with the counts 0 and 1.
//
// Unlike std::binary_semaphore, giving a semaphore that is already free is
// defined: it changes nothing and reports false.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvane::platform {

class BinarySemaphore {
 public:
  explicit BinarySemaphore(bool initiallyFree = true) : free_(initiallyFree) {}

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
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  bool free_;
};

}  // namespace korvane::platform
