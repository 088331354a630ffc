// Finding one of one or two bytes in a short text, inline.
//
// Answer lines and their fields are mostly a few dozen bytes long: a call of
// memchr costs more there than the search itself. These look at sixteen
// bytes in one step where SSE2 is there, the last step too (it takes the
// text's last sixteen bytes again), and never read outside the text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::detail {

// The place of the first byte from `from` on that is a or b, or the text's
// size when there is none.
[[gnu::always_inline]] inline size_t FindEitherByte(std::string_view text, size_t from, char a, char b) {
  const char* const begin = text.data();
  const size_t size = text.size();
#if defined(__SSE2__)
  const __m128i wantedA = _mm_set1_epi8(a);
  const __m128i wantedB = _mm_set1_epi8(b);
  const auto hitsAt = [&](size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantedA), _mm_cmpeq_epi8(bytes, wantedB))));
  };
  if (size >= 16) {
    size_t at = from;
    for (; at + 16 <= size; at += 16) {
      if (const uint32_t hits = hitsAt(at)) return at + static_cast<size_t>(std::countr_zero(hits));
    }
    if (at == size) return size;
    // The rest lies within the last sixteen bytes: only its bits count.
    const size_t last = size - 16;
    const uint32_t hits = hitsAt(last) >> (at - last);
    return hits != 0 ? at + static_cast<size_t>(std::countr_zero(hits)) : size;
  }
#endif
  for (size_t at = from; at < size; ++at) {
    if (begin[at] == a || begin[at] == b) return at;
  }
  return size;
}

// The place of the first byte c from `from` on, or the text's size.
[[gnu::always_inline]] inline size_t FindByte(std::string_view text, size_t from, char c) {
  return FindEitherByte(text, from, c, c);
}

}  // namespace korvane::detail
