// Decoding received bytes: whatever comes in, valid UTF-8 goes out, and
// valid UTF-8 comes out exactly as it went in. Cutting the text after a
// number of characters (the first input byte) keeps it valid.
#include <algorithm>
#include <string>

#include "fuzz/FuzzChecks.h"
#include "query/Utf8Decoding.h"

using namespace korvane;
using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::string text = detail::DecodeUtf8Lenient(input);
  Require(fuzz::IsValidUtf8(text), "decoded text is valid UTF-8");
  if (fuzz::IsValidUtf8(input)) Require(text == input, "valid UTF-8 passes unchanged");

  const size_t characters = size > 0 ? data[0] : 0;
  const std::string_view cut = detail::FirstCharacters(text, characters);
  Require(fuzz::IsValidUtf8(cut), "a cut never splits a character");
  Require(fuzz::CountCodePoints(cut) == std::min(characters, fuzz::CountCodePoints(text)),
          "a cut keeps exactly the first characters");
  return 0;
}
