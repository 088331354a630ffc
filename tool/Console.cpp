#include "tool/Console.h"

#include <iostream>

namespace korvane::tool {

void ConsoleWrite(const std::string& text) { std::cout << text << std::flush; }

void ConsoleWriteLn(const std::string& text) { std::cout << text << '\n' << std::flush; }

bool ConsoleReadLn(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  // Input piped from a file with CR LF line ends reads like typed input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace korvane::tool
