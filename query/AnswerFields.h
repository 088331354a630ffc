// Reading values out of answer lines.
//
// An answer line holds blank-separated fields "key=value"; a list answer
// holds its entries in one line, separated by "|". These are the one place
// where a key is looked up and a value converted; the client's GetStr,
// GetInt, GetUInt and GetFloat and the record reader all use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::detail {

// The raw (still escaped) value of the first field "key=..." in line, up to
// the next blank; nullopt when the key is absent. A key only matches at the
// start of the line or after a blank, so "id" never matches "clid=".
std::optional<std::string_view> FindValue(std::string_view key, std::string_view line);

// Absent key: empty text. The value comes unescaped.
std::string ReadStr(std::string_view key, std::string_view line);
// Absent key: -1. A value that is not a number: 0 when more fields follow it
// in the line, -3 when it runs to the end of the line.
int64_t ReadInt(std::string_view key, std::string_view line);
// Digits only; absent key or any other character: 0.
int64_t ReadUInt(std::string_view key, std::string_view line);
// Absent key: -1.0; key not followed by "=" at its first match: -2.0.
// Throws TConversionError on a fraction part that is not a digit string.
double ReadFloat(std::string_view key, std::string_view line);

// The conversions the readers above apply to the raw value they found
// (nullopt: the key is absent), for a reader that finds values on its own.
std::string StrFromValue(std::optional<std::string_view> value);
// runsToLineEnd: the value ends where the line ends.
int64_t IntFromValue(std::optional<std::string_view> value, bool runsToLineEnd);
int64_t UIntFromValue(std::optional<std::string_view> value);
// lacksEquals: the first field beginning with the key is not "key=...".
double FloatFromValue(std::optional<std::string_view> value, bool lacksEquals);

// Signed decimal, or hexadecimal after "$" or "0x"; nullopt when the text
// does not convert or lies outside the range of the result type.
std::optional<int64_t> ConvertInt64(std::string_view text);
std::optional<int32_t> ConvertInt32(std::string_view text);
int64_t ParseDigitsOnly(std::string_view text, int64_t fallback);
double ParseDecimal(std::string_view text);

// The entries of a list answer line: split at "|"; an empty line has none,
// and a "|" at the very end adds no empty entry.
std::vector<std::string_view> SplitEntries(std::string_view line);

}  // namespace korvane::detail
