// Bytes for transfer tests: every value of a byte occurs, line ends and NUL
// included, and different seeds give different files. Made eight bytes at
// a time, so that 100 MB take little time even under the sanitizers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvane::test_util {

inline std::string PatternBytes(size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t at = 0; at < size; at += sizeof state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes.data() + at, &state, std::min(sizeof state, size - at));
  }
  return bytes;
}

}  // namespace korvane::test_util
