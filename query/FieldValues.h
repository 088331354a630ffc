// One field of an answer record: the modifiers a field listing may give it
// (see query/RecordReader.h) and the reading of its value, by key or from
// what the walk over the line found.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvane/KorvaneTS3Errors.h"
#include "query/AnswerFields.h"
#include "query/Escaping.h"
#include "query/FieldWalk.h"
#include "errors/Messages.h"
#include "query/Utf8Decoding.h"

namespace korvane::detail {

struct OnlyWith {
  unsigned bits;
};
struct CommaIds {};
struct CutTo {
  size_t characters;
};
struct InsideOf {
  const char* key;
  char separator = ' ';  // between the inner fields, besides the blank
};

// ---- one value ---------------------------------------------------------------

template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;

template <class Modifier, class... Modifiers>
inline constexpr bool kHas = (std::is_same_v<Modifier, Modifiers> || ...);

// The first modifier of type Modifier (it must be there).
template <class Modifier, class First, class... Rest>
const Modifier& Find(const First& first, const Rest&... rest) {
  if constexpr (std::is_same_v<Modifier, First>) {
    return first;
  } else {
    return Find<Modifier>(rest...);
  }
}

// A piece of a comma list: a sign and decimal digits within 32 bits (no
// hexadecimal, no empty piece).
inline std::optional<int32_t> ConvertDecimalId(std::string_view piece) {
  std::string_view digits = piece.substr(!piece.empty() && (piece[0] == '-' || piece[0] == '+') ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return ConvertInt32(piece);
}

// The ids of the unescaped value text of key.
inline std::vector<int64_t> CommaIdsOf(std::string_view key, const std::string& text) {
  std::vector<int64_t> ids;
  if (text.empty()) return ids;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view piece = std::string_view(text).substr(start, comma - start);
    auto id = ConvertDecimalId(piece);
    if (!id) {
      throw TConversionError(FormatMessage(MessageId::BadPieceOfList, {std::string(piece), std::string(key), text}));
    }
    ids.push_back(*id);
    if (comma == std::string::npos) return ids;
    start = comma + 1;
  }
}

// The unescaped value an InsideOf field is read from, its inner fields
// separated by blanks.
inline std::string InnerFields(const InsideOf& inside, std::string outer) {
  std::replace(outer.begin(), outer.end(), inside.separator, ' ');
  return outer;
}

// The value of key in line, read as a T: the key looked up on its own.
template <class T, class... Modifiers>
T ReadValue(std::string_view key, std::string_view line, const Modifiers&... modifiers) {
  if constexpr (kHas<InsideOf, Modifiers...>) {
    const InsideOf& inside = Find<InsideOf>(modifiers...);
    return ReadValue<T>(key, InnerFields(inside, ReadStr(inside.key, line)));
  } else if constexpr (kHas<CommaIds, Modifiers...>) {
    static_assert(std::is_same_v<T, std::vector<int64_t>>, "CommaIds reads into std::vector<int64_t>");
    return CommaIdsOf(key, ReadStr(key, line));
  } else if constexpr (kHas<CutTo, Modifiers...>) {
    return std::string(FirstCharacters(ReadStr(key, line), Find<CutTo>(modifiers...).characters));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ReadStr(key, line);
  } else if constexpr (std::is_same_v<T, bool>) {
    return ReadInt(key, line) == 1;
  } else if constexpr (std::is_same_v<T, double>) {
    return ReadFloat(key, line);
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return static_cast<uint64_t>(ReadUInt(key, line));
  } else {
    static_assert(std::is_integral_v<T>, "no reader for this field type");
    return static_cast<T>(ReadInt(key, line));  // narrower types keep the low bits
  }
}

// The value of eight decimal digits, or nullopt when one of the bytes is
// not a digit (or a carry hides one: the caller's slower way then decides).
// Eight digits in a few steps of one word, on little-endian machines.
inline std::optional<uint64_t> EightDigits(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
  if (((word & kHighNibbles) | (((word + 0x0606060606060606ull) & kHighNibbles) >> 4)) != 0x3333333333333333ull) {
    return std::nullopt;
  }
  word -= 0x3030303030303030ull;
  word = word * 10 + (word >> 8);  // pairs of digits
  return (((word & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((word >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

// Plain decimal digits, too few to overflow 64 bits: what ConvertInt64
// gives for them, without a call. nullopt for any other text.
inline std::optional<int64_t> PlainDigits(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  uint64_t value = 0;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (text.size() >= 8) {
      const std::optional<uint64_t> first = EightDigits(text.data());
      if (!first) return std::nullopt;
      value = *first;
      i = 8;
    }
  }
  for (; i < text.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return static_cast<int64_t>(value);
}

// A plain text field: no modifier changes its value.
template <class T, class... Modifiers>
inline constexpr bool kIsPlainText =
    std::is_same_v<T, std::string> && !kHas<InsideOf, Modifiers...> && !kHas<CommaIds, Modifiers...> &&
    !kHas<CutTo, Modifiers...>;

// What IntFromValue gives for a found value; plain digits without a call.
inline int64_t IntOf(const FoundValue& found) {
  if (found.present) {
    if (const std::optional<int64_t> digits = PlainDigits(found.value)) return *digits;
  }
  return IntFromValue(found.Value(), found.runsToEnd);
}

// The same for a value the walk over the line found (query/FieldWalk.h):
// the same conversions, the same absent codes.
template <class T, class... Modifiers>
T ValueOf(std::string_view key, const FoundValue& found, const Modifiers&... modifiers) {
  if constexpr (kHas<InsideOf, Modifiers...>) {
    // found holds the outer key's value
    return ReadValue<T>(key, InnerFields(Find<InsideOf>(modifiers...), StrFromValue(found.Value())));
  } else if constexpr (kHas<CommaIds, Modifiers...>) {
    static_assert(std::is_same_v<T, std::vector<int64_t>>, "CommaIds reads into std::vector<int64_t>");
    return CommaIdsOf(key, StrFromValue(found.Value()));
  } else if constexpr (kHas<CutTo, Modifiers...>) {
    return std::string(FirstCharacters(StrFromValue(found.Value()), Find<CutTo>(modifiers...).characters));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!found.present) return {};
    return found.escaped ? UnescapeValue(found.value) : std::string(found.value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return IntOf(found) == 1;
  } else if constexpr (std::is_same_v<T, double>) {
    return FloatFromValue(found.Value(), found.lacksEquals);
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return static_cast<uint64_t>(UIntFromValue(found.Value()));
  } else {
    static_assert(std::is_integral_v<T>, "no reader for this field type");
    return static_cast<T>(IntOf(found));  // narrower types keep the low bits
  }
}

// Reads a found value into field, as field = ValueOf<T>(...) would; a plain
// text goes into the field's own storage, unescaped only when it holds a
// backslash.
template <class T, class... Modifiers>
void AssignFound(T& field, std::string_view key, const FoundValue& found, const Modifiers&... modifiers) {
  if constexpr (kIsPlainText<T, Modifiers...>) {
    if (!found.present) {
      field.clear();
    } else if (found.escaped) {
      AssignUnescaped(field, found.value);
    } else {
      field.assign(found.value);
    }
  } else {
    field = ValueOf<T>(key, found, modifiers...);
  }
}

// Appends the value of one entry to a list field.
template <class T, class... Modifiers>
void AppendFound(std::vector<T>& list, std::string_view key, const FoundValue& found, const Modifiers&... modifiers) {
  if constexpr (kIsPlainText<T, Modifiers...>) {
    if (!found.present) {
      list.emplace_back();
    } else if (found.escaped && found.value.size() <= kUnescapedInPlace) {
      // Made as it came and unescaped where it stands: built once, at once
      // in its place in the list.
      UnescapeInPlace(list.emplace_back(found.value));
    } else if (found.escaped) {
      AssignUnescaped(list.emplace_back(), found.value);
    } else {
      list.emplace_back(found.value);
    }
  } else {
    list.push_back(ValueOf<T>(key, found, modifiers...));
  }
}

template <class... Modifiers>
bool Enabled(unsigned enabledBits, const Modifiers&... modifiers) {
  if constexpr (kHas<OnlyWith, Modifiers...>) {
    return (Find<OnlyWith>(modifiers...).bits & enabledBits) != 0;
  } else {
    return true;
  }
}

// A list record's field with one element per entry (a comma list of ids is
// one element when its field is a vector of vectors).
template <class T>
inline constexpr bool kIsVectorOfVectors = false;
template <class T>
inline constexpr bool kIsVectorOfVectors<std::vector<std::vector<T>>> = true;

template <class T, class... Modifiers>
inline constexpr bool kIsEntryList = kIsVector<T> && (!kHas<CommaIds, Modifiers...> || kIsVectorOfVectors<T>);

}  // namespace korvane::detail
