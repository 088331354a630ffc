// The console of the program: standard output and standard input, and the
// lines a run writes on standard error.
//
// Several jobs may write at once (one per virtual server): each thread may
// carry a prefix of its own, and then its lines are written whole, so that
// no two jobs' lines mix. A progress line may stand under the log on a
// terminal's standard error; every line written passes it by, and it is
// drawn again below.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace korvane::tool {

// Writes text without a line end. On a terminal it shows at once; a file or
// a pipe gets whole lines in batches (at the latest with the first line
// ended 100 ms after the last batch, before a read, and at the end). With a
// prefix, or under a progress line, it shows with the line's end.
void ConsoleWrite(std::string_view text);
// The pieces one after another, as one ConsoleWrite of their text.
void ConsoleWrite(std::initializer_list<std::string_view> pieces);
// Writes text and a line end (shown as ConsoleWrite says).
void ConsoleWriteLn(std::string_view text = "");
// True while a line of this thread is begun and not yet ended.
bool ConsoleLineOpen();
// Reads one line (waits for Enter), after everything written has shown.
// False at the end of input.
bool ConsoleReadLn(std::string& line);

// From now on the console's lines go to standard error: standard output
// carries something else (an export written to "-").
void ConsoleToErrors();

// What begins each line this thread writes, on both streams ("" for none:
// a lone run writes its lines as they come).
void SetConsolePrefix(std::string prefix);

// Standard error for this thread: each line is written whole, with the
// thread's prefix, when its line end is written.
std::ostream& ConsoleErrors();

// Where standard error is a terminal, a progress line may stand under the
// log: from now on every line is written whole, so that none is cut by it.
// Call before anything is written; false where there is no terminal.
bool UseStatusLine();
// The progress line: the text replaces it; an empty text takes it away.
// Does nothing unless UseStatusLine() said yes.
void ShowStatusLine(const std::string& text);
bool ErrorsToTerminal();

}  // namespace korvane::tool
