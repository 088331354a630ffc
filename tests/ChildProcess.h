// A program run as a child process by a test: standard input and output on
// pipes, error output in a file, and a patience after which a child that
// hangs is killed and the test fails instead of blocking.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"

extern char** environ;

namespace korvane::test_util {

// How long a child may take for any step before the test gives up on it and
// kills it; generous, since sanitizer builds start slowly. A hang fails the
// test instead of blocking it.
inline constexpr auto kPatience = std::chrono::seconds(30);

// Writes to a pipe whose reader may be gone, without dying of SIGPIPE.
inline void WriteToPipe(int fd, const std::string& text) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  if (::write(fd, text.data(), text.size()) < 0 && errno == EPIPE) {
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);  // takes the pending SIGPIPE away
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A program run with its standard input and output on pipes and its error
// output in a file.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorFile)
      : errorFile_(errorFile) {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
    if (spawned != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }
  }

  ~ChildProcess() {
    CloseInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads the output until it holds the text; false when the output ended
  // or the patience ran out first.
  bool WaitForOutput(const std::string& text) {
    return ReadUntil([&] { return outputText_.find(text) != std::string::npos; });
  }

  void Input(const std::string& text) { WriteToPipe(input_, text); }

  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  void Signal(int signal) { ::kill(pid_, signal); }

  // Reads the output to its end and waits for the child to exit, killing it
  // when it takes too long. The exit code; for a child that died of a signal
  // minus the signal's number (-SIGKILL for one killed after the patience ran
  // out). No test expects a signal to end its child, so either adds a failure
  // that names the signal and shows the end of the child's error output.
  int Finish() {
    ReadUntil([] { return false; });
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        ADD_FAILURE() << "the child did not end in time; killed" << ErrorOutputEnd();
        return -SIGKILL;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    const int signal = WTERMSIG(status);
    ADD_FAILURE() << "the child died of signal " << signal << " (" << ::strsignal(signal) << ")"
                  << (WCOREDUMP(status) ? ", core dumped" : "") << ErrorOutputEnd();
    return -signal;
  }

  const std::string& Output() const { return outputText_; }
  std::string ErrorOutput() const { return TempFolder::Read(errorFile_); }

 private:
  // The last lines of the error output, for a failure message.
  std::string ErrorOutputEnd() const {
    const std::string errors = ErrorOutput();
    constexpr size_t kShown = 4000;
    return "; its error output ends:\n" + (errors.size() > kShown ? errors.substr(errors.size() - kShown) : errors);
  }

  bool ReadUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{output_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) return false;
      char buffer[4096];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return done();
      outputText_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  std::string errorFile_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string outputText_;
};

// Copies a program into a test's folder under the given name, runnable
// there; returns its new path.
inline std::string CopyProgram(const TempFolder& folder, const std::string& program, const std::string& name) {
  const std::string path = folder.PathOf(name);
  std::filesystem::copy_file(program, path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

}  // namespace korvane::test_util
