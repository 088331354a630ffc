// The progress line of a long run, and what shows it: entries done of all,
// the rate so far and the time left at that rate. The rate is taken over
// the whole time since the start, so the server's flood waits are counted
// in, and the time left allows for them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace korvane::tool {

// "1234/20000 (6%), 4.1/s, 1 h 16 min left": from the counts and the time
// since the start. Before the first entry is done no rate is known.
std::string ProgressText(size_t done, size_t total, std::chrono::steady_clock::duration elapsed);

// Counts the entries done by every job of a run, from any thread, and,
// where standard error is a terminal, keeps the progress line under the log
// up to date (drawn again four times a second, in place).
class ProgressMeter {
 public:
  ProgressMeter();
  ~ProgressMeter();  // Finish()
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // A job knows how many entries it will go through.
  void AddToTotal(size_t entries) { total_ += entries; }
  // One entry is done (its line written).
  void Advance() { ++done_; }
  size_t Done() const { return done_.load(); }

  // Takes the progress line away for good.
  void Finish();

 private:
  void Draw();

  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::atomic<size_t> total_{0};
  std::atomic<size_t> done_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::thread drawer_;
};

}  // namespace korvane::tool
