// The query interface's value escaping: blanks separate parameters, "="
// separates key and value and "|" separates list entries, so values travel
// with these (and the control characters) escaped by a backslash.
#pragma once

#include <string>
#include <string_view>

namespace korvane::detail {

// Appends the escaped form of value to out.
void AppendEscaped(std::string& out, std::string_view value);
std::string EscapeValue(std::string_view value);
// Turns the eleven known escape pairs back into their characters; any other
// backslash pair, and a backslash at the very end, stay as they are.
std::string UnescapeValue(std::string_view value);

}  // namespace korvane::detail
