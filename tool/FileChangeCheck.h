// Tells whether a file may differ from what was read of it last, at the
// cost of one system call per look and without opening the file.
//
// Where the system reports changes (Linux inotify), a look reads the
// reports queued since the last one: the file itself is watched for changes
// made through any path to it (this one, another hard link), its folder for
// the file being created, replaced, renamed or removed. A report the system
// could not keep (its queue ran over) counts as a change.
//
// Where it gives no reports (no watches left, the folder gone, a path that
// is a symbolic link, whose target may be replaced where the folder's
// reports do not tell), a look is a stat: the file counts as unchanged while
// its device, inode, size, modification time and status-change time (both
// to the nanosecond) are what they were at the last reading, and it was
// modified at least three seconds before that reading. File times advance
// in coarse steps (a clock tick, two seconds on FAT), so a file modified
// shortly before it was read may change again without showing it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::tool {

class FileChangeCheck {
 public:
  explicit FileChangeCheck(std::string path);
  ~FileChangeCheck();
  FileChangeCheck(const FileChangeCheck&) = delete;
  FileChangeCheck& operator=(const FileChangeCheck&) = delete;

  // True when the file must be read (again): always before the first
  // reading, and whenever it may have changed. A true answer counts as the
  // reading's start: the caller reads the file next.
  bool MustRead();
  // Whether the system reports changes, rather than each look being a stat.
  bool Watching() const { return reports_ >= 0; }

  // What tells one state of a file from another without reading it.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since the epoch
    int64_t changedNs = 0;   // status change, nanoseconds since the epoch
    bool operator==(const Identity&) const = default;
  };
  // Whether content read at readAtNs from a file that was `seen` then still
  // stands for the file that is `now`.
  static bool StillCurrent(const std::optional<Identity>& seen, const std::optional<Identity>& now,
                           int64_t readAtNs);

 private:
  // Reads the reports queued so far: whether one concerns the file.
  bool Reported();
  // Watches the file the path names now (a file put in its place since the
  // last reading is another one).
  void WatchFile();
  void StopWatching();

  std::string path_;
  std::string name_;  // the path's last part: what the folder's reports name
  int reports_ = -1;  // the inotify descriptor; -1: each look is a stat
  int folderWatch_ = -1;
  int fileWatch_ = -1;  // -1 while there is no file to watch
  std::optional<Identity> seen_;  // the file at the start of the last reading
  int64_t readAtNs_ = -1;         // -1: never read
};

}  // namespace korvane::tool
