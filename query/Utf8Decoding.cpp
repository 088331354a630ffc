#include "query/Utf8Decoding.h"

#include <cstdint>

namespace korvane::detail {

void AppendUtf8(std::string& out, uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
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

namespace {

// A character that came from a sequence of two or more bytes. One below
// U+0080 (an overlong form) would stand for a blank, a bar, a line break:
// it must never change how a line splits.
void AppendFromSequence(std::string& out, uint32_t cp) { AppendUtf8(out, cp < 0x80 ? 0xFFFD : cp); }

}  // namespace

std::string DecodeUtf8Lenient(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  const size_t n = raw.size();
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(raw[i])); };
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII are copied as they are.
    size_t start = i;
    while (i < n && byte(i) < 0x80) ++i;
    out.append(raw.data() + start, i - start);
    if (i >= n) break;

    uint32_t lead = byte(i);
    if (i + 1 >= n) break;  // a lead byte with nothing after it is dropped
    uint32_t b1 = byte(i + 1);
    // A sequence never takes an ASCII byte: a line end after a stray byte
    // stays a line end.
    if (b1 < 0x80) {
      AppendUtf8(out, 0xFFFD);
      i += 1;
      continue;
    }
    if (lead < 0xE0 || i + 2 >= n) {
      AppendFromSequence(out, ((lead & 0x1F) << 6) | (b1 & 0x3F));
      i += 2;
      continue;
    }
    uint32_t b2 = byte(i + 2);
    if (b2 < 0x80) {
      AppendUtf8(out, 0xFFFD);
      i += 2;
      continue;
    }
    if (lead >= 0xF0 && i + 3 < n && byte(i + 3) >= 0x80) {
      // Four-byte sequences carry the characters beyond U+FFFF (emoji).
      AppendFromSequence(out, ((lead & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (byte(i + 3) & 0x3F));
      i += 4;
    } else {
      AppendFromSequence(out, ((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
      i += 3;
    }
  }
  return out;
}

std::string_view FirstCharacters(std::string_view text, size_t characters) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Every byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == characters) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

}  // namespace korvane::detail
