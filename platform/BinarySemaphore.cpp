#include "platform/BinarySemaphore.h"

namespace korvane::platform {

// A waiting thread counts itself under the mutex before it looks at the free
// bit, and a Give that sees it counted sets the bit under the mutex: the
// waiter is then either still looking (and sees it) or asleep (and is woken).

bool BinarySemaphore::TakeIfFree(unsigned leaving) {
  unsigned state = state_.load();
  while ((state & kFree) != 0) {
    if (state_.compare_exchange_weak(state, (state & ~kFree) - leaving)) return true;
  }
  return false;
}

template <class Wait>
bool BinarySemaphore::TakeWaiting(std::unique_lock<std::mutex>& lock, Wait&& wait) {
  state_.fetch_add(kWaiter);
  // Looked at once more after the last wait, as a wait with a predicate does.
  for (bool waitOn = true;; waitOn = waitOn && wait(lock)) {
    if (TakeIfFree(kWaiter)) return true;
    if (!waitOn) break;
  }
  state_.fetch_sub(kWaiter);
  return false;
}

void BinarySemaphore::Take() {
  if (TryTake()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  TakeWaiting(lock, [this](std::unique_lock<std::mutex>& held) {
    freed_.wait(held);
    return true;
  });
}

bool BinarySemaphore::TryTake() { return TakeIfFree(0); }

bool BinarySemaphore::TakeWithin(std::chrono::milliseconds time) {
  // Free already, as it mostly is: no deadline to reckon.
  if (TryTake()) return true;
  const auto deadline = std::chrono::steady_clock::now() + time;
  std::unique_lock<std::mutex> lock(mutex_);
  return TakeWaiting(lock, [&](std::unique_lock<std::mutex>& held) {
    return freed_.wait_until(held, deadline) == std::cv_status::no_timeout ||
           std::chrono::steady_clock::now() < deadline;
  });
}

bool BinarySemaphore::Give() {
  // Nobody waits: one step, after which this call touches the semaphore no
  // more (the taker may destroy it as soon as it has it).
  unsigned state = state_.load();
  while (state == 0) {
    if (state_.compare_exchange_weak(state, kFree)) return true;
  }
  if ((state & kFree) != 0) return false;
  // Somebody waits: freed and notified under the lock, for the same reason.
  const std::lock_guard<std::mutex> lock(mutex_);
  if ((state_.fetch_or(kFree) & kFree) != 0) return false;
  freed_.notify_one();
  return true;
}

bool BinarySemaphore::IsFree() const { return (state_.load() & kFree) != 0; }

}  // namespace korvane::platform
