// Reads an INI file: sections in brackets, one key=value per line.
//
// A change to the file shows in the next read. The file is not opened for
// every read: it is read again only when the system has reported a change
// to it since the last read (platform/FileChangeWatch.h). Where the system
// gives no such report, it is read again when its size, modification time
// (to the nanosecond), inode or device differ from the last read, or when
// it was modified so shortly before that read that a later edit could
// leave all of them unchanged (file times advance in coarse steps). Section and
// key names match without regard to case; blanks around keys and values
// are trimmed; a line beginning with ";" is a comment. A missing file,
// section or key gives the default.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileChangeWatch.h"

namespace korvane::tool {

class IniFile {
 public:
  explicit IniFile(std::string path)
      : path_(std::move(path)), watch_(std::make_unique<platform::FileChangeWatch>(path_)) {}

  // The file as it is now, for several reads that must see the same state
  // (and look at the file once). Valid until the next read of the IniFile.
  class Snapshot {
   public:
    Snapshot(const std::optional<std::string>& content, uint64_t reading) : content_(content), reading_(reading) {}
    // Which reading of the file this is: the same number, the same content.
    uint64_t Reading() const { return reading_; }
    // The value text, up to 2047 characters.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // Decimal, or hexadecimal after "$" or "0x"/"0X" (three or more
    // characters); a value that does not convert gives the default.
    int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) const;

   private:
    const std::optional<std::string>& content_;
    uint64_t reading_;
  };
  Snapshot Now() const {
    const std::optional<std::string>& content = Content();
    return Snapshot(content, readings_);
  }

  // One value of the file as it is now (see Snapshot).
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const {
    return Now().ReadString(section, key, fallback);
  }
  int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) const {
    return Now().ReadInteger(section, key, fallback);
  }

  const std::string& Path() const { return path_; }

  // Has the system announce changes to the calling thread by a signal, so
  // that a read on this thread with nothing announced costs no system call
  // (platform::FileChangeWatch::AnnounceChangesBySignal says what that asks
  // of the thread). False when that cannot be had: reads look as before.
  bool AnnounceChangesBySignal() { return watch_->AnnounceChangesBySignal(); }

  // What tells one state of a file from another without reading it.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
    bool operator==(const Identity&) const = default;
  };
  // Whether content read at readAtNs from a file that was `seen` then still
  // stands for the file that is `now`.
  static bool StillCurrent(const std::optional<Identity>& seen, const std::optional<Identity>& now,
                           int64_t readAtNs);

 private:
  // The file's content as of now; nullopt when it cannot be read.
  const std::optional<std::string>& Content() const;

  std::string path_;
  std::unique_ptr<platform::FileChangeWatch> watch_;
  // The content as last read, and what the file was then.
  mutable std::optional<std::string> content_;
  mutable std::optional<Identity> seen_;
  mutable int64_t readAtNs_ = -1;  // -1: never read
  mutable uint64_t readings_ = 0;
};

}  // namespace korvane::tool
