// The console of the program: standard output and standard input.
#pragma once

#include <string>

namespace korvane::tool {

// Writes text without a line end and flushes, so it shows at once.
void ConsoleWrite(const std::string& text);
// Writes text and a line end.
void ConsoleWriteLn(const std::string& text = "");
// Reads one line (waits for Enter). False at the end of input.
bool ConsoleReadLn(std::string& line);

}  // namespace korvane::tool
