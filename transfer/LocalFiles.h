// The local files of transfers: a file read for an upload, and a download's
// file, which is written under a temporary name beside its target and put
// in place only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::detail {

class SourceFile {
 public:
  explicit SourceFile(const std::string& path);  // TFileError when it cannot be opened
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  int64_t Size() const { return size_; }  // when it was opened
  // Up to capacity bytes from offset on; 0 at the file's end. TFileError.
  size_t ReadAt(int64_t offset, char* out, size_t capacity);

 private:
  std::string path_;
  int fd_ = -1;
  int64_t size_ = 0;
};

class ReplacingFile {
 public:
  // Creates the temporary file beside target (TFileError).
  explicit ReplacingFile(const std::string& target);
  // Removes the temporary file unless Commit put it in place.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(const char* data, size_t size);  // TFileError
  // Puts every byte on disk, then renames the file to the target, replacing
  // what stood there (TFileError).
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace korvane::detail
