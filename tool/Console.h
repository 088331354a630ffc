// The console of the program: standard output and standard input.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace korvane::tool {

// Writes text without a line end. On a terminal it shows at once; a file or
// a pipe gets whole lines in batches (at the latest with the first line
// ended 100 ms after the last batch, before a read, and at the end).
void ConsoleWrite(std::string_view text);
// The pieces one after another, as one ConsoleWrite of their text.
void ConsoleWrite(std::initializer_list<std::string_view> pieces);
// Writes text and a line end (shown as ConsoleWrite says).
void ConsoleWriteLn(std::string_view text = "");
// True while a line is begun and not yet ended.
bool ConsoleLineOpen();
// Reads one line (waits for Enter), after everything written has shown.
// False at the end of input.
bool ConsoleReadLn(std::string& line);

}  // namespace korvane::tool
