#include "tool/ListFile.h"

#include <array>
#include <string_view>

#include "platform/PosixFile.h"
#include "query/ByteSearch.h"
#include "query/Utf8Decoding.h"

namespace korvane::tool {
namespace {

using detail::AppendUtf8;

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at `pos`, or 0 when it is invalid
// (overlong forms, surrogates and values above U+10FFFF included). For an
// invalid one, `skip` is how many bytes to replace by one U+FFFD: the lead
// byte and the continuation bytes that still fitted.
size_t Utf8SequenceAt(std::string_view bytes, size_t pos, size_t& skip) {
  const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byteAt(pos);
  skip = 1;
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) return 0;
    const unsigned char c = byteAt(pos + i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    skip = i + 1;
  }
  return length;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t skip;
  for (size_t pos = 0; pos < bytes.size();) {
    // ASCII, most of a list, needs no look at the bytes after it.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const size_t length = Utf8SequenceAt(bytes, pos, skip);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string ReplaceInvalidUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t skip;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t length = Utf8SequenceAt(bytes, pos, skip);
    if (length == 0) {
      AppendUtf8(text, kReplacement);
      pos += skip;
    } else {
      text.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return text;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  const auto unitAt = [&](size_t pos) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[pos]);
    const auto second = static_cast<unsigned char>(bytes[pos + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  const auto isHigh = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto isLow = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };

  std::string text;
  const size_t end = bytes.size() & ~size_t{1};  // an odd last byte is dropped
  for (size_t pos = 0; pos < end; pos += 2) {
    const char32_t unit = unitAt(pos);
    if (isHigh(unit) && pos + 2 < end && isLow(unitAt(pos + 2))) {
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(pos + 2) - 0xDC00));
      pos += 2;
    } else {
      AppendUtf8(text, unit);  // a lone surrogate comes out as U+FFFD
    }
  }
  return text;
}

// 0x80..0x9F; the five bytes Windows-1252 leaves undefined keep their C1 value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string DecodeWindows1252(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(text, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
  }
  return text;
}

std::string DecodeText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return ReplaceInvalidUtf8(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DecodeWindows1252(bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = detail::FindEitherByte(text, start, '\r', '\n');
    if (end == text.size()) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> DecodeListFile(const std::string& bytes) {
  return SplitLines(DecodeText(bytes));
}

std::vector<std::string> LoadListFile(const std::string& path) {
  std::string bytes;
  int readError = 0;
  if (!platform::TryReadWholeFile(path, bytes, readError)) throw platform::FileError(path, "gelesen", readError);
  return DecodeListFile(bytes);
}

}  // namespace korvane::tool
