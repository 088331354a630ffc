// The one generic way to read answer records.
//
// Each record lists its fields once, in the Fields header of its command
// group (query/commands/<Group>Fields.h):
//
//   template <class Visit> void DescribeFields(TBanListResponse& r, Visit&& field) {
//     field("banid", r.banid);
//     field("ip", r.ip);
//     ...
//   }
//
// ReadRecord fills a single-entry record from one answer line; ReadList fills
// a list record from the "|"-separated entries of a line. The field's type
// chooses its reader: text GetStr, signed integers GetInt (narrower types keep
// the low bits), uint64_t GetUInt, bool GetInt equal to 1, double GetFloat.
// In a list record every std::vector field holds one element per entry and is
// sized to the entry count; any other field is a head value, read from the
// first entry that carries its key.
//
// In a listing, FIELD(member, modifiers...) stands for the usual case where
// the key is the member's name: field("member", r.member, modifiers...).
//
// A field may carry modifiers after the member:
//   OnlyWith{bits}     read only when the caller enables one of these bits
//                      (otherwise the field keeps what the caller's record had)
//   CommaIds{}         "1,2,3" read into a std::vector<int64_t>; each piece
//                      a signed 32-bit decimal number, anything else throws
//                      TConversionError naming the piece
//   CutTo{n}           text cut after n characters
//   InsideOf{"key"}    read from inside the unescaped value of another key,
//                      whose fields are separated by blanks; InsideOf{"key",
//                      ':'} separates them by ":" as well
//
// Both readers work on a copy and assign it at the end, so a field that fails
// to convert leaves the caller's record as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvane/KorvaneTS3Errors.h"
#include "query/AnswerFields.h"
#include "query/Messages.h"
#include "query/Utf8Decoding.h"

#define FIELD(member, ...) field(#member, r.member __VA_OPT__(, ) __VA_ARGS__)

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

inline std::vector<int64_t> ReadCommaIds(std::string_view key, std::string_view line) {
  std::vector<int64_t> ids;
  std::string text = ReadStr(key, line);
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

// The value of key in line, read as a T.
template <class T, class... Modifiers>
T ReadValue(std::string_view key, std::string_view line, const Modifiers&... modifiers) {
  if constexpr (kHas<InsideOf, Modifiers...>) {
    const InsideOf& inside = Find<InsideOf>(modifiers...);
    std::string outer = ReadStr(inside.key, line);
    std::replace(outer.begin(), outer.end(), inside.separator, ' ');
    return ReadValue<T>(key, outer);
  } else if constexpr (kHas<CommaIds, Modifiers...>) {
    static_assert(std::is_same_v<T, std::vector<int64_t>>, "CommaIds reads into std::vector<int64_t>");
    return ReadCommaIds(key, line);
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

// ---- whole records -------------------------------------------------------------

template <class Record>
void ReadRecordInPlace(std::string_view line, Record& record, unsigned enabledBits) {
  DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
    if (!Enabled(enabledBits, modifiers...)) return;
    field = ReadValue<std::remove_reference_t<decltype(field)>>(key, line, modifiers...);
  });
}

// The entry a head value of a list answer is read from: the first that
// carries the key (a value ends at a blank, not at "|", so reading the whole
// line would run a last key of its entry into the next entry). When none
// does, the first entry, whose reading then gives the key's absent code.
inline std::string_view HeadEntry(std::string_view key, const std::vector<std::string_view>& entries) {
  for (std::string_view entry : entries) {
    if (FindValue(key, entry)) return entry;
  }
  return entries.empty() ? std::string_view() : entries.front();
}

template <class Record>
void ReadListInPlace(std::string_view line, Record& record, unsigned enabledBits) {
  const std::vector<std::string_view> entries = SplitEntries(line);
  // Head values and list sizes first, then each entry's elements.
  DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
    using Field = std::remove_reference_t<decltype(field)>;
    if (!Enabled(enabledBits, modifiers...)) return;
    if constexpr (kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
      field.assign(entries.size(), typename Field::value_type());
    } else {
      field = ReadValue<Field>(key, HeadEntry(key, entries), modifiers...);
    }
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
      using Field = std::remove_reference_t<decltype(field)>;
      if constexpr (kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
        if (!Enabled(enabledBits, modifiers...)) return;
        field[i] = ReadValue<typename Field::value_type>(key, entries[i], modifiers...);
      }
    });
  }
}

// Fills a single-entry record from one answer line.
template <class Record>
void ReadRecord(std::string_view line, Record& record, unsigned enabledBits = ~0u) {
  Record copy = record;
  ReadRecordInPlace(line, copy, enabledBits);
  record = std::move(copy);
}

// Fills a list record from the entries of one answer line.
template <class Record>
void ReadList(std::string_view line, Record& record, unsigned enabledBits = ~0u) {
  Record copy = record;
  ReadListInPlace(line, copy, enabledBits);
  record = std::move(copy);
}

}  // namespace korvane::detail
