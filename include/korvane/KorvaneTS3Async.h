// Commands whose answers are collected later: the threaded client's
// SendCommandAsync and BanAddAsync return at once with a TAnswerFuture, and
// several commands may be on their way together. Answers are matched to the
// lines in the order the lines went out.
//
//   std::vector<korvane::TAnswerFuture<int64_t>> bans;
//   for (const std::string& ip : ips) bans.push_back(client->BanAddAsync(ip, "", "", 3600, "spam"));
//   for (auto& ban : bans) std::cout << ban.Get() << "\n";   // ban numbers, in order
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// One complete answer: its decoded lines, the error line last.
struct TAnswer {
  std::vector<std::string> Lines;
  std::string Command;  // first word of the line it answers

  // The line in front of the error line; empty when there is none.
  std::string LastResponseLine() const;
  // Every line but the error line.
  std::vector<std::string> DataLines() const;
  // A value of LastResponseLine, read as the client's GetStr, GetInt and
  // GetFloat read it.
  std::string GetStr(const std::string& key) const;
  int64_t GetInt(const std::string& key) const;
  double GetFloat(const std::string& key) const;
};

namespace detail {
// The answer one line waits for; shared by the client and the future.
struct AnswerState;
// Waits until the answer has arrived (reading the connection on this thread
// while no other thread does), then checks its error line as the command
// methods do: the answer, or what they would throw.
TAnswer CollectAnswer(AnswerState& state);
bool AnswerArrived(const AnswerState& state);
[[noreturn]] void ThrowNoAnswerLeft();
// Keeps the room of lines read for the next answer that this thread waits
// for: a steady flow of answers allocates nothing for its lines.
void KeepRoomForNextAnswer(std::vector<std::string>&& lines);
}  // namespace detail

// The answer of one command sent by an ...Async method, read into a Result.
template <class Result>
class TAnswerFuture {
 public:
  using Reader = std::function<Result(const TAnswer&)>;

  TAnswerFuture() = default;
  TAnswerFuture(std::shared_ptr<detail::AnswerState> state, Reader read)
      : state_(std::move(state)), read_(std::move(read)) {}

  // False for a default-constructed future and after Get.
  bool Valid() const { return state_ != nullptr; }
  // True when Get would return at once: the answer arrived, the command
  // timed out, or the connection ended.
  bool Ready() const { return state_ && detail::AnswerArrived(*state_); }

  // Waits for the answer and returns what it says, once. Throws what the
  // blocking method throws: TTS3Error when the server refused the command
  // (naming a missing permission), TTimeoutError, TSocketError when the
  // connection ended first or the client is gone; TUsageError when the
  // future is not valid. Call it while its client lives.
  Result Get() {
    if (!state_) detail::ThrowNoAnswerLeft();
    const std::shared_ptr<detail::AnswerState> state = std::move(state_);
    TAnswer answer = detail::CollectAnswer(*state);
    Result result = read_(answer);
    detail::KeepRoomForNextAnswer(std::move(answer.Lines));
    return result;
  }

 private:
  std::shared_ptr<detail::AnswerState> state_;
  Reader read_;
};

}  // namespace korvane
