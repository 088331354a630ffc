#include "transfer/LocalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/PosixFile.h"
#include "transfer/TransferPlan.h"

namespace korvane::detail {
namespace {

// Different for every temporary file of this process, and for every process.
uint64_t NextUnique() {
  static std::atomic<uint32_t> counter{0};
  return (static_cast<uint64_t>(::getpid()) << 32) | ++counter;
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw platform::FileError(path, "geöffnet", errno);
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    const int error = errno;
    ::close(fd_);
    throw platform::FileError(path, "gelesen", error);
  }
  size_ = static_cast<int64_t>(status.st_size);
}

SourceFile::~SourceFile() { ::close(fd_); }

size_t SourceFile::ReadAt(int64_t offset, char* out, size_t capacity) {
  for (;;) {
    const ssize_t got = ::pread(fd_, out, capacity, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw platform::FileError(path_, "gelesen", errno);
  }
}

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
  // A name already taken (a leftover of a process that died) is skipped.
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_ = TemporaryNameBeside(target, NextUnique());
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) throw platform::FileError(temporary_, "erstellt", errno);
  }
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void ReplacingFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw platform::FileError(temporary_, "geschrieben", errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void ReplacingFile::Commit() {
  // On disk before the name changes: after a crash the target is either the
  // old file or the whole new one.
  if (::fsync(fd_) != 0) throw platform::FileError(temporary_, "geschrieben", errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) throw platform::FileError(temporary_, "geschrieben", errno);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) throw platform::FileError(target_, "ersetzt", errno);
  committed_ = true;
}

}  // namespace korvane::detail
