#include "tool/FileChangeCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace korvane::tool {
namespace {

constexpr int64_t kTimeStepNs = 3'000'000'000;

int64_t Nanoseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

std::optional<FileChangeCheck::Identity> IdentityFrom(int result, const struct stat& info) {
  if (result != 0) return std::nullopt;
  return FileChangeCheck::Identity{info.st_dev,  info.st_ino, info.st_nlink, info.st_size, Nanoseconds(info.st_mtim),
                                   Nanoseconds(info.st_ctim)};
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FileChangeCheck::~FileChangeCheck() {
  if (file_ >= 0) ::close(file_);
}

bool FileChangeCheck::StillCurrent(const std::optional<Identity>& seen, const std::optional<Identity>& now,
                                   int64_t readAtNs) {
  if (readAtNs < 0 || !seen || !now || !(*seen == *now)) return false;
  return now->modifiedNs < readAtNs - kTimeStepNs;
}

std::optional<FileChangeCheck::Identity> FileChangeCheck::Look() const {
  struct stat info {};
  if (file_ >= 0) return IdentityFrom(::fstat(file_, &info), info);
  return IdentityFrom(::stat(path_.c_str(), &info), info);
}

bool FileChangeCheck::MustRead() {
  if (StillCurrent(seen_, Look(), readAtNs_)) return false;
  // The file the path names now is the one read next, and looked at from
  // now on; looked at before the reading, so that a change made while it
  // is read shows in the next look, never the other way round.
  if (file_ >= 0) ::close(file_);
  file_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  seen_ = Look();
  readAtNs_ = NowNs();
  return true;
}

}  // namespace korvane::tool
