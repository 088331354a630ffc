// The raw traffic log: a file created (or replaced) for exclusive writing,
// to which bytes are appended unbuffered, each append straight to the file.
#pragma once

#include <string>

namespace korvane::platform {

class RawLogFile {
 public:
  // Creates or truncates the file and locks it against other writers.
  // Throws TFileError.
  explicit RawLogFile(const std::string& path);
  ~RawLogFile();
  RawLogFile(const RawLogFile&) = delete;
  RawLogFile& operator=(const RawLogFile&) = delete;

  // Appends all bytes (TFileError on failure). Not synchronised: callers on
  // several threads serialise their appends themselves.
  void Append(const std::string& bytes);
  void Append(const char* data, size_t size);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace korvane::platform
