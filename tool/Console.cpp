#include "tool/Console.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <streambuf>

namespace korvane::tool {

namespace {

using Clock = std::chrono::steady_clock;

// How long whole lines may wait in the buffer of a file or a pipe.
constexpr auto kBatchTime = std::chrono::milliseconds(100);
// Erases the terminal's current line: back to its start, cleared to its end.
constexpr std::string_view kEraseLine = "\r\033[K";

// One lock around every whole line and the progress line, so that jobs
// running together never write into each other's lines.
std::mutex consoleMutex;
std::ostream* consoleOut = &std::cout;  // standard error while standard output carries an export

// A person watches a terminal: what is begun shows at once. A file or a
// pipe gets the lines in batches, without a write for each.
bool ToTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return consoleOut == &std::cerr ? ErrorsToTerminal() : terminal;
}

Clock::time_point lastFlush = Clock::now();
bool statusLineUsed = false;  // lines are written whole, for the progress line under them
std::string statusText;       // the progress line shown, "" for none

// What this thread began and did not end yet, when its lines are written whole.
struct ThreadConsole {
  std::string prefix;
  std::string pending;
  bool lineOpen = false;
};
thread_local ThreadConsole threadConsole;

bool WholeLines() { return !threadConsole.prefix.empty() || statusLineUsed; }

void Flush() {
  *consoleOut << std::flush;
  lastFlush = Clock::now();
}

// Straight into the stream's buffer: the stream's formatting is not needed
// for text, and costs more than the copy on a run of many bans.
void Put(std::string_view text) { consoleOut->rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size())); }

void PutError(std::string_view text) {
  std::cerr.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

// The progress line makes room for a line of the log, and is drawn again
// under it. Called with the lock held.
void HideStatus() {
  if (statusText.empty()) return;
  PutError(kEraseLine);
  std::cerr.flush();
}

void RedrawStatus() {
  if (statusText.empty()) return;
  PutError(statusText);
  std::cerr.flush();
}

// Standard error, a line at a time, with the thread's prefix.
class ErrorLines : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    line_ += static_cast<char>(c);
    if (c == '\n') Emit();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
    return count;
  }
  int sync() override {
    // A flush without a line end (a prompt) shows what is begun.
    if (!line_.empty() && threadConsole.prefix.empty()) Emit();
    return 0;
  }

 private:
  void Emit() {
    std::lock_guard lock(consoleMutex);
    const bool whole = line_.ends_with('\n');
    if (whole) HideStatus();
    consoleOut->flush();
    PutError(threadConsole.prefix);
    PutError(line_);
    std::cerr.flush();
    if (whole) RedrawStatus();
    line_.clear();
  }

  std::string line_;
};

}  // namespace

void ConsoleWrite(std::string_view text) { ConsoleWrite({text}); }

void ConsoleWrite(std::initializer_list<std::string_view> pieces) {
  std::lock_guard lock(consoleMutex);
  for (std::string_view piece : pieces) {
    threadConsole.lineOpen = threadConsole.lineOpen || !piece.empty();
    if (WholeLines()) {
      threadConsole.pending += piece;
    } else {
      Put(piece);
    }
  }
  if (!WholeLines() && ToTerminal()) Flush();
}

void ConsoleWriteLn(std::string_view text) {
  std::lock_guard lock(consoleMutex);
  const bool whole = WholeLines();
  if (whole) {
    HideStatus();
    Put(threadConsole.prefix);
    Put(threadConsole.pending);
    threadConsole.pending.clear();
  }
  // Each line of a text of several carries the prefix.
  for (size_t end; !threadConsole.prefix.empty() && (end = text.find('\n')) != std::string_view::npos;) {
    Put(text.substr(0, end + 1));
    Put(threadConsole.prefix);
    text.remove_prefix(end + 1);
  }
  Put(text);
  consoleOut->rdbuf()->sputc('\n');
  threadConsole.lineOpen = false;
  if (ToTerminal() || !statusText.empty() || Clock::now() - lastFlush >= kBatchTime) Flush();
  if (whole) RedrawStatus();
}

bool ConsoleLineOpen() { return threadConsole.lineOpen; }

bool ConsoleReadLn(std::string& line) {
  {
    std::lock_guard lock(consoleMutex);
    Flush();
  }
  if (!std::getline(std::cin, line)) return false;
  // Input piped from a file with CR LF line ends reads like typed input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void ConsoleToErrors() {
  std::lock_guard lock(consoleMutex);
  consoleOut = &std::cerr;
}

void SetConsolePrefix(std::string prefix) { threadConsole.prefix = std::move(prefix); }

std::ostream& ConsoleErrors() {
  thread_local ErrorLines lines;
  thread_local std::ostream stream(&lines);
  return stream;
}

bool ErrorsToTerminal() {
  static const bool terminal = ::isatty(STDERR_FILENO) == 1;
  return terminal;
}

bool UseStatusLine() {
  if (!ErrorsToTerminal()) return false;
  std::lock_guard lock(consoleMutex);
  statusLineUsed = true;
  return true;
}

void ShowStatusLine(const std::string& text) {
  std::lock_guard lock(consoleMutex);
  if (!statusLineUsed) return;
  if (text.empty() && !statusText.empty()) {
    HideStatus();
  } else if (!text.empty()) {
    PutError(kEraseLine);
    PutError(text);
    std::cerr.flush();
  }
  statusText = text;
}

}  // namespace korvane::tool
