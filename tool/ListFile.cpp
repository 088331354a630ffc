#include "tool/ListFile.h"

#include <array>
#include <optional>
#include <string_view>

namespace korvane::tool {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kZeroFault = "holds a zero byte";

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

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

// 0x80..0x9F; the five bytes Windows-1252 leaves undefined keep their C1 value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

enum class ByteEncoding { Utf8, Windows1252 };

// One line of a byte encoding.
ListLine DecodeByteLine(std::string_view bytes, ByteEncoding encoding) {
  ListLine line;
  line.text.reserve(bytes.size());
  size_t skip;
  for (size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte == 0) {
      line.fault = kZeroFault;
      AppendUtf8(line.text, kReplacement);
      ++pos;
    } else if (encoding == ByteEncoding::Windows1252) {
      AppendUtf8(line.text, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
      ++pos;
    } else if (const size_t length = Utf8SequenceAt(bytes, pos, skip); length > 0) {
      line.text.append(bytes.substr(pos, length));
      pos += length;
    } else {
      if (line.fault.empty()) line.fault = "is not valid UTF-8";
      AppendUtf8(line.text, kReplacement);
      pos += skip;
    }
  }
  return line;
}

std::vector<ListLine> DecodeByteLines(std::string_view bytes, ByteEncoding encoding) {
  std::vector<ListLine> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(DecodeByteLine(bytes.substr(start), encoding));
      break;
    }
    lines.push_back(DecodeByteLine(bytes.substr(start, end - start), encoding));
    start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::vector<ListLine> DecodeUtf16Lines(std::string_view bytes, bool bigEndian) {
  const auto unitAt = [&](size_t pos) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[pos]);
    const auto second = static_cast<unsigned char>(bytes[pos + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  const auto isHigh = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto isLow = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };

  std::vector<ListLine> lines;
  ListLine line;
  bool open = false;  // a line has begun that no line end has closed
  const size_t end = bytes.size() & ~size_t{1};
  for (size_t pos = 0; pos < end; pos += 2) {
    const char32_t unit = unitAt(pos);
    if (unit == '\r' || unit == '\n') {
      lines.push_back(std::move(line));
      line = {};
      open = false;
      if (unit == '\r' && pos + 2 < end && unitAt(pos + 2) == '\n') pos += 2;
      continue;
    }
    open = true;
    if (isHigh(unit) && pos + 2 < end && isLow(unitAt(pos + 2))) {
      AppendUtf8(line.text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(pos + 2) - 0xDC00));
      pos += 2;
      continue;
    }
    if (unit == 0) {
      line.fault = "holds a zero character";
    } else if (isHigh(unit) || isLow(unit)) {
      line.fault = "is not valid UTF-16 (half of a surrogate pair)";
    }
    AppendUtf8(line.text, unit == 0 ? kReplacement : unit);  // a lone surrogate comes out as U+FFFD
  }
  if (end < bytes.size()) {
    line.fault = "is not valid UTF-16 (the file ends in half a character)";
    AppendUtf8(line.text, kReplacement);
    open = true;
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

// Text without a mark holding zero bytes: UTF-16 when they all stand in
// the same place of the byte pairs and fill at least half of them (the
// high bytes of Latin text, every entry of an address list); nullopt
// when they do not look like UTF-16.
std::optional<bool> Utf16ByZeroBytes(std::string_view bytes) {
  size_t zeros[2] = {0, 0};
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    if (bytes[pos] == 0) ++zeros[pos % 2];
  }
  const size_t pairs = bytes.size() / 2;
  if (zeros[0] == 0 && zeros[1] * 2 >= pairs && zeros[1] > 0) return false;  // LE: the high byte follows
  if (zeros[1] == 0 && zeros[0] * 2 >= pairs && zeros[0] > 0) return true;   // BE: the high byte leads
  return std::nullopt;
}

}  // namespace

DecodedList DecodeListFile(const std::string& bytes) {
  const std::string_view all = bytes;
  if (all.starts_with("\xEF\xBB\xBF")) {
    return {"UTF-8 with byte-order mark", DecodeByteLines(all.substr(3), ByteEncoding::Utf8)};
  }
  if (all.starts_with("\xFF\xFE")) return {"UTF-16LE", DecodeUtf16Lines(all.substr(2), false)};
  if (all.starts_with("\xFE\xFF")) return {"UTF-16BE", DecodeUtf16Lines(all.substr(2), true)};
  if (all.find('\0') != std::string_view::npos) {
    if (const std::optional<bool> bigEndian = Utf16ByZeroBytes(all)) {
      return {*bigEndian ? "UTF-16BE without byte-order mark" : "UTF-16LE without byte-order mark",
              DecodeUtf16Lines(all, *bigEndian)};
    }
  }
  if (IsValidUtf8(all)) return {"UTF-8", DecodeByteLines(all, ByteEncoding::Utf8)};
  return {"Windows-1252", DecodeByteLines(all, ByteEncoding::Windows1252)};
}

}  // namespace korvane::tool
