/*
 * Writes the closing prompt only at a terminal, flushing standard output first.
 */
#include "tool/EnterPrompt.h"

#include <unistd.h>

#include <iostream>

namespace korvane::tool {

void PromptForEnter() {
  if (::isatty(STDIN_FILENO) != 1) return;
  std::cout.flush();
  std::cerr << "Press Enter to close" << std::flush;
}

}  // namespace korvane::tool
