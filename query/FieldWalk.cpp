#include "query/FieldWalk.h"

#include <algorithm>
#include <cstring>

namespace korvane::detail {

namespace {

// Places remembered per line: more fields than this are looked up each time.
constexpr size_t kRememberedPlaces = 512;

// Equal keys, compared inline eight bytes at a time: keys are short, and a
// call of memcmp would cost more than the comparison.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

uint64_t FieldKeys::Hash(std::string_view key) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

void FieldKeys::Add(std::string_view key, bool withPrefixRule) {
  if (key.empty() || key.find_first_of(" =") != std::string_view::npos) walkable_ = false;
  int32_t slot = Lookup(key);
  if (slot < 0) {
    slot = static_cast<int32_t>(keys_.size());
    keys_.emplace_back(key);
    prefixRule_.push_back(false);
    // At most half full, so that a lookup of a key that is not there ends soon.
    if (table_.size() < 2 * keys_.size()) {
      table_.assign(std::max<size_t>(16, table_.size() * 2), 0);
      for (size_t s = 0; s < keys_.size(); ++s) Insert(s);
    } else {
      Insert(static_cast<size_t>(slot));
    }
  }
  if (withPrefixRule && !prefixRule_[static_cast<size_t>(slot)]) {
    prefixRule_[static_cast<size_t>(slot)] = true;
    prefixSlots_.push_back(static_cast<size_t>(slot));
  }
  slotOfField_.push_back(static_cast<size_t>(slot));
}

void FieldKeys::Insert(size_t slot) {
  const size_t mask = table_.size() - 1;
  size_t at = Hash(keys_[slot]) & mask;
  while (table_[at] != 0) at = (at + 1) & mask;
  table_[at] = static_cast<int32_t>(slot + 1);
}

int32_t FieldKeys::Lookup(std::string_view key) const {
  if (table_.empty()) return -1;
  const size_t mask = table_.size() - 1;
  for (size_t at = Hash(key) & mask; table_[at] != 0; at = (at + 1) & mask) {
    const int32_t slot = table_[at] - 1;
    if (SameKey(keys_[static_cast<size_t>(slot)], key)) return slot;
  }
  return -1;
}

FieldWalker::FieldWalker(const FieldKeys& keys)
    : keys_(keys), found_(keys.Slots()), prefixSeen_(keys.Slots()) {}

int32_t FieldWalker::Lookup(std::string_view key, size_t place) {
  // Entries of a list, and answers of one kind, have their keys in the same
  // order: the key that came at this place last time is likely again.
  if (place < slotAtPlace_.size()) {
    const int32_t slot = slotAtPlace_[place];
    if (slot >= 0 && SameKey(keys_.keys_[static_cast<size_t>(slot)], key)) return slot;
  }
  const int32_t slot = keys_.Lookup(key);
  if (place < kRememberedPlaces) {
    if (place >= slotAtPlace_.size()) slotAtPlace_.resize(place + 1, -1);
    slotAtPlace_[place] = slot;
  }
  return slot;
}

void FieldWalker::CheckPrefixes(std::string_view field, std::string_view key, bool hasEquals) {
  for (size_t slot : keys_.prefixSlots_) {
    if (prefixSeen_[slot]) continue;
    const std::string& wanted = keys_.keys_[slot];
    if (field.substr(0, wanted.size()) != wanted) continue;
    prefixSeen_[slot] = true;
    --prefixOpen_;
    found_[slot].lacksEquals = !(hasEquals && key == wanted);
  }
}

const std::vector<FoundValue>& FieldWalker::Walk(std::string_view line) {
  std::fill(found_.begin(), found_.end(), FoundValue{});
  if (!keys_.prefixSlots_.empty()) {
    std::fill(prefixSeen_.begin(), prefixSeen_.end(), false);
    prefixOpen_ = keys_.prefixSlots_.size();
  }
  if (line.empty()) return found_;
  const char* at = line.data();
  const char* const end = at + line.size();
  size_t place = 0;
  for (;;) {
    // The key is short: taken byte by byte up to "=" or the field's end;
    // the value may be long: its end is searched for.
    const char* keyEnd = at;
    while (keyEnd != end && *keyEnd != '=' && *keyEnd != ' ') ++keyEnd;
    const bool hasEquals = keyEnd != end && *keyEnd == '=';
    const char* fieldEnd = keyEnd;
    if (hasEquals) {
      fieldEnd = static_cast<const char*>(std::memchr(keyEnd, ' ', static_cast<size_t>(end - keyEnd)));
      if (fieldEnd == nullptr) fieldEnd = end;
    }
    if (fieldEnd != at) {
      const std::string_view key(at, static_cast<size_t>(keyEnd - at));
      if (hasEquals) {
        const int32_t slot = Lookup(key, place);
        if (slot >= 0 && !found_[static_cast<size_t>(slot)].present) {
          FoundValue& found = found_[static_cast<size_t>(slot)];
          found.present = true;
          found.value = std::string_view(keyEnd + 1, static_cast<size_t>(fieldEnd - keyEnd - 1));
          found.runsToEnd = fieldEnd == end;
        }
      }
      if (prefixOpen_ > 0) CheckPrefixes(std::string_view(at, static_cast<size_t>(fieldEnd - at)), key, hasEquals);
      ++place;
    }
    if (fieldEnd == end) break;
    at = fieldEnd + 1;
  }
  return found_;
}

}  // namespace korvane::detail
