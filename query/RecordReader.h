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
// Both readers walk each line (each entry) once: every field is split at its
// first "=" and its key looked up among the record's keys, so the cost does
// not grow with the number of keys. A list whose entries give a record's
// keys in the order of its listing, as servers send them, has each value
// appended as the walk takes it. They give what reading each key on its
// own gives (query/KeyByKeyReader.h), absent codes included. Both work on a
// copy and assign it at the end, so a field that fails to convert leaves
// the caller's record as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "query/ByteSearch.h"
#include "query/FieldValues.h"
#include "query/FieldWalk.h"
#include "query/KeyByKeyReader.h"

#define FIELD(member, ...) field(#member, r.member __VA_OPT__(, ) __VA_ARGS__)

namespace korvane::detail {

template <class T>
inline constexpr bool kHoldsDouble = std::is_same_v<T, double> || std::is_same_v<T, std::vector<double>>;

// A list of texts or whole numbers, read as they are: reading one of its
// values never fails (only decimals and comma lists can).
template <class Field, class... Modifiers>
inline constexpr bool kConvertsWithoutFail =
    (std::is_same_v<typename Field::value_type, std::string> || std::is_integral_v<typename Field::value_type>) &&
    !kHas<CommaIds, Modifiers...> && !kHas<InsideOf, Modifiers...>;

// The keys a record's fields are read from, in the order of its listing:
// an InsideOf field's is the key its value is inside of.
template <class Record>
const FieldKeys& KeysOf() {
  static const FieldKeys keys = [] {
    FieldKeys listed;
    Record sample{};
    DescribeFields(sample, [&](const char* key, auto& field, const auto&... modifiers) {
      using Field = std::remove_reference_t<decltype(field)>;
      if constexpr (kHas<InsideOf, std::remove_cvref_t<decltype(modifiers)>...>) {
        listed.Add(Find<InsideOf>(modifiers...).key, false);
      } else {
        listed.Add(key, kHoldsDouble<Field>);
      }
    });
    return listed;
  }();
  return keys;
}

// Where the keys of this record came in the last answer read on this thread.
template <class Record>
KeyPlaces& PlacesOf() {
  static thread_local KeyPlaces places;
  return places;
}

template <class Record>
void ReadRecordInPlace(std::string_view line, Record& record, unsigned enabledBits) {
  const FieldKeys& keys = KeysOf<Record>();
  if (!keys.Walkable()) return ReadRecordKeyByKeyInPlace(line, record, enabledBits);
  FieldWalker walker(keys, PlacesOf<Record>());
  const std::vector<FoundValue>& found = walker.Walk(line);
  size_t n = 0;
  DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
    const FoundValue& value = found[keys.SlotOf(n++)];
    if (!Enabled(enabledBits, modifiers...)) return;
    AssignFound(field, key, value, modifiers...);
  });
}

// A long answer's record no longer fits the cache, and its lists all grow
// at once, one stream of writes each: there each list asks for the memory
// it will write next, kListWriteAhead bytes beyond its end, so that the
// lines are there when the values come. In a record that fits the cache
// the hint only costs, so answers below kWriteAheadFrom bytes go without it.
inline constexpr uintptr_t kListWriteAhead = 512;
inline constexpr size_t kWriteAheadFrom = size_t{8} << 20;

template <class T, bool kWriteAhead>
void AppendToList(void* list, const FoundValue& value) {
  auto& elements = *static_cast<std::vector<T>*>(list);
  AppendFound(elements, {}, value);
  if constexpr (kWriteAhead && !std::is_same_v<T, bool>) {  // a vector<bool> keeps bits, not elements
    // Only a hint: an address past the list's room is never written.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(elements.data() + elements.size()) +
                                                     kListWriteAhead),
                       1);
  }
}

template <class T>
void TakeBackFromList(void* list) {
  static_cast<std::vector<T>*>(list)->pop_back();
}

// How a list record's entries are read in the order of its listing
// (FieldWalker::AppendInListingOrder): its fields in that order, when every
// one is a list of texts or whole numbers read as they are; nullopt for any
// other record.
template <class Record, bool kWriteAhead>
const std::optional<std::vector<ListingOrderField>>& ListingOrderTable() {
  static const std::optional<std::vector<ListingOrderField>> fields = [] {
    Record sample{};
    std::vector<ListingOrderField> listed;
    bool plain = true;
    DescribeFields(sample, [&](const char*, auto& field, const auto&... modifiers) {
      using Field = std::remove_reference_t<decltype(field)>;
      if constexpr (kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
        using Element = typename Field::value_type;
        // Read as it is: no modifier but OnlyWith.
        if constexpr (kConvertsWithoutFail<Field, std::remove_cvref_t<decltype(modifiers)>...> &&
                      (std::is_same_v<std::remove_cvref_t<decltype(modifiers)>, OnlyWith> && ...)) {
          unsigned onlyWith = ~0u;
          if constexpr (kHas<OnlyWith, std::remove_cvref_t<decltype(modifiers)>...>) {
            onlyWith = Find<OnlyWith>(modifiers...).bits;
          }
          listed.push_back({reinterpret_cast<char*>(&field) - reinterpret_cast<char*>(&sample),
                            &AppendToList<Element, kWriteAhead>, &TakeBackFromList<Element>, onlyWith});
          return;
        }
      }
      plain = false;
    });
    return plain ? std::optional(std::move(listed)) : std::nullopt;
  }();
  return fields;
}

// The same for an answer of `answerBytes`; nullptr for a record read otherwise.
template <class Record>
const std::vector<ListingOrderField>* ListingOrderFieldsOf(size_t answerBytes) {
  const auto& fields = answerBytes >= kWriteAheadFrom ? ListingOrderTable<Record, true>()
                                                      : ListingOrderTable<Record, false>();
  return fields ? &*fields : nullptr;
}

template <class Record>
void ReadListInPlace(std::string_view line, Record& record, unsigned enabledBits) {
  const FieldKeys& keys = KeysOf<Record>();
  if (!keys.Walkable()) return ReadListKeyByKeyInPlace(line, record, enabledBits);
  // Each list is filled entry by entry, in order: one element per entry.
  auto clearLists = [&](size_t expectedEntries) {
    DescribeFields(record, [&](const char*, auto& field, const auto&... modifiers) {
      using Field = std::remove_reference_t<decltype(field)>;
      if constexpr (kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
        if (Enabled(enabledBits, modifiers...)) {
          field.clear();
          field.reserve(expectedEntries);
        }
      }
    });
  };
  // A head value comes from the first entry that carries its key, or else
  // from the first entry (which then gives its absent code).
  std::vector<FoundValue> heads(keys.Fields());
  std::vector<bool> headFound(keys.Fields());
  std::exception_ptr listFailure;
  FieldWalker walker(keys, PlacesOf<Record>());
  // A record whose every field is a list of texts or whole numbers, all of
  // them read: where the entries give its keys in the order of its listing,
  // each value is appended as the walk takes it.
  const std::vector<ListingOrderField>* const inOrderFields = ListingOrderFieldsOf<Record>(line.size());
  bool plainLists = inOrderFields != nullptr;
  if (plainLists) {
    for (const ListingOrderField& f : *inOrderFields) plainLists = plainLists && (f.onlyWith & enabledBits) != 0;
  }
  bool inListingOrder = plainLists && walker.ExpectsListingOrder();
  // The entries as SplitEntries gives them, walked one after another: a
  // long answer then passes through the cache once.
  size_t i = 0;
  for (size_t start = 0; start < line.size(); ++i) {
    if (i == 0) {
      // Room for as many entries as the first one's size suggests, and some;
      // a first entry too short to go by has them counted.
      const size_t entrySize = FindByte(line, 0, '|');
      clearLists(entrySize >= 16 ? line.size() / (entrySize + 1) * 9 / 8 + 1 : SplitEntries(line).size());
    }
    if (inListingOrder) {
      const size_t stop = walker.AppendInListingOrder(line, start, *inOrderFields, reinterpret_cast<char*>(&record));
      if (stop != std::string_view::npos) {
        start = stop + 1;
        continue;
      }
      inListingOrder = false;  // the rest as each entry comes
    }
    const size_t stop = walker.WalkEntry(line, start);
    start = stop + 1;
    const std::vector<FoundValue>& found = walker.Found();
    size_t n = 0;
    DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
      using Field = std::remove_reference_t<decltype(field)>;
      const size_t f = n++;
      const FoundValue& value = found[keys.SlotOf(f)];
      if (!Enabled(enabledBits, modifiers...)) return;
      if constexpr (kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
        // A failure to convert waits for the head values, so that what fails
        // first key by key fails first here too. Texts and whole numbers
        // never fail: they need no guard.
        if constexpr (!kConvertsWithoutFail<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
          if (listFailure) return;  // the reading fails: the lists are not kept
          try {
            AppendFound(field, key, value, modifiers...);
          } catch (...) {
            listFailure = std::current_exception();
          }
        } else {
          AppendFound(field, key, value, modifiers...);
        }
      } else if (!headFound[f] && (i == 0 || value.present)) {
        heads[f] = value;
        headFound[f] = value.present;
      }
    });
    // A first entry in listing order: the others are likely to be too.
    if (i == 0 && plainLists) inListingOrder = walker.ExpectsListingOrder();
  }
  if (i == 0) clearLists(0);
  // Head values first, then a list value that failed: what fails first key
  // by key fails first here too.
  size_t n = 0;
  DescribeFields(record, [&](const char* key, auto& field, const auto&... modifiers) {
    using Field = std::remove_reference_t<decltype(field)>;
    const size_t f = n++;
    if constexpr (!kIsEntryList<Field, std::remove_cvref_t<decltype(modifiers)>...>) {
      if (!Enabled(enabledBits, modifiers...)) return;
      if constexpr (kHas<InsideOf, std::remove_cvref_t<decltype(modifiers)>...>) {
        // Its entry is the first that carries the inner key: found key by key.
        field = ReadValue<Field>(key, HeadEntry(key, SplitEntries(line)), modifiers...);
      } else {
        field = ValueOf<Field>(key, heads[f], modifiers...);
      }
    }
  });
  if (listFailure) std::rethrow_exception(listFailure);
}

// Fills a single-entry record from one answer line.
template <class Record>
void ReadRecord(std::string_view line, Record& record, unsigned enabledBits = ~0u) {
  ReadIntoCopy(record, [&](Record& copy) { ReadRecordInPlace(line, copy, enabledBits); });
}

// Fills a list record from the entries of one answer line.
template <class Record>
void ReadList(std::string_view line, Record& record, unsigned enabledBits = ~0u) {
  ReadIntoCopy(record, [&](Record& copy) { ReadListInPlace(line, copy, enabledBits); });
}

}  // namespace korvane::detail
