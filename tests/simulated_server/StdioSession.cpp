/*
 * Runs one query session over two descriptors: it plays the banner, then reads, splits the input
 * into lines and plays the answer of QueryState to each. A Ticker sends notifications from a
 * second thread meanwhile, so both threads take the output mutex before they touch the player.
 */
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
bool WriteAll(int out, const char* data, size_t size) {
  // A write may take only part of the data, so the loop goes on from where it stopped.
  while (size > 0) {
    const ssize_t written = ::write(out, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

struct Player {
  int out;
  bool reset = false;

  // Plays the reply; false when it ended the session.
  bool Play(const Reply& reply) {
    bool goOn = true;
    // Once goOn is false it stays false, and later data of the same reply is not written.
    testing::PlayReply(
        reply, [&](const char* data, size_t size) { goOn = goOn && WriteAll(out, data, size); },
        [&](std::chrono::milliseconds pause) {
          std::this_thread::sleep_for(pause);
          return goOn;
        },
        [&](bool abort) {
          reset = abort;
          goOn = false;
        });
    return goOn;
  }
};

}  // namespace

bool ServeSession(QueryState& state, const Reply& banner, int in, int out, size_t connection) {
  Player player{out};
  if (!player.Play(banner)) return player.reset;
  // Answers and what the server sends of its own accord leave one at a time.
  std::mutex output;
  // Declared after player and output, hence destroyed before them: its destructor joins the thread
  // that uses both.
  Ticker ownAccord(kTickPeriod, [&] {
    const Reply notifications = state.Tick(connection);
    std::lock_guard lock(output);
    if (!notifications.Empty()) player.Play(notifications);
  });
  testing::LineSplitter splitter;
  char buffer[64 * 1024];
  bool goOn = true;
  while (goOn) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    splitter.Feed(buffer, static_cast<size_t>(got), [&](const std::string& line) {
      // One read may bring several lines; those after the line that ended the session get no
      // answer.
      if (!goOn) return;
      const Reply answer = state.Answer(line, connection);
      std::lock_guard lock(output);
      goOn = player.Play(answer);
    });
  }
  std::lock_guard lock(output);
  return player.reset;
}

}  // namespace korvane::simulated
