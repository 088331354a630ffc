// Tells whether a file may differ from what was read of it last, at the
// cost of one look at its status per call (an fstat) and without reading it.
//
// The file as it was at the last reading is kept open and looked at through
// that descriptor: a write to it through any path (this one, another hard
// link) moves its times and perhaps its size, and a file saved over it
// (renamed into its place) or removing it takes a link from it and moves
// its status-change time. A path that is a symbolic link, or a file that
// cannot be opened, is looked at by its path (a stat), since what the path
// names may change without the file that was read changing.
//
// The file counts as unchanged while its device, inode, link count, size,
// modification time and status-change time (both to the nanosecond) are
// what they were at the last reading, and it was modified at least three
// seconds before that reading. File times advance in coarse steps (a clock
// tick, two seconds on FAT), so a file modified shortly before it was read
// may change again without showing it; it is read again until it has been
// quiet that long.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::tool {

class FileChangeCheck {
 public:
  explicit FileChangeCheck(std::string path) : path_(std::move(path)) {}
  ~FileChangeCheck();
  FileChangeCheck(const FileChangeCheck&) = delete;
  FileChangeCheck& operator=(const FileChangeCheck&) = delete;

  // True when the file must be read (again): always before the first
  // reading, and whenever it may have changed. A true answer counts as the
  // reading's start: the caller reads the file next.
  bool MustRead();

  // What tells one state of a file from another without reading it.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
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
  std::optional<Identity> Look() const;

  std::string path_;
  int file_ = -1;  // the file of the last reading; -1: looked at by its path
  std::optional<Identity> seen_;  // the file at the start of the last reading
  int64_t readAtNs_ = -1;         // -1: never read
};

}  // namespace korvane::tool
