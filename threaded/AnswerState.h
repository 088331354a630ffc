// What a waiting caller and whoever reads the connection exchange: one
// AnswerState per line waited for, under the client's AnswerHub lock; the
// client's AnswerRouter holds it while the answer is on its way. The
// futures of the asynchronous commands hold both, so a future outlives its
// client safely: the client completes every state before it goes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane {
class TThreadedKorvaneTS3;
}  // namespace korvane

namespace korvane::detail {

struct AnswerHub {
  std::mutex mutex;
  std::condition_variable changed;        // an answer arrived, the reading or a turn came free, a line may go
  std::atomic<TThreadedKorvaneTS3*> client{nullptr};  // null once the client is gone
};

struct AnswerState {
  enum class Outcome { Waiting, Answered, TimedOut, Ended };

  explicit AnswerState(std::shared_ptr<AnswerHub> owner, std::string commandWord)
      : hub(std::move(owner)), command(std::move(commandWord)) {}

  const std::shared_ptr<AnswerHub> hub;
  const std::string command;       // first word of the line
  std::string bytes;               // what was written, to send it again after a flood refusal
  bool wholeLine = false;          // bytes are one line, begun and ended there: they may be sent again
  Outcome outcome = Outcome::Waiting;
  std::vector<std::string> lines;  // once Answered; before, room to split the answer into
  // When it was Answered: a flood refusal's wait counts from then.
  std::chrono::steady_clock::time_point arrived;
  std::string ended;               // why, once Ended
};

}  // namespace korvane::detail
