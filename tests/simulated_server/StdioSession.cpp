#include "simulated_server/StdioSession.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "fake_server/LineSplitter.h"
#include "fake_server/ReplyPlayer.h"
#include "simulated_server/Ticker.h"

namespace korvane::simulated {
namespace {

// False once the output is gone (the client left).
bool WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Plays the reply; false when it ended the session.
bool Play(const Reply& reply) {
  bool goOn = true;
  testing::PlayReply(
      reply, [&](const char* data, size_t size) { goOn = goOn && WriteAll(data, size); },
      [&](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
        return goOn;
      },
      [&](bool) { goOn = false; });
  return goOn;
}

}  // namespace

void ServeStdio(QueryState& state, const Reply& banner) {
  constexpr size_t kConnection = 1;
  if (!Play(banner)) return;
  // Answers and what the server sends of its own accord leave one at a time.
  std::mutex output;
  Ticker ownAccord(kTickPeriod, [&] {
    const Reply notifications = state.Tick(kConnection);
    std::lock_guard lock(output);
    if (!notifications.Empty()) Play(notifications);
  });
  testing::LineSplitter splitter;
  char buffer[64 * 1024];
  bool goOn = true;
  while (goOn) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    splitter.Feed(buffer, static_cast<size_t>(got), [&](const std::string& line) {
      if (!goOn) return;
      const Reply answer = state.Answer(line, kConnection);
      std::lock_guard lock(output);
      goOn = Play(answer);
    });
  }
}

}  // namespace korvane::simulated
