// The console of the program: standard output and standard input.
#pragma once

#include <string>

namespace korvane::tool {

// Writes text without a line end; on a terminal it shows at once, into a
// file or a pipe it goes with the line's end.
void ConsoleWrite(const std::string& text);
// Writes text and a line end.
void ConsoleWriteLn(const std::string& text = "");
// Reads one line (waits for Enter), after everything written has shown.
// False at the end of input.
bool ConsoleReadLn(std::string& line);

}  // namespace korvane::tool
