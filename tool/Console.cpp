#include "tool/Console.h"

#include <unistd.h>

#include <iostream>

namespace korvane::tool {

namespace {

// A person watches a terminal: what is begun shows at once. A file or a
// pipe gets whole lines, one write each.
bool ToTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

}  // namespace

void ConsoleWrite(const std::string& text) {
  std::cout << text;
  if (ToTerminal()) std::cout << std::flush;
}

void ConsoleWriteLn(const std::string& text) { std::cout << text << '\n' << std::flush; }

bool ConsoleReadLn(std::string& line) {
  std::cout << std::flush;
  if (!std::getline(std::cin, line)) return false;
  // Input piped from a file with CR LF line ends reads like typed input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace korvane::tool
