#include "platform/BinarySemaphore.h"

namespace korvane::platform {

void BinarySemaphore::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return free_; });
  free_ = false;
}

bool BinarySemaphore::TryTake() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!free_) return false;
  free_ = false;
  return true;
}

bool BinarySemaphore::TakeWithin(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Free already, as it mostly is: no deadline to reckon.
  if (free_) {
    free_ = false;
    return true;
  }
  if (!freed_.wait_for(lock, time, [this] { return free_; })) return false;
  free_ = false;
  return true;
}

bool BinarySemaphore::Give() {
  // Notified under the lock: the taker may destroy the semaphore as soon as
  // it has it, which must not happen while this call still touches it.
  const std::lock_guard<std::mutex> lock(mutex_);
  if (free_) return false;
  free_ = true;
  freed_.notify_one();
  return true;
}

bool BinarySemaphore::IsFree() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return free_;
}

}  // namespace korvane::platform
