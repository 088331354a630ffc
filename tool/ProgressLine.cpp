/*
 * Formats the progress of a run and redraws it from a thread of its own. Jobs raise the atomic
 * counts without taking the mutex, which guards finished_ and the wait between two drawings.
 * Finish sets that flag, wakes the thread and joins it.
 */
#include "tool/ProgressLine.h"

#include "tool/Console.h"

namespace korvane::tool {
namespace {

// How often the line is drawn again.
constexpr auto kRedraw = std::chrono::milliseconds(250);

// Rounds to the nearest unit: 59.6 seconds become "1 min", 90 become "2 min", and 3570 become 60
// minutes, shown as "1 h 0 min".
std::string TimeLeft(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  if (whole < 60) return std::to_string(whole) + " s";
  const long long minutes = (whole + 30) / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

std::string Rate(double perSecond) {
  const auto tenths = static_cast<long long>(perSecond * 10 + 0.5);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "/s";
}

}  // namespace

std::string ProgressText(size_t done, size_t total, std::chrono::steady_clock::duration elapsed) {
  std::string text = std::to_string(done) + "/" + std::to_string(total);
  // The division truncates, so 1999 of 2000 shows 99% and 100% waits for the last entry.
  if (total > 0) text += " (" + std::to_string(done * 100 / total) + "%)";
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (done == 0 || seconds <= 0) return text;
  const double rate = static_cast<double>(done) / seconds;
  text += ", " + Rate(rate);
  if (done < total) text += ", " + TimeLeft(static_cast<double>(total - done) / rate) + " left";
  return text;
}

ProgressMeter::ProgressMeter() {
  // Without a status line no thread starts; the counts still work, and Finish finds nothing to
  // join.
  if (!UseStatusLine()) return;
  drawer_ = std::thread([this] { Draw(); });
}

ProgressMeter::~ProgressMeter() { Finish(); }

void ProgressMeter::Finish() {
  {
    // Taking the mutex keeps the flag from changing between Draw's check and its wait, where the
    // wake-up would be lost.
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  // The check lets the destructor call Finish again after an explicit call.
  if (drawer_.joinable()) drawer_.join();
}

void ProgressMeter::Draw() {
  std::unique_lock lock(mutex_);
  while (!finished_) {
    // Nothing to tell until a job knows its entries.
    if (const size_t total = total_.load(); total > 0) {
      ShowStatusLine(ProgressText(done_.load(), total, std::chrono::steady_clock::now() - started_));
    }
    wake_.wait_for(lock, kRedraw);
  }
  // Cleared by the drawing thread after its last drawing, so nothing redraws the line once Finish
  // has joined it.
  ShowStatusLine("");
}

}  // namespace korvane::tool
