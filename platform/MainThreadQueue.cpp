#include "platform/MainThreadQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace korvane::platform {
namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id mainThreadId = std::this_thread::get_id();

std::mutex queueMutex;
std::condition_variable queueChanged;
std::deque<std::function<void()>> queuedCalls;

}  // namespace

void QueueOnMainThread(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(queueMutex);
    queuedCalls.push_back(std::move(call));
  }
  queueChanged.notify_all();
}

size_t ProcessMainThreadQueue() {
  size_t pending;
  {
    const std::lock_guard<std::mutex> lock(queueMutex);
    pending = queuedCalls.size();
  }
  size_t ran = 0;
  for (; ran < pending; ++ran) {
    std::function<void()> call;
    {
      const std::lock_guard<std::mutex> lock(queueMutex);
      if (queuedCalls.empty()) break;
      call = std::move(queuedCalls.front());
      queuedCalls.pop_front();
    }
    call();  // unlocked: a call may queue further calls
  }
  return ran;
}

bool IsMainThread() { return std::this_thread::get_id() == mainThreadId; }

void WaitForMainThreadWork(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(queueMutex);
  queueChanged.wait(lock, [&] { return !queuedCalls.empty() || done(); });
}

bool WaitForQueuedCall(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(queueMutex);
  return queueChanged.wait_for(lock, wait, [] { return !queuedCalls.empty(); });
}

void WakeMainThreadWaiter() {
  // Taking the lock orders the waker's change before the waiter's next check.
  { const std::lock_guard<std::mutex> lock(queueMutex); }
  queueChanged.notify_all();
}

}  // namespace korvane::platform
