/*
 * Splits INI text into lines, classifies each one and looks up values in it. Snapshot lookups run
 * ForEachIniLine over the cached content and stop at the first match; IniText or IniInteger then
 * converts the value. Now refreshes that cache when the file may have changed. The views in a
 * found IniLine point into the cache, so they must not outlive the next refresh.
 */
#include "tool/IniFile.h"

#include <charconv>
#include <limits>
#include <type_traits>

#include "tool/ProgramFiles.h"

namespace korvane::tool {
namespace {

constexpr size_t kMaxValueBytes = 2047;

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// What the trimmed line is; the section is the caller's to carry.
void Classify(IniLine& line) {
  // The order of the tests decides: ";a=b" is a comment, not a key, and "[a=b" without a closing
  // bracket is a key named "[a".
  const std::string_view text = line.text;
  if (text.empty()) {
    line.kind = IniLine::Kind::Blank;
  } else if (text.front() == ';' || text.front() == '#') {
    line.kind = IniLine::Kind::Comment;
  } else if (const size_t close = text.find(']'); text.front() == '[' && close != std::string_view::npos) {
    line.kind = IniLine::Kind::Section;
    line.name = Trim(text.substr(1, close - 1));
  } else if (const size_t equals = text.find('='); equals != std::string_view::npos) {
    line.kind = IniLine::Kind::Key;
    line.name = Trim(text.substr(0, equals));
    line.value = Trim(text.substr(equals + 1));
  } else {
    line.kind = IniLine::Kind::Other;
  }
}

}  // namespace

void ForEachIniLine(std::string_view content, const std::function<bool(const IniLine&)>& visit) {
  std::string_view rest = content;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  IniLine line;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);

    ++line.number;
    line.text = Trim(text);
    // The same IniLine serves every line, so what the last one left must go.
    line.name = line.value = {};
    Classify(line);
    if (!visit(line)) return;
    // The section changes after the visit, so a section line itself still carries the section
    // before it.
    if (line.kind == IniLine::Kind::Section) {
      line.section = line.name;
      line.beforeAnySection = false;
    }
  }
}

bool SameIniName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string IniText(std::string_view value) {
  if (value.size() <= kMaxValueBytes) return std::string(value);
  // Steps back over up to three continuation bytes to the start of the
  // character that does not fit.
  const auto isContinuation = [&](size_t i) { return (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80; };
  // Byte 2047 is the first one dropped. If a three-byte character starts at 2046, that byte is a
  // continuation, and one step back leaves 2046 bytes of whole characters.
  size_t cut = kMaxValueBytes;
  for (int i = 0; i < 3 && cut > 0 && isContinuation(cut); ++i) --cut;
  return std::string(value.substr(0, cut));
}

std::optional<int64_t> IniInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with('$')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // Trailing characters, as in "12a", a second sign and an overflow of 64 bits all fail here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Unsigned arithmetic: wraps as defined, then taken as the bit pattern.
  const uint64_t value = negative ? uint64_t{0} - magnitude : magnitude;
  // Decimal digits must fit the signed range, whose negative side reaches one further:
  // -9223372036854775808 passes, the same digits without the sign do not. Hexadecimal skips this,
  // being a bit pattern.
  if (base == 10) {
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    if (magnitude > (negative ? kMax + 1 : kMax)) return std::nullopt;
  }
  return static_cast<int64_t>(value);
}

IniFile::Snapshot IniFile::Now() const {
  if (check_.MustRead()) {
    ++readings_;
    readError_ = 0;
    // After a failed reading the content is emptied, so that lookups give defaults and not values
    // of an earlier state.
    if (!ReadWholeFile(path_, content_, readError_)) content_.clear();
  }
  return Snapshot(*this);
}

std::optional<IniLine> IniFile::Snapshot::Find(std::string_view section, std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  std::optional<IniLine> found;
  ForEachLine([&](const IniLine& line) {
    // Keys ahead of the first section never match, not even for an empty section name. A section
    // that appears twice is searched in both places.
    if (line.kind == IniLine::Kind::Key && !line.beforeAnySection && SameIniName(line.section, section) &&
        SameIniName(line.name, key)) {
      found = line;
    }
    return !found;
  });
  return found;
}

std::string IniFile::Snapshot::ReadString(std::string_view section, std::string_view key,
                                          const std::string& fallback) const {
  const std::optional<IniLine> line = Find(section, key);
  // A key with an empty value counts as found and gives empty text, not the fallback.
  return line ? IniText(line->value) : fallback;
}

int64_t IniFile::Snapshot::ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const {
  const std::optional<IniLine> line = Find(section, key);
  return line ? IniInteger(line->value).value_or(fallback) : fallback;
}

}  // namespace korvane::tool
