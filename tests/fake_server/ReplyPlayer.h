// Carries out a Reply's steps on whatever a server writes to.
#pragma once

#include <chrono>
#include <string>

#include "fake_server/FakeQueryServer.h"

namespace korvane::testing {

// Runs the steps in order: send(data, size) writes bytes, pause(duration)
// waits (false: stop at once), end(reset) ends the connection, in order or
// aborted; nothing runs after that. Consecutive Send steps leave as one
// piece, as a server writes an answer and its error line together.
template <class Send, class Pause, class End>
void PlayReply(const Reply& reply, Send&& send, Pause&& pause, End&& end) {
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) send(pending.data(), pending.size());
    pending.clear();
  };
  for (const Reply::Step& step : reply.Steps()) {
    if (step.kind == Reply::Step::Send) {
      pending += step.bytes;
      continue;
    }
    flush();
    switch (step.kind) {
      case Reply::Step::Trickle:
        for (size_t i = 0; i < step.bytes.size(); ++i) {
          if (i > 0 && !pause(step.pause)) return;
          send(&step.bytes[i], 1);
        }
        break;
      case Reply::Step::Delay:
        if (!pause(step.pause)) return;
        break;
      case Reply::Step::Close:
      case Reply::Step::Reset:
        end(step.kind == Reply::Step::Reset);
        return;
      case Reply::Step::Send:
      case Reply::Step::Silence:
        break;
    }
  }
  flush();
}

}  // namespace korvane::testing
