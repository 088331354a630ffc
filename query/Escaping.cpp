#include "query/Escaping.h"

#include <array>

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

// The character an escape letter stands for; 0 when the pair is unknown.
constexpr char UnescapedChar(char letter) {
  switch (letter) {
    case '\\': return '\\';
    case '/': return '/';
    case 's': return ' ';
    case 'p': return '|';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return 0;
  }
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view value) {
  out.reserve(out.size() + value.size());
  for (char c : value) {
    char letter = kEscapeLetters[static_cast<unsigned char>(c)];
    if (letter != 0) {
      out += '\\';
      out += letter;
    } else {
      out += c;
    }
  }
}

std::string EscapeValue(std::string_view value) {
  std::string out;
  AppendEscaped(out, value);
  return out;
}

std::string UnescapeValue(std::string_view value) {
  // Most values hold no backslash; the others never grow: written in
  // place from the first backslash on, and cut at the end.
  const size_t first = value.find('\\');
  if (first == std::string_view::npos) return std::string(value);
  std::string out(value.size(), '\0');
  value.copy(out.data(), first);
  char* to = out.data() + first;
  for (size_t i = first; i < value.size(); ++i) {
    const char c = value[i];
    const char replacement = c == '\\' && i + 1 < value.size() ? UnescapedChar(value[i + 1]) : 0;
    if (replacement != 0) {
      // The produced character is never looked at again.
      *to++ = replacement;
      ++i;
    } else {
      *to++ = c;
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

}  // namespace korvane::detail
