#include "tool/Console.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

namespace korvane::tool {

namespace {

using Clock = std::chrono::steady_clock;

// How long whole lines may wait in the buffer of a file or a pipe.
constexpr auto kBatchTime = std::chrono::milliseconds(100);

// A person watches a terminal: what is begun shows at once. A file or a
// pipe gets the lines in batches, without a write for each.
bool ToTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

Clock::time_point lastFlush = Clock::now();
bool lineOpen = false;

void Flush() {
  std::cout << std::flush;
  lastFlush = Clock::now();
}

// Straight into the stream's buffer: the stream's formatting is not needed
// for text, and costs more than the copy on a run of many bans.
void Put(std::string_view text) { std::cout.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size())); }

}  // namespace

void ConsoleWrite(std::string_view text) { ConsoleWrite({text}); }

void ConsoleWrite(std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    Put(piece);
    lineOpen = lineOpen || !piece.empty();
  }
  if (ToTerminal()) Flush();
}

void ConsoleWriteLn(std::string_view text) {
  Put(text);
  std::cout.rdbuf()->sputc('\n');
  lineOpen = false;
  if (ToTerminal() || Clock::now() - lastFlush >= kBatchTime) Flush();
}

bool ConsoleLineOpen() { return lineOpen; }

bool ConsoleReadLn(std::string& line) {
  Flush();
  if (!std::getline(std::cin, line)) return false;
  // Input piped from a file with CR LF line ends reads like typed input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace korvane::tool
