// Reads an INI file: sections in brackets, one key=value per line.
//
// The file is read anew at every call, so a change to it shows in the next
// read. Section and key names match without regard to case; blanks around
// keys and values are trimmed; a line beginning with ";" is a comment. A
// missing file, section or key gives the default.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::tool {

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  // The value text, up to 2047 characters.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // Decimal, or hexadecimal after "$" or "0x"/"0X" (three or more
  // characters); a value that does not convert gives the default.
  int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace korvane::tool
