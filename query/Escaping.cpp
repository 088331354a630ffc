#include "query/Escaping.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "query/ByteSearch.h"

namespace korvane::detail {
namespace {

// The escape letter of each character that must not travel as it is; 0 for
// characters that pass unchanged.
constexpr std::array<char, 256> MakeEscapeLetters() {
  std::array<char, 256> letters{};
  letters['\\'] = '\\';
  letters['/'] = '/';
  letters[' '] = 's';
  letters['|'] = 'p';
  letters['\a'] = 'a';
  letters['\b'] = 'b';
  letters['\f'] = 'f';
  letters['\n'] = 'n';
  letters['\r'] = 'r';
  letters['\t'] = 't';
  letters['\v'] = 'v';
  return letters;
}
constexpr std::array<char, 256> kEscapeLetters = MakeEscapeLetters();

// The character each escape letter stands for; 0 when the pair is unknown.
constexpr std::array<char, 256> MakeUnescapedChars() {
  std::array<char, 256> chars{};
  for (size_t c = 0; c < 256; ++c) {
    if (kEscapeLetters[c] != 0) chars[static_cast<unsigned char>(kEscapeLetters[c])] = static_cast<char>(c);
  }
  return chars;
}
constexpr std::array<char, 256> kUnescapedChars = MakeUnescapedChars();

}  // namespace

void AppendEscaped(std::string& out, std::string_view value) {
  // Most values need no escape: they go in with one append.
  size_t first = 0;
  while (first < value.size() && kEscapeLetters[static_cast<unsigned char>(value[first])] == 0) ++first;
  if (first == value.size()) {
    out.append(value);
    return;
  }
  out.reserve(out.size() + value.size() + 1);
  // The runs between characters to escape go in whole.
  size_t run = 0;
  for (size_t i = first; i < value.size(); ++i) {
    const char letter = kEscapeLetters[static_cast<unsigned char>(value[i])];
    if (letter == 0) continue;
    out.append(value.data() + run, i - run);
    const char pair[2] = {'\\', letter};
    out.append(pair, 2);
    run = i + 1;
  }
  out.append(value.data() + run, value.size() - run);
}

std::string EscapeValue(std::string_view value) {
  std::string out;
  AppendEscaped(out, value);
  return out;
}

namespace {

// The characters from `from` to `end` unescaped one at a time into `to`,
// which may be `from` itself (the text never grows); where the written text
// ends.
char* UnescapeByteByByte(char* to, const char* from, const char* end) {
  while (from != end) {
    char c = *from++;
    if (c == '\\' && from != end) {
      // The produced character is never looked at again.
      if (const char replacement = kUnescapedChars[static_cast<unsigned char>(*from)]; replacement != 0) {
        c = replacement;
        ++from;
      }
    }
    *to++ = c;
  }
  return to;
}

#if defined(__SSE2__)
// Where unescaping stands: the next character to write and to read.
struct UnescapeCursor {
  char* to;
  const char* from;
};

// One step: the run of up to sixteen characters before the next backslash
// goes in one store, then the escape pair there, if any. It loads and stores
// sixteen bytes at the cursor, so both sides need that room; only what lies
// before end counts.
inline void UnescapeStep(UnescapeCursor& at, const char* end) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at.from));
  const auto backslashes =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')))) | 0x10000u;
  const size_t run = std::min<size_t>(static_cast<size_t>(std::countr_zero(backslashes)),
                                      static_cast<size_t>(end - at.from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at.to), bytes);
  at.to += run;
  at.from += run;
  if (at.from == end || *at.from != '\\') return;
  ++at.from;
  // The produced character is never looked at again.
  const char replacement = at.from != end ? kUnescapedChars[static_cast<unsigned char>(*at.from)] : 0;
  if (replacement != 0) {
    *at.to++ = replacement;
    ++at.from;
  } else {
    *at.to++ = '\\';
  }
}
#endif

}  // namespace

size_t UnescapeInto(char* to, std::string_view value) {
  const char* const end = value.data() + value.size();
#if defined(__SSE2__)
  // While sixteen bytes remain: the text never grows, so to never runs ahead
  // of from and a store has the room a load had. The rest, shorter than
  // sixteen, a character at a time.
  UnescapeCursor at{to, value.data()};
  while (end - at.from >= 16) UnescapeStep(at, end);
  return static_cast<size_t>(UnescapeByteByByte(at.to, at.from, end) - to);
#else
  return static_cast<size_t>(UnescapeByteByByte(to, value.data(), end) - to);
#endif
}

size_t UnescapeInPlace(char* text, size_t size) {
  return static_cast<size_t>(UnescapeByteByByte(text, text, text + size) - text);
}

void AssignUnescaped(std::string& out, std::string_view value) {
  // Straight into out's own storage, never through a buffer of its own: a
  // copy out of a buffer that was just written waits for those writes.
  if (value.size() <= kUnescapedInPlace) {
    out.assign(value);
    UnescapeInPlace(out);
    return;
  }
  out.resize(value.size());
  out.resize(UnescapeInto(out.data(), value));
}

std::string UnescapeValue(std::string_view value) {
  // Most values hold no backslash: they are what they say.
  if (FindByte(value, 0, '\\') == value.size()) return std::string(value);
  std::string out;
  AssignUnescaped(out, value);
  return out;
}

}  // namespace korvane::detail
