#include "platform/FileChangeWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

namespace korvane::platform {
namespace {

// What changes a file's content, or which file its path names. While the
// file itself is watched, its folder need only report names (and
// attributes, which tell when a file the system would not let us watch
// becomes readable): a file beside it written without pause then reports
// nothing at all. While the file cannot be watched, the folder reports
// writes to it as well.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFolderNameEvents =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFolderEvents = kFolderNameEvents | IN_MODIFY | IN_CLOSE_WRITE;

// Announcements of reports, counted by the SIGIO handler in whichever
// thread takes the signal. One count for all watches: an announcement for
// one makes every other read its reports once more, which is harmless.
std::atomic<uint64_t> announcements{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "counted in a signal handler");

void CountAnnouncement(int) { announcements.fetch_add(1, std::memory_order_relaxed); }

// A signal costs about what two reads of the reports cost: more than one
// announcement for every two looks, over a window of looks, and reading at
// each look is the cheaper way.
constexpr uint32_t kLooksPerWindow = 64;
constexpr uint64_t kAnnouncementsPerWindow = kLooksPerWindow / 2;

// A number for the calling thread that no other thread of the process ever
// has, not even one started after it ended (unlike a thread id).
uint64_t ThisThreadNumber() {
  static std::atomic<uint64_t> numbered{0};
  thread_local const uint64_t number = ++numbered;
  return number;
}

// Installs CountAnnouncement for SIGIO unless the program does something
// else with SIGIO; true when it is the handler.
bool CountAnnouncementsOfSigio() {
  static std::mutex installing;
  const std::lock_guard lock(installing);
  struct sigaction current{};
  if (::sigaction(SIGIO, nullptr, &current) != 0) return false;
  const bool ours = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == CountAnnouncement;
  if (ours) return true;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
  struct sigaction counting{};
  counting.sa_handler = CountAnnouncement;
  sigemptyset(&counting.sa_mask);
  counting.sa_flags = SA_RESTART;
  return ::sigaction(SIGIO, &counting, nullptr) == 0;
}

// Whether the system signals reports on fd (O_ASYNC); true when it took.
bool SignalReports(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC) == 0;
}

}  // namespace

FileChangeWatch::FileChangeWatch(std::string path) : path_(std::move(path)) {
  const size_t slash = path_.find_last_of('/');
  folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (name_.empty()) return;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  WatchFolder(kFolderEvents);
}

void FileChangeWatch::WatchFolder(uint32_t events) {
  // The same folder keeps its watch: only what it reports changes.
  folderWatch_ = ::inotify_add_watch(fd_, folder_.c_str(), events);
  if (folderWatch_ < 0) StopWatching();
  folderEvents_ = events;
}

FileChangeWatch::~FileChangeWatch() { StopWatching(); }

void FileChangeWatch::StopWatching() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void FileChangeWatch::FollowFile() {
  if (fd_ < 0) return;
  // A missing file has nothing to watch yet: its creation shows in the folder.
  const bool fileWatched = ::inotify_add_watch(fd_, path_.c_str(), kFileEvents) >= 0;
  // Narrowed only once the file's own watch stands, widened before the
  // file is read: no write goes unreported in between.
  const uint32_t folderEvents = fileWatched ? kFolderNameEvents : kFolderEvents;
  if (folderEvents != folderEvents_) WatchFolder(folderEvents);
}

bool FileChangeWatch::AnnounceChangesBySignal() {
  if (fd_ < 0) return false;
  sigset_t blocked;
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGIO) == 1) return false;
  // The handler first: SIGIO's default ends the process.
  if (!CountAnnouncementsOfSigio()) return false;
  const f_owner_ex owner{F_OWNER_TID, ::gettid()};
  if (::fcntl(fd_, F_SETOWN_EX, &owner) != 0 || !SignalReports(fd_, true)) return false;
  announcedTo_ = ThisThreadNumber();
  // Reports from before were not announced: the next look reads them.
  announcedBeforeWindow_ = announcements.load(std::memory_order_relaxed);
  announcementsRead_ = announcedBeforeWindow_ - 1;
  looksInWindow_ = 0;
  return true;
}

void FileChangeWatch::StopAnnouncing() {
  announcedTo_ = 0;
  SignalReports(fd_, false);
}

bool FileChangeWatch::Changed() {
  bool changed = std::exchange(first_, false);
  if (fd_ < 0) return true;
  if (Announcing() && announcedTo_ == ThisThreadNumber()) {
    // The handler runs on this thread, so a plain load sees its counts.
    const uint64_t announced = announcements.load(std::memory_order_relaxed);
    if (++looksInWindow_ == kLooksPerWindow) {
      const bool storm = announced - announcedBeforeWindow_ > kAnnouncementsPerWindow;
      looksInWindow_ = 0;
      announcedBeforeWindow_ = announced;
      // A folder where files come and go without pause would cost a signal
      // per report, more than a read per look: the looks read from then on.
      if (storm) StopAnnouncing();
    }
    if (Announcing() && announced == announcementsRead_ && !changed) return false;
    // Counted before the read: one announced during it makes the next look read too.
    announcementsRead_ = announced;
  }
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
