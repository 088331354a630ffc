#include "tool/FileChangeCheck.h"

#include <sys/stat.h>

#include <chrono>

namespace korvane::tool {
namespace {

constexpr int64_t kTimeStepNs = 3'000'000'000;

int64_t Nanoseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

std::optional<FileChangeCheck::Identity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileChangeCheck::Identity{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim),
                                   Nanoseconds(info.st_ctim)};
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool FileChangeCheck::StillCurrent(const std::optional<Identity>& seen, const std::optional<Identity>& now,
                                   int64_t readAtNs) {
  if (readAtNs < 0 || !seen || !now || !(*seen == *now)) return false;
  return now->modifiedNs < readAtNs - kTimeStepNs;
}

bool FileChangeCheck::MustRead() {
  // Looked at before the reading: a change made while it reads shows in
  // the next look, never the other way round.
  std::optional<Identity> now = IdentityOf(path_);
  if (StillCurrent(seen_, now, readAtNs_)) return false;
  seen_ = now;
  readAtNs_ = NowNs();
  return true;
}

}  // namespace korvane::tool
