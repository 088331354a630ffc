#include "query/FieldWalk.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "query/ByteSearch.h"

namespace korvane::detail {

namespace {

// Places remembered per line: more fields than this are looked up each time.
constexpr size_t kRememberedPlaces = 512;

// Equal bytes, compared inline eight at a time (the last eight overlapping
// the ones before): keys are short, and a call of memcmp would cost more
// than the comparison.
bool SameBytes(const char* a, const char* b, size_t size) {
  const auto word = [](const char* at) {
    uint64_t x;
    std::memcpy(&x, at, 8);
    return x;
  };
  if (size < 8) {
    for (size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  for (size_t i = 0; i + 8 < size; i += 8) {
    if (word(a + i) != word(b + i)) return false;
  }
  return word(a + size - 8) == word(b + size - 8);
}

bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The bytes of word equal to c, marked by their high bit. Marks above the
// first true one may be false (a borrow runs on), so only the lowest mark
// and the question whether any mark lies below a place are exact.
uint64_t BytesEqual(uint64_t word, char c) {
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return (x - kOnes) & ~x & kHighBits;
}

// The first blank from `from` on, or end; escaped tells whether a
// backslash comes before it. Values are short but many: sixteen bytes (SSE2)
// or eight are looked at in one step, without a call.
[[gnu::always_inline]] inline const char* FindValueEnd(const char* from, const char* end, bool& escaped) {
  const char* at = from;
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto blanks = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)));
    const auto backslashes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash)));
    if (blanks != 0) {
      const int place = std::countr_zero(blanks);
      if ((backslashes & ((1u << place) - 1)) != 0) escaped = true;
      return at + place;
    }
    if (backslashes != 0) escaped = true;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - at >= 8; at += 8) {
      uint64_t word;
      std::memcpy(&word, at, 8);
      const uint64_t blanks = BytesEqual(word, ' ');
      const uint64_t backslashes = BytesEqual(word, '\\');
      if (blanks != 0) {
        const uint64_t beforeBlank = (blanks & (0 - blanks)) - 1;  // the bits below the first blank's mark
        if ((backslashes & beforeBlank) != 0) escaped = true;
        return at + std::countr_zero(blanks) / 8;
      }
      if (backslashes != 0) escaped = true;
    }
  }
  for (; at != end && *at != ' '; ++at) {
    if (*at == '\\') escaped = true;
  }
  return at;
}

// Whether the text from `at` to `end` begins with start's key and "=".
[[gnu::always_inline]] inline bool BeginsWith(const FieldStart& start, const char* at, const char* end) {
  const size_t size = start.text.size();
  const size_t available = static_cast<size_t>(end - at);
  if (available < size) return false;
  if (available < 8) return SameBytes(at, start.text.data(), size);
  uint64_t word;
  std::memcpy(&word, at, 8);
  if (((word ^ start.word) & start.mask) != 0) return false;
  if (size <= 8) return true;
  // Most keys end within sixteen bytes: their last eight (which overlap the
  // first word) are compared in one step, without a call.
  if (size <= 16) {
    uint64_t last;
    uint64_t wanted;
    std::memcpy(&last, at + size - 8, 8);
    std::memcpy(&wanted, start.text.data() + size - 8, 8);
    return last == wanted;
  }
  return SameBytes(at + 8, start.text.data() + 8, size - 8);
}

}  // namespace

uint64_t FieldKeys::Hash(std::string_view key) {
  // Length, first and last eight bytes: keys of one record differ there,
  // and a lookup costs no loop over the key.
  uint64_t first = 0;
  uint64_t last = 0;
  if (key.size() >= 8) {
    std::memcpy(&first, key.data(), 8);
    std::memcpy(&last, key.data() + key.size() - 8, 8);
  } else {
    std::memcpy(&first, key.data(), key.size());
  }
  uint64_t hash = first ^ (last * 0x9E3779B97F4A7C15ull) ^ key.size();
  // Every bit of the words into the low bits that choose the place.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

void FieldKeys::Add(std::string_view key, bool withPrefixRule) {
  if (key.empty() || key.find_first_of(" =") != std::string_view::npos) walkable_ = false;
  if (key.find('|') != std::string_view::npos) freeOfBars_ = false;
  int32_t slot = Lookup(key);
  if (slot < 0) {
    slot = static_cast<int32_t>(keys_.size());
    keys_.emplace_back(key);
    FieldStart& start = starts_.emplace_back();
    start.text = std::string(key) + "=";
    unsigned char bytes[8] = {};
    unsigned char mask[8] = {};
    for (size_t i = 0; i < 8 && i < start.text.size(); ++i) {
      bytes[i] = static_cast<unsigned char>(start.text[i]);
      mask[i] = 0xFF;
    }
    std::memcpy(&start.word, bytes, 8);
    std::memcpy(&start.mask, mask, 8);
    prefixRule_.push_back(false);
    rulesBeginningSlot_.emplace_back();
    for (size_t rule : prefixSlots_) NotePrefix(rule, static_cast<size_t>(slot));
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
    for (size_t other = 0; other < keys_.size(); ++other) NotePrefix(static_cast<size_t>(slot), other);
  }
  slotOfField_.push_back(static_cast<size_t>(slot));
}

void FieldKeys::NotePrefix(size_t rule, size_t slot) {
  if (keys_[slot].starts_with(keys_[rule])) rulesBeginningSlot_[slot].push_back(rule);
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

FieldWalker::FieldWalker(const FieldKeys& keys, KeyPlaces& places)
    : keys_(keys),
      found_(keys.Slots()),
      foundNow_((keys.Slots() + 63) / 64),
      prefixSeen_(keys.Slots()),
      places_(places) {}

int32_t FieldWalker::Lookup(std::string_view key, size_t place) {
  // Entries of a list, and answers of one kind, have their keys in the same
  // order: the key that came at this place last time is likely again.
  std::vector<int32_t>& slotAt = places_.slotAt;
  if (place < slotAt.size()) {
    const int32_t slot = slotAt[place];
    if (slot >= 0 && SameKey(keys_.keys_[static_cast<size_t>(slot)], key)) return slot;
  }
  const int32_t slot = keys_.Lookup(key);
  if (place < kRememberedPlaces) {
    if (place >= slotAt.size()) slotAt.resize(place + 1, -1);
    slotAt[place] = slot;
  }
  return slot;
}

void SeparatorScan::Load(size_t block) {
  block_ = block;
  const size_t size = line_.size();
  const auto mark = [&](const char* at) {
    uint64_t separators = 0;
    uint64_t backslashes = 0;
#if defined(__SSE2__)
    for (unsigned i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
      const __m128i separator = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('|')));
      separators |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(separator))} << (16 * i);
      backslashes |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))))}
                     << (16 * i);
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
      separators |= uint64_t{at[i] == ' ' || at[i] == '|'} << i;
      backslashes |= uint64_t{at[i] == '\\'} << i;
    }
#endif
    separators_ = separators;
    backslashes_ = backslashes;
  };
  if (block + 64 <= size) return mark(line_.data() + block);
  // The last block: the line's last 64 bytes moved down to the block's
  // place (or, in a shorter line, the line in a buffer), and the line's end
  // marked as a separator, so that every search ends in the line.
  const size_t rest = size - block;
  if (rest == 0) {
    separators_ = 0;
    backslashes_ = 0;
  } else if (size >= 64) {
    mark(line_.data() + size - 64);
    separators_ >>= 64 - rest;
    backslashes_ >>= 64 - rest;
  } else {
    char bytes[64] = {};
    std::memcpy(bytes, line_.data(), size);
    mark(bytes);
  }
  separators_ |= uint64_t{1} << rest;
}

template <class ValueEnd>
size_t FieldWalker::WalkLikeLastLine(const char* begin, size_t at, size_t size, ValueEnd&& valueEnd) {
  const size_t fields = places_.plainFields;
  const int32_t* const slots = places_.slotAt.data();
  FoundValue* const found = found_.data();
  for (size_t place = 0;; ++place) {
    if (slots[place] < 0) {
      // A field that is none of the record's keys: passed over if it still
      // is not (a key without "=" is none).
      bool escaped = false;
      bool last = false;
      const size_t fieldEnd = valueEnd(at, escaped, last);
      if (fieldEnd == at) return std::string_view::npos;  // an empty field takes no place
      const std::string_view field(begin + at, fieldEnd - at);
      const size_t equals = FindByte(field, 0, '=');
      if (equals != field.size() && keys_.Lookup(field.substr(0, equals)) >= 0) return std::string_view::npos;
      if (last != (place + 1 == fields)) return std::string_view::npos;
      if (last) return fieldEnd;
      at = fieldEnd + 1;
      continue;
    }
    const auto slot = static_cast<size_t>(slots[place]);
    const FieldStart& start = keys_.starts_[slot];
    if (!BeginsWith(start, begin + at, begin + size)) return std::string_view::npos;
    const size_t valueStart = at + start.text.size();
    bool escaped = false;
    bool last = false;
    const size_t fieldEnd = valueEnd(valueStart, escaped, last);
    // The last field ends the text, and only the last.
    if (last != (place + 1 == fields)) return std::string_view::npos;
    found[slot].Set(std::string_view(begin + valueStart, fieldEnd - valueStart), last, escaped);
    // The other slots were cleared by the last walk, which found these same
    // ones (or by none: a new walker's slots start cleared).
    if (last) return fieldEnd;
    at = fieldEnd + 1;
  }
}

size_t FieldWalker::WalkEntry(std::string_view line, size_t start) {
  if (ExpectsLastLine() && keys_.FreeOfBars() && start < line.size()) {
    SeparatorScan& scan = EntryScan(line);
    const size_t end = WalkLikeLastLine(line.data(), start, line.size(), [&](size_t valueStart, bool& escaped, bool& last) {
      const size_t separator = scan.Next(valueStart, escaped);
      last = separator == line.size() || line[separator] == '|';
      return separator;
    });
    if (end != std::string_view::npos) return end;
  }
  const void* bar = std::memchr(line.data() + start, '|', line.size() - start);
  const size_t end = bar != nullptr ? static_cast<size_t>(static_cast<const char*>(bar) - line.data()) : line.size();
  WalkEveryField(line.substr(start, end - start));
  return end;
}

bool FieldWalker::ExpectsListingOrder() const {
  const size_t fields = keys_.Fields();
  if (keys_.Slots() != fields || !keys_.prefixSlots_.empty() || !keys_.FreeOfBars() || places_.plainFields != fields) {
    return false;
  }
  // Each key has the slot of its field, as no two fields share one.
  for (size_t place = 0; place < fields; ++place) {
    if (places_.slotAt[place] != static_cast<int32_t>(place)) return false;
  }
  return true;
}

size_t FieldWalker::AppendInListingOrder(std::string_view line, size_t start,
                                         const std::vector<ListingOrderField>& fields, char* record) {
  SeparatorScan& scan = EntryScan(line);
  const char* const end = line.data() + line.size();
  const FieldStart* const starts = keys_.starts_.data();
  const size_t count = fields.size();
  size_t at = start;
  for (size_t n = 0; n < count; ++n) {
    // The n-th field's key and "=", a value up to the next blank or bar, and
    // the entry's end after the last field and only there.
    const FieldStart& key = starts[n];
    if (BeginsWith(key, line.data() + at, end)) {
      const size_t valueStart = at + key.text.size();
      bool escaped = false;
      const size_t separator = scan.Next(valueStart, escaped);
      const bool last = separator == line.size() || line[separator] == '|';
      if (last == (n + 1 == count)) {
        FoundValue value;
        value.Set(line.substr(valueStart, separator - valueStart), last, escaped);
        fields[n].append(record + fields[n].offset, value);
        at = separator + 1;
        continue;
      }
    }
    for (size_t k = 0; k < n; ++k) fields[k].takeBack(record + fields[k].offset);
    return std::string_view::npos;
  }
  return at - 1;
}

void FieldWalker::SettlePrefixesOf(size_t slot) {
  for (size_t rule : keys_.rulesBeginningSlot_[slot]) {
    if (prefixSeen_[rule]) continue;
    prefixSeen_[rule] = true;
    --prefixOpen_;
    found_[rule].lacksEquals = rule != slot;
  }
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
  if (ExpectsLastLine() && !line.empty()) {
    const char* const end = line.data() + line.size();
    const size_t walked = WalkLikeLastLine(line.data(), 0, line.size(), [&](size_t valueStart, bool& escaped, bool& last) {
      const char* const valueEnd = FindValueEnd(line.data() + valueStart, end, escaped);
      last = valueEnd == end;
      return static_cast<size_t>(valueEnd - line.data());
    });
    if (walked != std::string_view::npos) return found_;
  }
  return WalkEveryField(line);
}

const std::vector<FoundValue>& FieldWalker::WalkEveryField(std::string_view line) {
  std::fill(foundNow_.begin(), foundNow_.end(), 0);
  if (!keys_.prefixSlots_.empty()) {
    std::fill(prefixSeen_.begin(), prefixSeen_.end(), false);
    for (size_t slot : keys_.prefixSlots_) found_[slot].lacksEquals = false;
    prefixOpen_ = keys_.prefixSlots_.size();
  }
  if (line.empty()) {
    ClearNotFound();
    return found_;
  }
  const char* at = line.data();
  const char* const end = at + line.size();
  size_t place = 0;
  // Whether every field so far was a "key=" field of a key not seen before,
  // or none of the record's keys.
  bool plain = keys_.prefixSlots_.empty();
  // Read here, not through the reference, in the loop; a lookup may change them.
  const int32_t* remembered = places_.slotAt.data();
  size_t rememberedPlaces = places_.slotAt.size();
  FoundValue* const found = found_.data();
  for (;;) {
    // Most often the key is the one this place had last time, followed by
    // "=": then it needs neither a search for its end nor a lookup. (A key
    // holds no blank and no "=", so equal bytes are the whole key.)
    int32_t slot = -1;
    const char* keyEnd = nullptr;
    if (place < rememberedPlaces && remembered[place] >= 0) {
      const auto expected = static_cast<size_t>(remembered[place]);
      if (BeginsWith(keys_.starts_[expected], at, end)) {
        slot = remembered[place];
        keyEnd = at + keys_.keys_[expected].size();
      }
    }
    if (keyEnd == nullptr) {
      // The key is short: taken byte by byte up to "=" or the field's end.
      keyEnd = at;
      while (keyEnd != end && *keyEnd != '=' && *keyEnd != ' ') ++keyEnd;
      if (keyEnd != end && *keyEnd == '=') {
        slot = Lookup(std::string_view(at, static_cast<size_t>(keyEnd - at)), place);
        remembered = places_.slotAt.data();
        rememberedPlaces = places_.slotAt.size();
      }
    }
    const bool hasEquals = keyEnd != end && *keyEnd == '=';
    bool escaped = false;
    const char* const fieldEnd = hasEquals ? FindValueEnd(keyEnd + 1, end, escaped) : keyEnd;
    if (fieldEnd != at) {
      const uint64_t slotBit = uint64_t{1} << (static_cast<uint32_t>(slot) % 64);
      if (slot >= 0 && (foundNow_[static_cast<size_t>(slot) / 64] & slotBit) == 0) {
        foundNow_[static_cast<size_t>(slot) / 64] |= slotBit;
        found[slot].Set(std::string_view(keyEnd + 1, static_cast<size_t>(fieldEnd - keyEnd - 1)), fieldEnd == end,
                        escaped);
      } else if (slot >= 0) {
        plain = false;  // a key found before: its place cannot be expected
      } else if (!hasEquals && place < kRememberedPlaces) {
        // None of the record's keys (Lookup noted the others' places).
        if (place >= places_.slotAt.size()) places_.slotAt.resize(place + 1, -1);
        places_.slotAt[place] = -1;
        remembered = places_.slotAt.data();
        rememberedPlaces = places_.slotAt.size();
      }
      if (prefixOpen_ > 0) {
        if (slot >= 0) {
          SettlePrefixesOf(static_cast<size_t>(slot));
        } else {
          const std::string_view key(at, static_cast<size_t>(keyEnd - at));
          CheckPrefixes(std::string_view(at, static_cast<size_t>(fieldEnd - at)), key, hasEquals);
        }
      }
      ++place;
    }
    if (fieldEnd == end) break;
    at = fieldEnd + 1;
  }
  // The fast walk needs each field's key at its place: only places that are remembered.
  places_.plainFields = plain && place <= kRememberedPlaces ? place : 0;
  ClearNotFound();
  return found_;
}

void FieldWalker::ClearNotFound() {
  for (size_t word = 0; word < foundNow_.size(); ++word) {
    const size_t slots = std::min<size_t>(64, found_.size() - word * 64);
    uint64_t missing = ~foundNow_[word] & (slots == 64 ? ~uint64_t{0} : (uint64_t{1} << slots) - 1);
    for (; missing != 0; missing &= missing - 1) {
      FoundValue& value = found_[word * 64 + static_cast<size_t>(std::countr_zero(missing))];
      // What the prefix rule decided stays.
      const bool lacksEquals = value.lacksEquals;
      value = FoundValue{};
      value.lacksEquals = lacksEquals;
    }
  }
}

}  // namespace korvane::detail
