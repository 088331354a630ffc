#include "platform/RawLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PosixFile.h"

namespace korvane::platform {

RawLogFile::RawLogFile(const std::string& path) : path_(path) {
  // Truncated only once the lock is held, so a second writer that is refused
  // leaves the log of the first one intact.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw FileError(path, "erstellt", errno);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    ::close(fd_);
    throw FileError(path, "gesperrt", lockError);
  }
  if (::ftruncate(fd_, 0) != 0) {
    const int truncateError = errno;
    ::close(fd_);
    throw FileError(path, "geleert", truncateError);
  }
}

RawLogFile::~RawLogFile() {
  ::close(fd_);  // also releases the lock
}

void RawLogFile::Append(const std::string& bytes) { Append(bytes.data(), bytes.size()); }

void RawLogFile::Append(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError(path_, "geschrieben", errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace korvane::platform
