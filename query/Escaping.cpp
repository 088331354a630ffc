#include "query/Escaping.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  out.reserve(out.size() + value.size());
  // The runs between characters to escape go in whole.
  size_t run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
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

size_t UnescapeInto(char* to, std::string_view value) {
  char* const start = to;
  const char* from = value.data();
  const char* const end = from + value.size();
  while (from != end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time up to the next backslash: the run before it
    // goes in one step.
    if (end - from >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const auto backslashes =
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
      const size_t run = backslashes == 0 ? 16 : static_cast<size_t>(std::countr_zero(backslashes));
      // All sixteen are stored: to never runs ahead of from, so there is room.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
      to += run;
      from += run;
      if (run == 16) continue;
    }
#endif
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
  return static_cast<size_t>(to - start);
}

void AssignUnescaped(std::string& out, std::string_view value) {
  // Short values go through the stack and into out in one step.
  char text[256];
  if (value.size() <= sizeof text) {
    out.assign(text, UnescapeInto(text, value));
    return;
  }
  out.resize(value.size());
  out.resize(UnescapeInto(out.data(), value));
}

std::string UnescapeValue(std::string_view value) {
  std::string out;
  AssignUnescaped(out, value);
  return out;
}

}  // namespace korvane::detail
