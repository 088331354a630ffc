// Small POSIX file helpers shared by the file adapters.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "korvane/KorvaneTS3Errors.h"

namespace korvane::platform {

// The TFileError for a failed file operation: the path, what could not be done
// (a German past participle such as "erstellt" or "gelesen") and the OS reason.
inline TFileError FileError(const std::string& path, const char* failedAction, int errorNumber) {
  return TFileError("Datei „" + path + "“ kann nicht " + failedAction + " werden: " +
                    std::system_category().message(errorNumber));
}

// Reads the whole file into `bytes`. On failure returns false with the errno
// value in `errorNumber`.
inline bool TryReadWholeFile(const std::string& path, std::string& bytes, int& errorNumber) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    errorNumber = errno;
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      errorNumber = errno;
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace korvane::platform
