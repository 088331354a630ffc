/*
 * Locates the program's files and reads them whole. OwnProgramFileFolders collects the
 * executable's folder, HOME and the current folder, and ProgramFileFolders turns these into an
 * ordered list for FindProgramFile to search. Folders are joined to names by plain concatenation,
 * so each must end in a slash or be empty. ReadWholeFile hands back an errno value that
 * SystemReason puts into words.
 */
#include "tool/ProgramFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace korvane::tool {

std::string ExecutableFolder() {
  // readlink does not say whether it truncated, so grow until the path fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return "";
    // A length equal to the buffer's size may be a cut path: 256 bytes in a buffer of 256 lead to
    // another try with 512.
    if (static_cast<size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<size_t>(length));
      return path.substr(0, path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool IsSystemProgramFolder(const std::string& folder) {
  static const char* const kSystemFolders[] = {"/bin/",       "/sbin/",           "/usr/bin/",        "/usr/sbin/",
                                               "/usr/games/", "/usr/local/bin/", "/usr/local/sbin/", "/usr/local/games/"};
  // The whole string must match, so "/usr/bin" without its slash or a folder below "/usr/bin/"
  // does not count.
  return std::find(std::begin(kSystemFolders), std::end(kSystemFolders), folder) != std::end(kSystemFolders);
}

std::vector<std::string> ProgramFileFolders(const std::string& executableFolder, const std::string& home,
                                            const std::string& currentFolder) {
  // An unknown executable folder, "", also ends here and makes the file names relative to the
  // working folder.
  if (!IsSystemProgramFolder(executableFolder)) return {executableFolder};
  auto asFolder = [](std::string path) {
    // An empty path stays empty; a slash would turn it into the root folder.
    if (!path.empty() && !path.ends_with('/')) path += '/';
    return path;
  };
  std::vector<std::string> folders{asFolder(currentFolder)};
  if (!home.empty()) folders.push_back(asFolder(home) + ".config/ostrak/");
  folders.push_back("/etc/ostrak/");
  return folders;
}

std::string FindProgramFile(const std::string& name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    struct stat info {};
    // stat follows links, so a dangling link does not count as holding the file and the search
    // goes on.
    if (::stat((folder + name).c_str(), &info) == 0) return folder + name;
  }
  // Needs at least one folder; ProgramFileFolders returns one in either case.
  return folders.front() + name;
}

std::vector<std::string> OwnProgramFileFolders() {
  const char* home = std::getenv("HOME");
  std::string current;
  if (char* path = ::getcwd(nullptr, 0)) {
    current = path;
    std::free(path);
  }
  return ProgramFileFolders(ExecutableFolder(), home != nullptr ? home : "", current);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, int& errorNumber) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    errorNumber = errno;
    return false;
  }
  // Cleared only once the file is open: a failed open leaves the caller's bytes as they were,
  // while a failed read leaves the part read so far.
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved before close, which may change errno. An interrupted read (EINTR) is simply tried
      // again.
      errorNumber = errno;
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

std::string SystemReason(int errorNumber) { return std::system_category().message(errorNumber); }

}  // namespace korvane::tool
