// Finding every field of a record in one walk over an answer line.
//
// A line holds blank-separated fields "key=value". The walk takes each field
// once, splits it at its first "=" and looks its key up among the record's
// keys, so reading a record costs one pass over its bytes whatever the
// number of keys. It finds exactly what FindValue and ReadFloat find key by
// key: the first "key=" field of each key, its value up to the next blank,
// and for keys read as decimals whether a field merely beginning with the
// key comes first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::detail {

// What the walk found for one key.
struct FoundValue {
  std::string_view value;   // still escaped
  bool present = false;     // a "key=" field is there
  bool runsToEnd = false;   // its value ends where the line ends
  bool lacksEquals = false; // decimal keys: the first field beginning with the key is not "key=..."
  bool escaped = false;     // the value holds a backslash: it must be unescaped

  std::optional<std::string_view> Value() const {
    return present ? std::optional<std::string_view>(value) : std::nullopt;
  }
  // Notes a "key=" field's value; what the prefix rule decided stays.
  void Set(std::string_view found, bool endsText, bool holdsBackslash) {
    value = found;
    present = true;
    runsToEnd = endsText;
    escaped = holdsBackslash;
  }
};

// A key and "=" as they begin a field: its first eight bytes (or fewer) as
// one word, to be compared in one step.
struct FieldStart {
  std::string text;   // key "="
  uint64_t word = 0;  // its first bytes
  uint64_t mask = 0;  // the bytes of word that count
};

// The keys of one record, in the order of its field listing.
class FieldKeys {
 public:
  // The key the next field is read from; withPrefixRule for a field read as
  // ReadFloat reads it.
  void Add(std::string_view key, bool withPrefixRule);
  // Whether every key can be walked for: not empty, no blank and no "=".
  // A record with another key is read key by key.
  bool Walkable() const { return walkable_; }
  // Whether no key holds a "|": the entries of a list can then be walked
  // in one scan of the whole line, as no key can reach over an entry's end.
  bool FreeOfBars() const { return freeOfBars_; }
  // The walk's result index of the n-th field added.
  size_t SlotOf(size_t field) const { return slotOfField_[field]; }
  size_t Slots() const { return keys_.size(); }
  size_t Fields() const { return slotOfField_.size(); }

 private:
  friend class FieldWalker;
  static uint64_t Hash(std::string_view key);
  // The slot of key, or -1.
  int32_t Lookup(std::string_view key) const;
  void Insert(size_t slot);
  // Notes that the prefix rule's key of slot `rule` begins the key of `slot`.
  void NotePrefix(size_t rule, size_t slot);

  std::vector<std::string> keys_;    // one per slot, each key once
  std::vector<FieldStart> starts_;   // per slot
  std::vector<bool> prefixRule_;     // per slot
  std::vector<size_t> prefixSlots_;  // slots with the prefix rule
  // Per slot: the slots with the prefix rule whose key begins this slot's key
  // (its own among them), so that a "key=" field found by lookup settles
  // them without comparing it against every such key.
  std::vector<std::vector<size_t>> rulesBeginningSlot_;
  std::vector<size_t> slotOfField_;
  std::vector<int32_t> table_;       // open addressing: slot + 1, 0 when free
  bool walkable_ = true;
  bool freeOfBars_ = true;
};

// Which key came at which place of a line: answers of one kind, and the
// entries of a list, give their keys in the same order, so the key at a
// place is most often the one it was last time. Kept per record and thread.
struct KeyPlaces {
  std::vector<int32_t> slotAt;  // the slot the field at each place had last time, or -1
  // How many fields the last line had when each was either a "key=" field
  // of a different one of the record's keys or none of its keys (-1 in
  // slotAt), so that slotAt's first ones name them all; 0 otherwise. A line
  // with these keys in this order is walked without lookups of the
  // record's keys and without clearing anything.
  size_t plainFields = 0;
};

// The separators of a list line (blanks and bars) and its backslashes, a
// bit each, taken 64 bytes at a time: the fields of its entries are then
// found by taking the next bit, without a search of its own for each.
class SeparatorScan {
 public:
  explicit SeparatorScan(std::string_view line) : line_(line) { Load(0); }
  // The place of the first blank or bar from `from` on, or the line's size
  // when there is none; escaped is set when a backslash comes before it.
  // Called for every field: inline, a block's bits loaded only when `from`
  // lies beyond them.
  size_t Next(size_t from, bool& escaped) {
    if (from - block_ >= 64) Load(from - from % 64);
    for (;;) {
      // The bits from `from` on.
      const uint64_t fromHere = ~uint64_t{0} << (from - block_);
      const uint64_t separators = separators_ & fromHere;
      if (separators != 0) {
        const int place = std::countr_zero(separators);
        if ((backslashes_ & fromHere & ((uint64_t{1} << place) - 1)) != 0) escaped = true;
        return block_ + static_cast<size_t>(place);
      }
      if ((backslashes_ & fromHere) != 0) escaped = true;
      from = block_ + 64;
      Load(from);
    }
  }

 private:
  void Load(size_t block);

  std::string_view line_;
  size_t block_ = 0;  // the line's place where the block's bits begin
  uint64_t separators_ = 0;
  uint64_t backslashes_ = 0;
};

// A list of a record whose entries are read in the order of its listing
// (FieldWalker::AppendInListingOrder): where it lies in the record and how a
// value goes in and comes out.
struct ListingOrderField {
  std::ptrdiff_t offset;  // of the list from the record's start
  void (*append)(void* list, const FoundValue& value);
  void (*takeBack)(void* list);
  unsigned onlyWith;  // the OnlyWith bits it is read with; all bits when always
};

// Walks lines for the keys of one record; one walker per reading.
class FieldWalker {
 public:
  // places: what the last walks for these keys found, updated as this one goes.
  FieldWalker(const FieldKeys& keys, KeyPlaces& places);
  // Walks the line and returns what was found, by slot.
  const std::vector<FoundValue>& Walk(std::string_view line);
  // Walks the entry of the list line that begins at `start` (up to the next
  // "|" or the line's end) and returns where it ends; Found() tells what was
  // found. The entries are walked one after another, in order.
  size_t WalkEntry(std::string_view line, size_t start);
  const std::vector<FoundValue>& Found() const { return found_; }

  // The entries of a list whose fields come as the record lists them, each
  // once, as a "key=" field, and no other, as servers send them: each value
  // is appended to its list as the walk takes it, without noting first what
  // was found where.
  // Whether the last line walked was such a line, so that this line's
  // entries are likely to be: the record's keys each once (no two fields
  // on one key), the prefix rule for none, and the last line's fields
  // those keys in that order.
  bool ExpectsListingOrder() const;
  // Appends the values of the entry of the list line that begins at
  // `start` to the lists of `record`, the n-th field's value by fields[n]
  // (one for each of the record's fields), and returns where the entry
  // ends. When the entry's fields are not the record's in that order: npos,
  // with what was appended of it taken back; the entry is then walked with
  // WalkEntry.
  size_t AppendInListingOrder(std::string_view line, size_t start, const std::vector<ListingOrderField>& fields,
                              char* record);

 private:
  int32_t Lookup(std::string_view key, size_t place);
  // Whether the last line's plain fields (KeyPlaces) may be expected.
  bool ExpectsLastLine() const { return places_.plainFields > 0 && keys_.prefixSlots_.empty(); }
  // The walk of a text with the last line's plain fields, from `at` on:
  // valueEnd(valueStart, escaped) gives the end of a value and whether it
  // ends the text. Where the text ends, or npos as soon as it differs.
  template <class ValueEnd>
  size_t WalkLikeLastLine(const char* begin, size_t at, size_t size, ValueEnd&& valueEnd);
  // The walk that takes each field as it comes.
  const std::vector<FoundValue>& WalkEveryField(std::string_view line);
  // Settles the prefix rules for the field at hand: SettlePrefixesOf for a
  // "key=" field whose key is one of the record's, CheckPrefixes otherwise.
  void SettlePrefixesOf(size_t slot);
  void CheckPrefixes(std::string_view field, std::string_view key, bool hasEquals);
  // Clears what the last walk left in the slots this one did not find.
  void ClearNotFound();
  // The separators of the list line whose entries are walked.
  SeparatorScan& EntryScan(std::string_view line) {
    if (!entryScan_) entryScan_.emplace(line);
    return *entryScan_;
  }

  const FieldKeys& keys_;
  std::vector<FoundValue> found_;
  // Which slots this walk has found, a bit each: only the others are
  // cleared at its end, not every slot at its start.
  std::vector<uint64_t> foundNow_;
  std::vector<bool> prefixSeen_;
  size_t prefixOpen_ = 0;
  KeyPlaces& places_;
  std::optional<SeparatorScan> entryScan_;  // set at the first entry of a list
};

}  // namespace korvane::detail
