// The query interface's value escaping: blanks separate parameters, "="
// separates key and value and "|" separates list entries, so values travel
// with these (and the control characters) escaped by a backslash.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::detail {

// Appends the escaped form of value to out.
void AppendEscaped(std::string& out, std::string_view value);
std::string EscapeValue(std::string_view value);
// Turns the eleven known escape pairs back into their characters; any other
// backslash pair, and a backslash at the very end, stay as they are.
std::string UnescapeValue(std::string_view value);
// The same into out, whose storage is reused.
void AssignUnescaped(std::string& out, std::string_view value);
// The same into to, which has room for value.size() characters (the text
// never grows); the number of characters written.
size_t UnescapeInto(char* to, std::string_view value);
// The same in place: the text's first size characters are replaced by their
// unescaped form, a character at a time; its new length.
size_t UnescapeInPlace(char* text, size_t size);
// The same for a whole string, which keeps its storage.
inline void UnescapeInPlace(std::string& text) { text.resize(UnescapeInPlace(text.data(), text.size())); }
// Values up to this long are unescaped in place, made first as they are
// (faster for short ones than a copy out of a buffer just written); longer
// ones sixteen bytes at a time into new storage.
inline constexpr size_t kUnescapedInPlace = 64;

}  // namespace korvane::detail
