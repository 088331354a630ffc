// A program run with its error output (and, if asked, its standard output)
// on a pseudo-terminal, as a person at a terminal sees it; and the screen
// that the bytes written to a terminal leave.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace korvane::test_util {

class PtyProcess {
 public:
  // stdoutToTerminal: standard output on the terminal too; else on a pipe.
  // Standard input reads nothing.
  PtyProcess(const std::string& program, const std::vector<std::string>& arguments, bool stdoutToTerminal) {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const int side = ::open(::ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int output[2];
    if (side < 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("no terminal side or pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutToTerminal ? side : output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, side, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(side);
    ::close(output[1]);
    output_ = output[0];
    if (spawned != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  ~PtyProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(terminal_);
    ::close(output_);
  }
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Reads the terminal and the pipe to their ends and waits for the program;
  // its exit code, -1 when it had to be killed.
  int Finish(std::chrono::seconds patience = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool terminalOpen = true;
    bool pipeOpen = true;
    while ((terminalOpen || pipeOpen) && std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{terminalOpen ? terminal_ : -1, POLLIN, 0}, {pipeOpen ? output_ : -1, POLLIN, 0}};
      if (::poll(fds, 2, 100) <= 0) continue;
      char buffer[4096];
      if (fds[0].revents != 0) {
        // The terminal's far side reports EIO once the program has closed it.
        const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
        if (got > 0) terminalText_.append(buffer, static_cast<size_t>(got));
        if (got <= 0) terminalOpen = false;
      }
      if (fds[1].revents != 0) {
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) outputText_.append(buffer, static_cast<size_t>(got));
        if (got <= 0) pipeOpen = false;
      }
    }
    if (terminalOpen || pipeOpen) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every byte written to the terminal, as written.
  const std::string& TerminalBytes() const { return terminalText_; }
  // What standard output wrote on its pipe.
  const std::string& Output() const { return outputText_; }

 private:
  pid_t pid_ = -1;
  int terminal_ = -1;
  int output_ = -1;
  std::string terminalText_;
  std::string outputText_;
};

// The lines a terminal shows after the bytes: a carriage return moves to
// the start of the line, ESC [ K erases from there to its end, a line feed
// begins the next line; other bytes overwrite what stands there.
inline std::vector<std::string> ScreenLines(const std::string& bytes) {
  std::vector<std::string> lines{""};
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string& line = lines.back();
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (bytes.compare(i, 3, "\033[K") == 0) {
      line.resize(column);
      i += 2;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace korvane::test_util
