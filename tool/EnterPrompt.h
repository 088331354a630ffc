// The closing wait's prompt.
#pragma once

namespace korvane::tool {

// When standard input is a terminal, says on standard error, after all
// console output has shown, that the program waits for Enter. Input from a
// file or a pipe gets no prompt.
void PromptForEnter();

}  // namespace korvane::tool
