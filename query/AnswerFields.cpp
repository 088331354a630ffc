#include "query/AnswerFields.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "korvane/KorvaneTS3Errors.h"
#include "query/ByteSearch.h"
#include "query/Escaping.h"
#include "errors/Messages.h"

namespace korvane::detail {
namespace {

// Whether the n bytes at a and b are the same; keys are short, shorter than
// a call of memcmp is worth.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The start of the first field (at the line's start or after a blank) at
// which matches(start) holds, or npos.
template <class Matches>
inline size_t FirstFieldWhere(std::string_view line, Matches&& matches) {
  for (size_t field = 0;; ++field) {
    if (matches(field)) return field;
    field = FindByte(line, field, ' ');
    if (field == line.size()) return std::string_view::npos;
  }
}

// Position just after "key" at its first match at the line's start or after
// a blank (followed by "=" or not), or npos.
size_t FindKeyEnd(std::string_view key, std::string_view line) {
  const size_t field = FirstFieldWhere(line, [&](size_t at) {
    return line.size() - at >= key.size() && SameBytes(line.data() + at, key.data(), key.size());
  });
  return field == std::string_view::npos ? field : field + key.size();
}

// The value that starts at pos: up to the next blank or the end of line.
inline std::string_view ValueAt(std::string_view line, size_t pos) {
  return line.substr(pos, FindByte(line, pos, ' ') - pos);
}

template <class Int>
std::optional<Int> ConvertInteger(std::string_view text) {
  // Most values are plain digits, too few to overflow 64 bits.
  if (!text.empty() && text.size() <= 18) {
    uint64_t value = 0;
    bool digits = true;
    for (char c : text) {
      digits = digits && c >= '0' && c <= '9';
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (digits && value <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(value);
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  using Unsigned = std::make_unsigned_t<Int>;
  Unsigned magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (base == 16) {
    // Hexadecimal gives the bit pattern, as wide as the type.
    Int value = static_cast<Int>(magnitude);
    return negative ? static_cast<Int>(Unsigned(0) - magnitude) : value;
  }
  constexpr Unsigned kMax = static_cast<Unsigned>(std::numeric_limits<Int>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    return static_cast<Int>(Unsigned(0) - magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<Int>(magnitude);
}

}  // namespace

std::optional<std::string_view> FindValue(std::string_view key, std::string_view line) {
  const char* const text = line.data();
  const size_t keySize = key.size();
  // The byte behind the key's length first: most fields are no "key=" by
  // that byte alone.
  const size_t field = FirstFieldWhere(line, [&](size_t at) {
    return line.size() - at > keySize && text[at + keySize] == '=' && SameBytes(text + at, key.data(), keySize);
  });
  if (field == std::string_view::npos) return std::nullopt;
  return ValueAt(line, field + keySize + 1);
}

std::string StrFromValue(std::optional<std::string_view> value) {
  return value ? UnescapeValue(*value) : std::string();
}

std::string ReadStr(std::string_view key, std::string_view line) { return StrFromValue(FindValue(key, line)); }

std::optional<int64_t> ConvertInt64(std::string_view text) { return ConvertInteger<int64_t>(text); }
std::optional<int32_t> ConvertInt32(std::string_view text) { return ConvertInteger<int32_t>(text); }

int64_t IntFromValue(std::optional<std::string_view> value, bool runsToLineEnd) {
  if (!value) return -1;
  if (auto number = ConvertInt64(*value)) return *number;
  return runsToLineEnd ? -3 : 0;
}

int64_t ReadInt(std::string_view key, std::string_view line) {
  const auto value = FindValue(key, line);
  return IntFromValue(value, value && value->data() + value->size() == line.data() + line.size());
}

int64_t ParseDigitsOnly(std::string_view text, int64_t fallback) {
  uint64_t result = 0;  // unsigned, so that overflow wraps as defined
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  return static_cast<int64_t>(result);
}

int64_t UIntFromValue(std::optional<std::string_view> value) { return value ? ParseDigitsOnly(*value, 0) : 0; }

int64_t ReadUInt(std::string_view key, std::string_view line) { return UIntFromValue(FindValue(key, line)); }

double ParseDecimal(std::string_view text) {
  size_t point = text.find('.');
  if (point == std::string_view::npos) {
    auto whole = ConvertInt32(text);
    return whole ? static_cast<double>(*whole) : -1.0;
  }
  double whole = static_cast<double>(ConvertInt32(text.substr(0, point)).value_or(0));
  std::string_view fraction = text.substr(point + 1);
  for (char c : fraction) {
    if (c < '0' || c > '9') {
      throw TConversionError(FormatMessage(MessageId::NotANumber, {std::string(text)}));
    }
  }
  // strtod rounds the digits correctly, however many there are.
  std::string digits = "0.";
  digits.append(fraction);
  double part = std::strtod(digits.c_str(), nullptr);
  return !text.empty() && text[0] == '-' ? whole - part : whole + part;
}

double FloatFromValue(std::optional<std::string_view> value, bool lacksEquals) {
  if (lacksEquals) return -2.0;
  return value ? ParseDecimal(*value) : -1.0;
}

double ReadFloat(std::string_view key, std::string_view line) {
  const size_t keyEnd = FindKeyEnd(key, line);
  if (keyEnd == std::string_view::npos) return FloatFromValue(std::nullopt, false);
  if (keyEnd >= line.size() || line[keyEnd] != '=') return FloatFromValue(std::nullopt, true);
  return FloatFromValue(ValueAt(line, keyEnd + 1), false);
}

std::vector<std::string_view> SplitEntries(std::string_view line) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  while (start < line.size()) {
    size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      entries.push_back(line.substr(start));
      return entries;
    }
    entries.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  return entries;
}

}  // namespace korvane::detail
