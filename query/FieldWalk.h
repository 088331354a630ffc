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

  std::optional<std::string_view> Value() const {
    return present ? std::optional<std::string_view>(value) : std::nullopt;
  }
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

  std::vector<std::string> keys_;    // one per slot, each key once
  std::vector<bool> prefixRule_;     // per slot
  std::vector<size_t> prefixSlots_;  // slots with the prefix rule
  std::vector<size_t> slotOfField_;
  std::vector<int32_t> table_;       // open addressing: slot + 1, 0 when free
  bool walkable_ = true;
};

// Walks lines for the keys of one record; one walker per reading (it
// remembers which key came at which place, to spare most lookups).
class FieldWalker {
 public:
  explicit FieldWalker(const FieldKeys& keys);
  // Walks the line and returns what was found, by slot.
  const std::vector<FoundValue>& Walk(std::string_view line);

 private:
  int32_t Lookup(std::string_view key, size_t place);
  void CheckPrefixes(std::string_view field, std::string_view key, bool hasEquals);

  const FieldKeys& keys_;
  std::vector<FoundValue> found_;
  std::vector<bool> prefixSeen_;
  size_t prefixOpen_ = 0;
  std::vector<int32_t> slotAtPlace_;  // the slot the field at each place had last time
};

}  // namespace korvane::detail
