// Reads an INI file: sections in brackets, one key=value per line.
//
// A change to the file shows in the next read: each read looks at the file
// (tool/FileChangeCheck.h) and reads it again only when it may have
// changed. Section and key names match without regard to case; blanks
// around names and values are trimmed; a line beginning with ";" or "#" is
// a comment; the first of several equal keys counts. A missing file,
// section or key gives the default.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tool/FileChangeCheck.h"

namespace korvane::tool {

// One line of an INI file as the reader sees it; the views point into the
// content it was read from.
struct IniLine {
  enum class Kind { Blank, Comment, Section, Key, Other };
  size_t number = 0;  // counting from 1
  Kind kind = Kind::Blank;
  std::string_view text;     // the whole line, trimmed
  std::string_view name;     // Section: its name; Key: the key
  std::string_view value;    // Key: the value
  std::string_view section;  // the section the line stands in
  bool beforeAnySection = true;
};

// Calls `visit` for each line of the content, in order, while it returns true.
void ForEachIniLine(std::string_view content, const std::function<bool(const IniLine&)>& visit);

// Whether two section or key names are the same, ignoring ASCII case.
bool SameIniName(std::string_view a, std::string_view b);

// A value as text: up to 2047 bytes, never cut inside a UTF-8 sequence.
std::string IniText(std::string_view value);

// A value as a number: an optional sign, then decimal digits, or
// hexadecimal after "$" or "0x"/"0X" (hexadecimal is the 64-bit pattern, so
// "$FFFFFFFFFFFFFFFF" is -1); nothing when it does not convert.
std::optional<int64_t> IniInteger(std::string_view value);

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(path), check_(std::move(path)) {}

  // The file as it is now, for several reads that must see the same state
  // (and look at the file once). Valid until the next read of the IniFile.
  class Snapshot {
   public:
    explicit Snapshot(const IniFile& file) : file_(file) {}
    // Which reading of the file this is: the same number, the same content.
    uint64_t Reading() const { return file_.readings_; }
    // Whether the file could be read; when not, errno in ReadError() and
    // every value is missing.
    bool Readable() const { return file_.readError_ == 0; }
    int ReadError() const { return file_.readError_; }

    // The line of the key inside the section, if the file has one.
    std::optional<IniLine> Find(std::string_view section, std::string_view key) const;
    // IniText of the value.
    std::string ReadString(std::string_view section, std::string_view key, const std::string& fallback) const;
    // IniInteger of the value; a value that does not convert gives the default.
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const;
    void ForEachLine(const std::function<bool(const IniLine&)>& visit) const {
      ForEachIniLine(file_.content_, visit);
    }

   private:
    const IniFile& file_;
  };
  Snapshot Now() const;

  // One value of the file as it is now (see Snapshot).
  std::string ReadString(std::string_view section, std::string_view key, const std::string& fallback) const {
    return Now().ReadString(section, key, fallback);
  }
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const {
    return Now().ReadInteger(section, key, fallback);
  }

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  mutable FileChangeCheck check_;
  // The content as last read, or errno when it could not be read.
  mutable std::string content_;
  mutable int readError_ = 0;
  mutable uint64_t readings_ = 0;
};

}  // namespace korvane::tool
