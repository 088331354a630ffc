// Tells by one look at a file (a stat) whether it may differ from what was
// read of it last, without opening it.
//
// The file counts as unchanged while its device, inode, size, modification
// time and status-change time (both to the nanosecond) are what they were
// at the last reading, and it was modified at least three seconds before
// that reading. File times advance in coarse steps (a clock tick, two
// seconds on FAT), so a file modified shortly before it was read may change
// again without showing it; it is read again until it has been quiet that
// long. The status-change time moves on every write and cannot be set back,
// so an edit that restores size and modification time still shows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::tool {

class FileChangeCheck {
 public:
  explicit FileChangeCheck(std::string path) : path_(std::move(path)) {}

  // True when the file must be read (again): always before the first
  // reading, and whenever it cannot be seen. A true answer counts as the
  // reading's start: the caller reads the file next.
  bool MustRead();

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
  std::string path_;
  std::optional<Identity> seen_;  // the file at the start of the last reading
  int64_t readAtNs_ = -1;         // -1: never read
};

}  // namespace korvane::tool
