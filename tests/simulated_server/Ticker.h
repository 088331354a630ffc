// Calls a function now and then on a thread of its own, until destroyed:
// how the simulated server does things of its own accord.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane::simulated {

class Ticker {
 public:
  Ticker(std::chrono::milliseconds period, std::function<void()> tick)
      : thread_([this, period, tick = std::move(tick)] {
          std::unique_lock lock(mutex_);
          while (!stopped_.wait_for(lock, period, [&] { return stopping_; })) {
            lock.unlock();
            tick();
            lock.lock();
          }
        }) {}

  ~Ticker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    thread_.join();
  }

  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

// How often the server looks at what it does of its own accord.
inline constexpr std::chrono::milliseconds kTickPeriod{50};

}  // namespace korvane::simulated
