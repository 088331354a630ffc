// Tells whether a file may have changed, without looking at the file: the
// system reports every change to it (Linux inotify), and a look costs one
// read of that report, whatever the file's path.
//
// The folder of the path is watched for the file being written, created,
// replaced, renamed or removed, and the file itself for changes made
// through any other path to it (a link, another hard link). A report the
// system could not keep (its queue ran over) counts as a change.
#pragma once

#include <string>

namespace korvane::platform {

class FileChangeWatch {
 public:
  explicit FileChangeWatch(std::string path);
  ~FileChangeWatch();
  FileChangeWatch(const FileChangeWatch&) = delete;
  FileChangeWatch& operator=(const FileChangeWatch&) = delete;

  // False when the system gives no watch (none left, or the folder went
  // away): Changed() then tells nothing and the caller has to look itself.
  bool Watching() const { return fd_ >= 0; }
  // Whether anything happened to the file since the last call. True the
  // first time, and whenever the watch is lost.
  bool Changed();
  // Watches the file the path names now: called after each read of it, so
  // that a file put in its place is watched from then on.
  void FollowFile();

 private:
  void StopWatching();

  std::string path_;
  std::string name_;  // the path's last part: what the folder's reports name
  int fd_ = -1;
  int folderWatch_ = -1;
  bool first_ = true;
};

}  // namespace korvane::platform
