// Tells whether a file may have changed, without looking at the file: the
// system reports every change to it (Linux inotify), and a look costs one
// read of that report, whatever the file's path.
//
// The folder of the path is watched for the file being created, replaced,
// renamed or removed (and written, while the file itself cannot be
// watched), and the file itself for changes made through any path to it
// (this one, a link, another hard link). A report the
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

  // From now on the system announces each report to the calling thread
  // with SIGIO, and Changed() on this thread reads the reports only after
  // an announcement: a look with none since the last one is no system call.
  // The system announces a report before the call that made it returns,
  // and the thread takes the signal at the latest when it next comes back
  // from the kernel; so a look still sees every change made before the
  // thread's last system call, as a read of the reports would.
  //
  // For the program's sake:
  // - SIGIO gets a handler of the watch's own (with SA_RESTART) that stays
  //   for the rest of the process; a program whose SIGIO already has a
  //   handler, is ignored or is blocked in this thread keeps it so, and the
  //   watch keeps reading (the result is then false).
  // - A system call of this thread that a signal breaks off even under
  //   SA_RESTART (a wait with a timeout, poll) may end with EINTR whenever
  //   something happens to the file or its folder: call it only from a
  //   thread whose waits take that.
  // - Other threads that call Changed() keep reading the reports.
  // - Where reports come nearly as often as the looks (files created and
  //   removed in the folder without pause), the watch stops announcing and
  //   reads the reports at each look again.
  bool AnnounceChangesBySignal();
  // Whether reports are announced (to the thread that asked for it).
  bool Announcing() const { return announcedTo_ != 0; }

 private:
  void StopWatching();
  void StopAnnouncing();
  void WatchFolder(uint32_t events);

  std::string path_;
  std::string folder_;
  std::string name_;  // the path's last part: what the folder's reports name
  int fd_ = -1;
  int folderWatch_ = -1;
  uint32_t folderEvents_ = 0;  // what the folder reports
  bool first_ = true;
  // Set by AnnounceChangesBySignal: the thread the system announces reports
  // to, and how many announcements (of any watch) it had seen at the last
  // read of the reports.
  uint64_t announcedTo_ = 0;  // 0: reports are not announced
  uint64_t announcementsRead_ = 0;
  // How many announcements come per look, counted over windows of looks.
  uint32_t looksInWindow_ = 0;
  uint64_t announcedBeforeWindow_ = 0;
};

}  // namespace korvane::platform
