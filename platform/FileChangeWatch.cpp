#include "platform/FileChangeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace korvane::platform {
namespace {

// What changes a file's content, or which file its path names.
constexpr uint32_t kFolderEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
    IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FileChangeWatch::FileChangeWatch(std::string path) : path_(std::move(path)) {
  const size_t slash = path_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (name_.empty()) return;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  folderWatch_ = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
  if (folderWatch_ < 0) StopWatching();
}

FileChangeWatch::~FileChangeWatch() { StopWatching(); }

void FileChangeWatch::StopWatching() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void FileChangeWatch::FollowFile() {
  // A missing file has nothing to watch yet: its creation shows in the folder.
  if (fd_ >= 0) ::inotify_add_watch(fd_, path_.c_str(), kFileEvents);
}

bool FileChangeWatch::Changed() {
  bool changed = std::exchange(first_, false);
  if (fd_ < 0) return true;
  alignas(inotify_event) char buffer[4096];
  // A read that leaves room for one more report of the longest kind took
  // all there were: everything that happened before this look has been
  // seen. Reading until none is left instead would never end while another
  // file of the folder is written as fast as the reports are read (as a
  // tracer writing its log there does).
  constexpr auto kDrained = static_cast<ssize_t>(sizeof buffer - (sizeof(inotify_event) + NAME_MAX + 1));
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return changed;
    if (got <= 0) {
      StopWatching();
      return true;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->wd == folderWatch_ && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        // The folder is gone or moved: its reports no longer cover the path.
        StopWatching();
        return true;
      }
      const bool aboutTheFile =
          event->wd != folderWatch_ || (event->len > 0 && std::strcmp(event->name, name_.c_str()) == 0);
      if ((event->mask & IN_Q_OVERFLOW) != 0 || (aboutTheFile && (event->mask & IN_IGNORED) == 0)) changed = true;
    }
    if (got <= kDrained) return changed;
  }
}

}  // namespace korvane::platform
