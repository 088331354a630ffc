// Escaping: any value survives Escape then Unescape unchanged, the escaped
// form holds none of the characters that separate parameters and entries,
// and Unescape takes any text at all.
#include <string>

#include "fuzz/FuzzChecks.h"
#include "query/Escaping.h"

using namespace korvane;
using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);

  const std::string escaped = detail::EscapeValue(input);
  Require(detail::UnescapeValue(escaped) == input, "Unescape(Escape(x)) == x");
  Require(escaped.find_first_of(std::string_view(" |\a\b\f\n\r\t\v", 9)) == std::string::npos,
          "an escaped value holds no blank, bar or control character that has an escape");

  std::string appended = "prefix=";
  detail::AppendEscaped(appended, input);
  Require(appended == "prefix=" + escaped, "AppendEscaped appends what EscapeValue returns");

  // Arbitrary received text: every pair shrinks to one character or stays.
  const std::string unescaped = detail::UnescapeValue(input);
  Require(unescaped.size() <= input.size(), "Unescape never lengthens a value");
  return 0;
}
