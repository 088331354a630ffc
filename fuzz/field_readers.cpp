// The field readers on an arbitrary answer line and key. Input: the key, a
// LF, then the line (without a LF the whole input is the line, the key empty).
// The readers must agree with each other: each one is FindValue plus its own
// conversion; ReadFloat may refuse a value with TConversionError, nothing else.
#include <string>

#include "fuzz/FuzzChecks.h"
#include "korvane/KorvaneTS3Errors.h"
#include "query/AnswerFields.h"
#include "query/Escaping.h"

using namespace korvane;
using fuzz::Require;

namespace {

void CheckReaders(std::string_view key, std::string_view line) {
  const auto value = detail::FindValue(key, line);
  if (value) {
    Require(value->data() >= line.data() && value->data() + value->size() <= line.data() + line.size(),
            "a found value lies inside its line");
    Require(value->find(' ') == std::string_view::npos, "a value ends at the next blank");
    Require(detail::ReadStr(key, line) == detail::UnescapeValue(*value), "ReadStr is the unescaped value");
    Require(detail::ReadUInt(key, line) == detail::ParseDigitsOnly(*value, 0), "ReadUInt reads digits only");
    const int64_t number = detail::ReadInt(key, line);
    if (const auto converted = detail::ConvertInt64(*value)) {
      Require(number == *converted, "ReadInt is the converted value");
    } else {
      Require(number == 0 || number == -3, "ReadInt of a non-number is 0 or -3");
    }
  } else {
    Require(detail::ReadStr(key, line).empty(), "ReadStr of an absent key is empty");
    Require(detail::ReadInt(key, line) == -1, "ReadInt of an absent key is -1");
    Require(detail::ReadUInt(key, line) == 0, "ReadUInt of an absent key is 0");
  }
  try {
    const double number = detail::ReadFloat(key, line);
    if (!value) Require(number == -1.0 || number == -2.0 || key.empty(), "ReadFloat of an absent value is -1 or -2");
  } catch (const TConversionError&) {
    // A fraction part that is not a digit string: refused, as documented.
  }
}

void CheckEntries(std::string_view line) {
  const auto entries = detail::SplitEntries(line);
  std::string joined;
  for (size_t i = 0; i < entries.size(); ++i) {
    Require(entries[i].find('|') == std::string_view::npos, "an entry holds no bar");
    if (i > 0) joined += '|';
    joined += entries[i];
  }
  Require(joined == line || joined + "|" == line, "the entries joined by bars give the line back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t lf = input.find('\n');
  const std::string_view key = lf == std::string_view::npos ? std::string_view() : input.substr(0, lf);
  const std::string_view line = lf == std::string_view::npos ? input : input.substr(lf + 1);
  CheckReaders(key, line);
  CheckEntries(line);
  return 0;
}
