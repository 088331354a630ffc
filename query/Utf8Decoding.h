// Decoding of the bytes a server sends into UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::detail {

// Valid UTF-8 comes out byte for byte as it came in. Malformed input is read
// leniently: the lead byte alone decides a sequence's length (below 0xE0 two
// bytes, below 0xF0 three, else four), continuation bytes are taken as they
// are, a lead byte at the very end is dropped and one with a single byte left
// makes a two-byte sequence. A sequence never takes an ASCII byte (it ends
// there as U+FFFD) and never yields one (an overlong form of an ASCII
// character becomes U+FFFD), so malformed bytes cannot add or remove a line
// break, a blank or a "|". The characters produced are encoded as UTF-8
// again (a surrogate or a value beyond U+10FFFF becomes U+FFFD).
std::string DecodeUtf8Lenient(std::string_view raw);

// Appends code point cp as UTF-8 (U+FFFD for surrogates and values beyond
// U+10FFFF).
void AppendUtf8(std::string& out, uint32_t cp);

// Cuts text after its first `characters` code points.
std::string_view FirstCharacters(std::string_view text, size_t characters);

}  // namespace korvane::detail
