#include "tool/IniFile.h"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/PosixFile.h"
#include "query/AnswerFields.h"

namespace korvane::tool {
namespace {

constexpr size_t kMaxValueBytes = 2047;
// File times advance in steps: a clock tick of a few milliseconds, two
// seconds on FAT. A file modified within this long before it was read may
// change again without showing it.
constexpr int64_t kTimeStepNs = 3'000'000'000;

std::optional<IniFile::Identity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IniFile::Identity{info.st_dev, info.st_ino, info.st_size,
                           static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The first value of the key inside the section, if the file has one.
std::optional<std::string> FindValue(const std::optional<std::string>& content, std::string_view section,
                                     std::string_view key) {
  if (!content) return std::nullopt;
  std::string_view rest = *content;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  bool inSection = false;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos) {
        inSection = EqualIgnoringAsciiCase(Trim(line.substr(1, close - 1)), wantedSection);
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    if (EqualIgnoringAsciiCase(Trim(line.substr(0, equals)), wantedKey)) {
      return std::string(Trim(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

// Cuts to the byte limit without splitting a UTF-8 sequence: steps back over
// up to three continuation bytes to the start of the character that does not
// fit.
void LimitValue(std::string& value) {
  if (value.size() <= kMaxValueBytes) return;
  const auto isContinuation = [&](size_t i) {
    return (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80;
  };
  size_t cut = kMaxValueBytes;
  for (int i = 0; i < 3 && cut > 0 && isContinuation(cut); ++i) --cut;
  value.resize(cut);
}

}  // namespace

bool IniFile::StillCurrent(const std::optional<Identity>& seen, const std::optional<Identity>& now,
                           int64_t readAtNs) {
  if (readAtNs < 0 || !seen || !now || !(*seen == *now)) return false;
  return now->modifiedNs < readAtNs - kTimeStepNs;
}

const std::optional<std::string>& IniFile::Content() const {
  // Reported changes cost one look at the report, not at the file.
  // (A lost watch reports a change.)
  if (watch_->Watching() && !watch_->Changed() && readAtNs_ >= 0) return content_;
  const std::optional<Identity> now = IdentityOf(path_);
  // A file that cannot be seen is read again too: the read tells why.
  if (!watch_->Watching() && StillCurrent(seen_, now, readAtNs_)) return content_;
  // Watched before it is read: a change from here on is reported.
  watch_->FollowFile();
  readAtNs_ = NowNs();
  ++readings_;
  std::string bytes;
  int readError = 0;
  if (platform::TryReadWholeFile(path_, bytes, readError)) {
    content_ = std::move(bytes);
  } else {
    content_.reset();
  }
  seen_ = now;
  return content_;
}

std::string IniFile::Snapshot::ReadString(const std::string& section, const std::string& key,
                                          const std::string& fallback) const {
  std::optional<std::string> value = FindValue(content_, section, key);
  if (!value) return fallback;
  LimitValue(*value);
  return *value;
}

int64_t IniFile::Snapshot::ReadInteger(const std::string& section, const std::string& key,
                                       int64_t fallback) const {
  const std::optional<std::string> value = FindValue(content_, section, key);
  if (!value) return fallback;
  // The same conversion as the query client's: an optional sign, decimal
  // digits, or hexadecimal after "$" or "0x" (a hexadecimal value is the
  // 64-bit pattern, so "$FFFFFFFFFFFFFFFF" is -1).
  return detail::ConvertInt64(*value).value_or(fallback);
}

}  // namespace korvane::tool
