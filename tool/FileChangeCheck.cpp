#include "tool/FileChangeCheck.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace korvane::tool {
namespace {

constexpr int64_t kTimeStepNs = 3'000'000'000;
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Reads of the reports per look: enough for what one ban's time lets a
// busy folder queue, and a look ends even while others keep adding more.
constexpr int kReadsPerLook = 8;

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

FileChangeCheck::FileChangeCheck(std::string path) : path_(std::move(path)) {
  const size_t slash = path_.rfind('/');
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
  reports_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (reports_ < 0) return;
  folderWatch_ = ::inotify_add_watch(reports_, folder.c_str(), kFolderEvents);
  if (folderWatch_ < 0) StopWatching();
}

FileChangeCheck::~FileChangeCheck() { StopWatching(); }

void FileChangeCheck::StopWatching() {
  if (reports_ >= 0) ::close(reports_);
  reports_ = folderWatch_ = fileWatch_ = -1;
}

bool FileChangeCheck::StillCurrent(const std::optional<Identity>& seen, const std::optional<Identity>& now,
                                   int64_t readAtNs) {
  if (readAtNs < 0 || !seen || !now || !(*seen == *now)) return false;
  return now->modifiedNs < readAtNs - kTimeStepNs;
}

bool FileChangeCheck::MustRead() {
  if (Watching() && readAtNs_ >= 0) {
    if (!Reported()) return false;
  } else {
    // Looked at before the reading: a change made while it reads shows in
    // the next look, never the other way round.
    std::optional<Identity> now = IdentityOf(path_);
    if (StillCurrent(seen_, now, readAtNs_)) return false;
    seen_ = now;
  }
  // Watched before it is read, for the same reason.
  if (Watching()) WatchFile();
  readAtNs_ = NowNs();
  return true;
}

void FileChangeCheck::WatchFile() {
  struct stat link {};
  if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    StopWatching();
    return;
  }
  const int watch = ::inotify_add_watch(reports_, path_.c_str(), kFileEvents);
  // The file that was there may live on under another name: its reports
  // would only cause readings.
  if (fileWatch_ >= 0 && fileWatch_ != watch) ::inotify_rm_watch(reports_, fileWatch_);
  fileWatch_ = watch;
}

bool FileChangeCheck::Reported() {
  bool concerns = false;
  bool folderLost = false;
  alignas(inotify_event) char buffer[16384];
  for (int read = 0; read < kReadsPerLook; ++read) {
    const ssize_t got = ::read(reports_, buffer, sizeof buffer);
    if (got <= 0) break;  // nothing (more) queued
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0 || event->wd == fileWatch_) {
        concerns = true;
      } else if (event->wd == folderWatch_) {
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) folderLost = true;
        if (event->len > 0 && name_ == event->name) concerns = true;
      }
    }
    if (static_cast<size_t>(got) < sizeof buffer / 2) break;
  }
  // Without its folder the path may name another file anywhere: looks are
  // stats from here on.
  if (folderLost) StopWatching();
  return concerns || folderLost;
}

}  // namespace korvane::tool
