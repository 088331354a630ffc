// The threaded query client: every answer goes to the caller its line
// belongs to, and the connection is read by whoever needs it.
//
// Reading: a caller that waits for its answer reads the connection itself
// while no other thread does (one reader at a time, under Hub's lock), and
// hands the answers of other callers over on the way; it stops once its own
// has come. The reader thread reads only while no caller waits, and leaves
// the connection alone for a short grace after a caller's wait, so that
// the next command of a busy caller finds it free: each answer then wakes
// only the thread that needs it. Notifications go to the main thread
// whoever reads them, in the order they arrived.
//
// One waited command, in order:
//   caller: takes CommandSlot; waits while an answer given up on is still to
//           come; logs, enqueues (Expected, and an AnswerState under its
//           ticket) and writes its line as one step; waits for its answer,
//           reading while nobody else does
//   reader: at an answer's error line asks Expected whose answer it is: the
//           answer goes into that caller's AnswerState, anybody else's is
//           dropped
//   caller: gives CommandSlot back (the next caller may send now), takes
//           AnswerLock (the previous caller may still read its lines; it
//           waits no longer than its timeout), fills AnswerLines, reads them,
//           gives AnswerLock back (ReleaseAnswer; command methods do it
//           through their lease)
// A command sent for later (SendCommandAsync) enqueues the same way without
// CommandSlot; its future waits and reads like a waiting caller.
//
// Whoever reads counts silence in polls and Expected decides what it means:
// callers that waited too long are released with a timeout, and their
// answers are overdue. An answer overdue for a further timeout, an answer
// beyond the maximum size or a lost connection end the connection; every
// caller that waits hears why.
#include "korvane/KorvaneTS3P.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/BinarySemaphore.h"
#include "platform/SshClient.h"
#include "platform/TcpClient.h"
#include "query/AnswerFraming.h"
#include "query/AnswerFields.h"
#include "query/ArrivedBytes.h"
#include "query/ExpectedAnswers.h"
#include "query/FloodControl.h"
#include "errors/Messages.h"
#include "query/Utf8Decoding.h"
#include "query/WaitCursor.h"
#include "query/WireGate.h"
#include "threaded/AnswerState.h"
#include "threaded/Notifications.h"
#include "threaded/SessionMemory.h"
#include "threaded/TestThread.h"

namespace korvane {

namespace {

using detail::AnswerState;
using detail::ExpectedAnswers;
using detail::FormatMessage;
using detail::MessageId;
using Clock = std::chrono::steady_clock;
using Event = detail::AnswerFramer::Event;
using Outcome = AnswerState::Outcome;
constexpr int32_t kDefaultTimeout = 5000;
constexpr int32_t kLongTimeout = 13371337;
constexpr uint64_t kHeld = 1;
// How long the reader thread leaves the connection alone after a caller's
// wait: a caller that sends its next command within it reads the answer
// itself. Notifications arriving meanwhile wait at most this long.
constexpr std::chrono::milliseconds kReaderGrace{20};
// Answers up to this size are split into lines under the lock.
constexpr size_t kSplitUnderLock = 4 * 1024;

// A semaphore taken for a scope, given back once: by Give() or at the end.
class TakenSemaphore {
 public:
  explicit TakenSemaphore(platform::BinarySemaphore& semaphore) : semaphore_(&semaphore) { semaphore.Take(); }
  ~TakenSemaphore() { Give(); }
  TakenSemaphore(const TakenSemaphore&) = delete;
  TakenSemaphore& operator=(const TakenSemaphore&) = delete;

  void Give() {
    if (semaphore_ != nullptr) std::exchange(semaphore_, nullptr)->Give();
  }

 private:
  platform::BinarySemaphore* semaphore_;
};

// The command with its line end, in a buffer of this thread that keeps its
// room: a caller that sends many commands allocates nothing for their line
// ends. Valid until the thread's next call.
const std::string& WithLineEnd(const std::string& command) {
  thread_local std::string line;
  line.assign(command).append("\n\r");
  return line;
}

// The room of this thread's last answer, for its next answer to be split
// into (see detail::KeepRoomForNextAnswer).
std::vector<std::string>& SpareLines() {
  thread_local std::vector<std::string> lines;
  return lines;
}

// An awaited answer is decided: Answered, TimedOut or Ended (and why).
void Settle(AnswerState& state, Outcome outcome, const std::string& why = {}) {
  state.outcome = outcome;
  state.ended = why;
}

}  // namespace

// What the readers and the waiting callers share, under Hub's lock.
struct TThreadedKorvaneTS3::Exchange {
  enum class Reading { Nobody, ReaderThread, Caller };

  // The answers still awaited, by the ticket of their line, oldest first:
  // an answer is nearly always the oldest one's.
  using Awaited = std::deque<std::pair<ExpectedAnswers::Ticket, std::shared_ptr<AnswerState>>>;
  Awaited awaited;
  Reading reading = Reading::Nobody;
  int waitingCallers = 0;     // callers inside AwaitAnswer
  Clock::time_point lastWait; // when a caller's wait last ended
  std::string ended;          // why the connection ended, once it has
  bool lost = false;          // ended, and to be made again (reconnecting is on)
  // Where the reader thread parks while callers read; woken at teardown.
  std::condition_variable readerPark;

  Awaited::iterator FindAwaited(ExpectedAnswers::Ticket ticket) {
    return std::find_if(awaited.begin(), awaited.end(), [&](const auto& entry) { return entry.first == ticket; });
  }
};

TThreadedKorvaneTS3::TThreadedKorvaneTS3(const std::string& host, uint16_t port, bool logTraffic,
                                         int32_t pollInterval)
    : TThreadedKorvaneTS3(std::make_unique<platform::TcpClient>(host, port), logTraffic, pollInterval) {}

TThreadedKorvaneTS3::TThreadedKorvaneTS3(const std::string& host, uint16_t port, const TSshOptions& ssh,
                                         bool logTraffic, int32_t pollInterval)
    : TThreadedKorvaneTS3(std::make_unique<platform::SshClient>(host, port, ssh), logTraffic, pollInterval) {}

TThreadedKorvaneTS3::TThreadedKorvaneTS3(std::unique_ptr<platform::Transport> transport, bool logTraffic,
                                         int32_t pollInterval)
    : TKorvaneTS3(std::move(transport), logTraffic),
      CommandSlot(std::make_unique<platform::BinarySemaphore>()),
      AnswerLock(std::make_unique<platform::BinarySemaphore>()),
      ReaderThread(std::make_unique<TTestThread>([this] { ThreadRun(); })),
      Hub(std::make_shared<detail::AnswerHub>()),
      Framer(std::make_unique<detail::AnswerFramer>(/*cutNotifications=*/true)),
      Shared(std::make_unique<Exchange>()),
      Delivery(std::make_shared<NotifyDelivery>()),
      Backoff(std::make_unique<detail::ReconnectBackoff>(std::chrono::seconds(1), std::chrono::minutes(1))),
      Session(std::make_unique<detail::SessionMemory>()) {
  // The base constructor could only reach its own SetTimeout.
  SetTimeout(kDefaultTimeout);
  LongTimeout = kLongTimeout;
  PollInterval_ = pollInterval > 0 ? pollInterval : 1000;
  TcpClient->SetReadTimeout(PollInterval_);
  Delivery->handler = &OnNotify;
  Delivery->lostHandler = &OnConnectionLost;
  Delivery->restoredHandler = &OnConnectionRestored;
  Delivery->gaveUpHandler = &OnReconnectFailed;
  Hub->client = this;
  ReaderThread->Start();
}

TThreadedKorvaneTS3::~TThreadedKorvaneTS3() {
  ReaderThread->Stop();
  {
    std::lock_guard lock(Hub->mutex);
    Shared->readerPark.notify_all();
  }
  TcpClient->Interrupt();  // a blocked read returns now, not after a poll
  // On the main thread this delivers queued notifications; a handler that
  // fails there has nobody left to tell.
  ReaderThread->WaitDroppingFailures();
  Delivery->Close();  // later ones find the client gone
  {
    // Futures still waiting learn that no answer will come.
    std::lock_guard lock(Hub->mutex);
    Hub->client = nullptr;
    for (auto& [ticket, state] : Shared->awaited) {
      Settle(*state, Outcome::Ended, FormatMessage(MessageId::NotConnected));
    }
    Shared->awaited.clear();
  }
  Hub->changed.notify_all();
}

void TThreadedKorvaneTS3::SetTimeout(int32_t milliseconds) { Timeout_ = milliseconds; }

void TThreadedKorvaneTS3::Quit() {
  SetReconnect(false);
  TKorvaneTS3::Quit();
}

void TThreadedKorvaneTS3::SetReconnect(bool on, int32_t firstPauseMs, int32_t longestPauseMs, int32_t attempts,
                                       bool restoredNeedsProof) {
  std::lock_guard lock(Hub->mutex);
  *Backoff = detail::ReconnectBackoff(std::chrono::milliseconds(firstPauseMs), std::chrono::milliseconds(longestPauseMs));
  ReconnectAttempts = std::max(attempts, 0);
  FailedAttempts = 0;
  RestoredNeedsProof = restoredNeedsProof;
  SessionUnproved = false;
  if (!on) Session->Forget();
  ReconnectOn = on;
  Shared->readerPark.notify_all();  // a pause before reconnecting ends
}

void TThreadedKorvaneTS3::ReconnectProved() {
  std::lock_guard lock(Hub->mutex);
  if (!SessionUnproved) return;
  SessionUnproved = false;
  FailedAttempts = 0;
  Backoff->Reset();
}

// ---- caller's side ---------------------------------------------------------------

void TThreadedKorvaneTS3::SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd) {
  if (!TcpClient->Connected() || ReaderStopped_) {
    throw TSocketError(FormatMessage(MessageId::NotConnected));
  }
  const std::string& bytes = appendLineEnd ? WithLineEnd(command) : command;
  if (!waitForAnswer) {
    detail::WaitCursorScope cursor(WaitCursor);
    Transmit(bytes, false, command);
    return;
  }
  // Still held, this thread's previous answer would hold back the next one.
  if (AnswerHolder.load() == std::this_thread::get_id()) ReleaseAnswer();

  TakenSemaphore slot(*CommandSlot);
  WaitUntilNothingOverdue();
  detail::WaitCursorScope cursor(WaitCursor);
  const std::shared_ptr<AnswerState> state = Transmit(bytes, true, command);
  cursor.ShowWhileWaiting();
  std::vector<std::string> lines = AwaitFinalAnswer(*state);
  // The next caller may send now, while this one may still wait for the lines.
  slot.Give();
  if (!TakeAnswerLines()) throw TTimeoutError();  // its answer is dropped
  AnswerLines.swap(lines);
  detail::KeepRoomForNextAnswer(std::move(lines));  // the answer before
  AnswerCommand = state->command;
  // This caller holds the answer lines now, under a new generation.
  AnswerHold = ((AnswerHold.load() >> 1) + 1) << 1 | kHeld;
  AnswerHolder = std::this_thread::get_id();
}

TAnswerFuture<TAnswer> TThreadedKorvaneTS3::SendCommandAsync(const std::string& command) {
  return TAnswerFuture<TAnswer>(SendForLater(command), [](const TAnswer& answer) { return answer; });
}

std::shared_ptr<AnswerState> TThreadedKorvaneTS3::SendForLater(const std::string& command) {
  if (!TcpClient->Connected() || ReaderStopped_) {
    throw TSocketError(FormatMessage(MessageId::NotConnected));
  }
  WaitUntilNothingOverdue();
  return Transmit(WithLineEnd(command), true, command);
}

std::shared_ptr<AnswerState> TThreadedKorvaneTS3::Transmit(const std::string& bytes, bool waitForAnswer,
                                                           const std::string& command, bool restoring) {
  std::lock_guard wire(WireMutex);
  // Pacing: the one place where every line of every thread passes.
  Gate->BeforeWrite();
  ExpectedAnswers::Mark mark;
  ExpectedAnswers::Ticket ticket;
  std::shared_ptr<AnswerState> state;
  std::string word;  // the command word of a waited line
  {
    std::lock_guard lock(Hub->mutex);
    // While a lost session is set up again only its own lines go out.
    if (!Shared->ended.empty() && !restoring) throw TSocketError(Shared->ended);
    if (waitForAnswer && !Expected->EndsAnsweredLine(bytes)) {
      throw TUsageError(FormatMessage(MessageId::NothingToAnswer));
    }
    // A line whose log entry fails is neither enqueued nor written.
    LogSentLine(bytes);
    if (waitForAnswer) {
      // With nothing on its way, what the buffer holds is nobody's answer.
      if (Expected->Empty()) {
        ReceiveBuffer.clear();
        Framer->Reset();
      }
      word = CommandWord(command);
      LastCommand = word;
    }
    mark = Expected->Checkpoint();
    ticket = Expected->Sent(bytes, waitForAnswer);
    if (waitForAnswer) {
      state = std::make_shared<AnswerState>(Hub, std::move(word));
      state->lines = std::move(SpareLines());
      // Kept only when it may be needed again: to send it again after a
      // flood refusal, or to remember it for a reconnect.
      if (FloodRetries.load() > 0 || ReconnectOn) {
        state->bytes = bytes;
        state->wholeLine = Expected->SentOneWholeLine(mark);
      }
      Shared->awaited.emplace_back(ticket, state);
    }
  }
  try {
    TcpClient->Write(bytes);
  } catch (...) {
    std::lock_guard lock(Hub->mutex);
    Expected->Rollback(mark);
    // The connection may have ended meanwhile, and its end settled them all.
    if (const auto awaited = Shared->FindAwaited(ticket); state && awaited != Shared->awaited.end()) {
      Shared->awaited.erase(awaited);
    }
    throw;
  }
  return state;
}

void TThreadedKorvaneTS3::WaitUntilNothingOverdue() {
  std::unique_lock lock(Hub->mutex);
  // Ends when the late answer comes, or when the reader ends the connection
  // because it stayed out a further timeout.
  Hub->changed.wait(lock, [&] { return !Shared->ended.empty() || !Expected->Overdue(); });
  if (!Shared->ended.empty()) throw TSocketError(Shared->ended);
}

std::vector<std::string> TThreadedKorvaneTS3::AwaitAnswer(AnswerState& state) {
  std::unique_lock lock(Hub->mutex);
  ++Shared->waitingCallers;
  while (state.outcome == Outcome::Waiting) {
    if (Shared->reading != Exchange::Reading::Nobody) {
      Hub->changed.wait(lock);
      continue;
    }
    // Nobody reads: this caller does, until its own answer has come.
    Shared->reading = Exchange::Reading::Caller;
    while (state.outcome == Outcome::Waiting) {
      // Teardown interrupts every read: no answer will come.
      if (ReaderThread->StopRequested()) {
        Settle(state, Outcome::Ended, FormatMessage(MessageId::NotConnected));
        break;
      }
      ReadStep(lock);
    }
    Shared->reading = Exchange::Reading::Nobody;
    // Another caller still waits: it reads on.
    if (Shared->waitingCallers > 1) Hub->changed.notify_all();
  }
  --Shared->waitingCallers;
  Shared->lastWait = Clock::now();
  switch (state.outcome) {
    case Outcome::Answered:
      return std::move(state.lines);
    case Outcome::TimedOut:
      throw TTimeoutError();
    default:
      throw TSocketError(state.ended);
  }
}

std::vector<std::string> TThreadedKorvaneTS3::AwaitFinalAnswer(AnswerState& first) {
  AnswerState* state = &first;
  std::shared_ptr<AnswerState> again;  // the state of the latest retry
  for (int32_t retries = 0;; ++retries) {
    std::vector<std::string> lines = AwaitAnswer(*state);
    if (lines.empty()) return lines;  // never: an answer ends with its error line
    // Only a line sent whole can be sent again as it stands.
    const auto pause = state->wholeLine ? detail::FloodRetryWait(lines.back(), retries, FloodRetries)
                                        : std::nullopt;
    if (!pause) {
      if (ReconnectOn && !state->bytes.empty() && detail::ReadInt("id", lines.back()) == 0) {
        std::lock_guard lock(Hub->mutex);
        Session->Accepted(state->bytes);
      }
      return lines;
    }
    // Counted from the refusal: with several lines in flight, the waits of
    // the later ones have passed while the earlier ones were sent again.
    std::this_thread::sleep_until(state->arrived + *pause);
    if (!TcpClient->Connected() || ReaderStopped_) throw TSocketError(FormatMessage(MessageId::NotConnected));
    WaitUntilNothingOverdue();
    again = Transmit(state->bytes, true, state->command);
    state = again.get();
  }
}

TAnswer TThreadedKorvaneTS3::Collect(AnswerState& state) {
  TAnswer answer{AwaitFinalAnswer(state), state.command};
  if (answer.Lines.empty()) return answer;  // never: an answer ends with its error line
  TError error;
  ReadErrorLine(answer.Lines.back(), answer.Command, error);
  if (IsRefusal(error)) ThrowRefusal(error);
  return answer;
}

bool TThreadedKorvaneTS3::TakeAnswerLines() {
  const std::chrono::milliseconds poll(PollInterval_);
  for (int64_t waited = PollInterval_;; waited += PollInterval_) {
    if (AnswerLock->TakeWithin(poll)) return true;
    const int32_t timeout = Timeout_;
    if (timeout >= 0 && waited > timeout) return false;
  }
}

uint64_t TThreadedKorvaneTS3::CurrentAnswerToken() { return AnswerHold.load(); }

void TThreadedKorvaneTS3::ReleaseAnswerToken(uint64_t token) {
  if ((token & kHeld) == 0) return;
  if (!AnswerHold.compare_exchange_strong(token, token & ~kHeld)) return;
  AnswerHolder = std::thread::id();
  AnswerLock->Give();
}

void TThreadedKorvaneTS3::ReleaseAnswer() { ReleaseAnswerToken(AnswerHold.load()); }

// ---- reading -----------------------------------------------------------------------

void TThreadedKorvaneTS3::ThreadRun() {
  {
    std::unique_lock lock(Hub->mutex);
    // Parked while callers wait, and for a grace after the last wait ended.
    while (!ReaderThread->StopRequested()) {
      const bool callersWait = Shared->waitingCallers > 0 || Shared->reading != Exchange::Reading::Nobody;
      const Clock::time_point resume = Shared->lastWait + kReaderGrace;
      if (!callersWait && Clock::now() >= resume) break;
      Shared->readerPark.wait_until(lock, callersWait ? Clock::now() + kReaderGrace : resume);
    }
    if (ReaderThread->StopRequested()) return;
    if (Shared->lost && !ReconnectOn) {
      // Switched off while the connection was lost: it stays lost.
      ReaderStopped_ = true;
      ReaderThread->Stop();
      Hub->changed.notify_all();
      return;
    }
    if (Shared->lost) {
      lock.unlock();
      Reconnect();
      return;
    }
    Shared->reading = Exchange::Reading::ReaderThread;
    ReadStep(lock);
    Shared->reading = Exchange::Reading::Nobody;
    // A caller that began to wait meanwhile reads on.
    if (Shared->waitingCallers > 0) Hub->changed.notify_all();
  }
  try {
    KeepAlive();
  } catch (const TKorvaneError&) {
    // The connection is going; the next read finds out.
  }
}

void TThreadedKorvaneTS3::Reconnect() {
  {
    // Taken so that no sender is between its check and its write: every
    // later one finds the connection ended.
    std::lock_guard wire(WireMutex);
    TcpClient->Close();
  }
  bool unproved = false;
  std::string why;
  {
    std::lock_guard lock(Hub->mutex);
    unproved = std::exchange(SessionUnproved, false);
    why = Shared->ended;
  }
  if (unproved) {
    // A session restored but lost before it proved itself was a failed attempt.
    AttemptFailed(why);
    if (ReaderStopped_) return;
  }
  {
    std::unique_lock lock(Hub->mutex);
    const std::chrono::milliseconds pause = Backoff->Next();
    Shared->readerPark.wait_for(lock, pause, [&] { return ReaderThread->StopRequested() || !ReconnectOn; });
    if (ReaderThread->StopRequested() || !ReconnectOn) return;
  }
  // A failed attempt leaves the connection lost: the next pass tries again
  // after a longer pause.
  try {
    TcpClient->Connect();
  } catch (const TKorvaneError& failure) {
    AttemptFailed(failure.what());
    return;
  }
  if (const std::optional<std::string> failure = RestoreSession()) {
    AttemptFailed(*failure);
    return;
  }
  {
    std::lock_guard lock(Hub->mutex);
    Shared->ended.clear();
    Shared->lost = false;
    if (RestoredNeedsProof) {
      SessionUnproved = true;
    } else {
      Backoff->Reset();
      FailedAttempts = 0;
    }
  }
  NotifyDelivery::QueueConnectionEvent(Delivery, NotifyDelivery::ConnectionEvent::Restored, std::string());
}

void TThreadedKorvaneTS3::AttemptFailed(const std::string& why) {
  {
    std::lock_guard lock(Hub->mutex);
    if (ReconnectAttempts == 0 || ++FailedAttempts < ReconnectAttempts) return;
    // Given up: the connection stays ended, as without reconnecting.
    ReaderStopped_ = true;
    ReaderThread->Stop();
  }
  Hub->changed.notify_all();
  NotifyDelivery::QueueConnectionEvent(Delivery, NotifyDelivery::ConnectionEvent::GaveUp, why);
}

std::optional<std::string> TThreadedKorvaneTS3::RestoreSession() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(Hub->mutex);
    lines = Session->Replay();
  }
  for (const std::string& line : lines) {
    try {
      const std::shared_ptr<AnswerState> state = Transmit(line + "\n\r", true, line, /*restoring=*/true);
      const std::vector<std::string> answer = AwaitAnswer(*state);
      if (answer.empty()) return FormatMessage(MessageId::ConnectionLost);
      TError error;
      ReadErrorLine(answer.back(), state->command, error);
      if (error.id != 0) return TTS3Error(error).what();
    } catch (const TKorvaneError& failure) {
      return failure.what();
    }
  }
  return std::nullopt;
}

void TThreadedKorvaneTS3::ReadStep(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  char byte;
  try {
    byte = static_cast<char>(TcpClient->ReadByte());
  } catch (const TReadTimeoutError&) {
    SilentPoll();
    lock.lock();
    return;
  } catch (...) {
    EndConnection(FormatMessage(MessageId::ConnectionLost), /*close=*/false);
    lock.lock();
    return;
  }
  lock.lock();
  try {
    ReceiveBytes(byte, lock);
  } catch (const std::exception& failure) {
    // The bytes are taken from the connection but not handled (the raw log
    // could not be written): nothing read after them could be trusted.
    if (lock.owns_lock()) lock.unlock();
    EndConnection(failure.what(), /*close=*/true);
    lock.lock();
  }
}

void TThreadedKorvaneTS3::ReceiveBytes(char byte, std::unique_lock<std::mutex>& lock) {
  const size_t maxAnswerSize = MaxAnswerSize();
  // Any byte, a notification's too, restarts the counted silence.
  Expected->Heard();
  std::string received;  // for the raw log
  // Bytes that have already arrived are taken in the same pass, line after
  // line: one lock for all of them, not one per byte or per line.
  const auto event = detail::FrameReadBytes(*Framer, ReceiveBuffer, *TcpClient, maxAnswerSize, byte,
                                            [&](std::string_view bytes) {
                                              if (RawLog) received.append(bytes);
                                            });
  // The log gets every byte before the reader may wait for the next.
  LogReceived(received);
  if (ReceiveBuffer.size() > maxAnswerSize) {
    lock.unlock();
    EndConnection(FormatMessage(MessageId::AnswerTooLarge, {static_cast<int64_t>(maxAnswerSize)}), true);
    lock.lock();
    return;
  }
  if (event == Event::Notification) {
    // Notifications leave the buffer whether or not anybody listens, so that
    // they never stand in front of an answer. They keep their order: the
    // next reader starts only after this one has queued it.
    std::string text = detail::DecodeUtf8Lenient(Framer->Notification());
    lock.unlock();
    if (OnNotify) NotifyDelivery::Queue(Delivery, SplitNotification(text));
    lock.lock();
    return;
  }
  if (event != Event::AnswerComplete) return;

  // The answer leaves the buffer for one of this thread's, which gives the
  // buffer its room back: a steady flow of answers allocates nothing here.
  thread_local std::string rawAnswer;
  rawAnswer.swap(ReceiveBuffer);
  ReceiveBuffer.clear();
  Framer->Reset();
  const ExpectedAnswers::Ticket owner = Expected->Answered();
  const auto awaited = Shared->FindAwaited(owner);
  if (owner == ExpectedAnswers::kNobody || awaited == Shared->awaited.end()) {
    // Dropped. A caller held back behind an overdue answer may go on now.
    detail::LetGoOfLargeRoom(rawAnswer);
    Hub->changed.notify_all();
    return;
  }
  const std::shared_ptr<AnswerState> state = std::move(awaited->second);
  Shared->awaited.erase(awaited);
  // Split into the room the caller brought along from its last answer.
  std::vector<std::string> lines = std::move(state->lines);
  // A long answer is split without the lock, so that other threads can send
  // meanwhile; a short one costs less than letting go of the lock and
  // taking it again.
  const bool longAnswer = rawAnswer.size() > kSplitUnderLock;
  if (longAnswer) lock.unlock();
  detail::SplitAnswerLinesInto(rawAnswer, lines);
  detail::LetGoOfLargeRoom(rawAnswer);
  if (longAnswer) lock.lock();
  state->lines = std::move(lines);
  state->arrived = Clock::now();
  Settle(*state, Outcome::Answered);
  Hub->changed.notify_all();
}

void TThreadedKorvaneTS3::SilentPoll() {
  if (ReaderThread->StopRequested()) return;
  ExpectedAnswers::Verdict verdict;
  {
    std::lock_guard lock(Hub->mutex);
    verdict = Expected->SilentPoll(PollInterval_, Timeout_);
    // Their answers may still come; they are dropped when they do.
    for (ExpectedAnswers::Ticket ticket : verdict.tickets) {
      const auto awaited = Shared->FindAwaited(ticket);
      if (awaited == Shared->awaited.end()) continue;
      Settle(*awaited->second, Outcome::TimedOut);
      Shared->awaited.erase(awaited);
    }
    if (!verdict.tickets.empty()) Hub->changed.notify_all();
  }
  if (verdict.kind == ExpectedAnswers::Verdict::EndConnection) {
    EndConnection(FormatMessage(MessageId::AnswerOverdue), /*close=*/true);
  }
}

void TThreadedKorvaneTS3::EndConnection(const std::string& why, bool close) {
  bool reconnect = false;
  bool newlyLost = false;
  {
    std::lock_guard lock(Hub->mutex);
    if (Shared->ended.empty()) Shared->ended = why;
    Expected->Clear();
    ReceiveBuffer.clear();
    Framer->Reset();
    for (auto& [ticket, state] : Shared->awaited) Settle(*state, Outcome::Ended, Shared->ended);
    Shared->awaited.clear();
    // The reader thread makes the connection again (at its next pass).
    reconnect = ReconnectOn && !ReaderThread->StopRequested();
    newlyLost = reconnect && !Shared->lost;
    if (reconnect) {
      Shared->lost = true;
    } else {
      ReaderStopped_ = true;
    }
    Shared->readerPark.notify_all();
  }
  Hub->changed.notify_all();
  if (newlyLost) NotifyDelivery::QueueConnectionEvent(Delivery, NotifyDelivery::ConnectionEvent::Lost, why);
  if (!reconnect) ReaderThread->Stop();
  if (close) TcpClient->Close();
}

// ---- answers collected later -------------------------------------------------------

namespace detail {

void KeepRoomForNextAnswer(std::vector<std::string>&& lines) {
  LetGoOfLargeRoom(lines);
  SpareLines() = std::move(lines);
}

TAnswer CollectAnswer(AnswerState& state) {
  // A future's Get runs while its client lives or after it is gone (null
  // then), never while it is destroyed: the pointer needs no lock.
  TThreadedKorvaneTS3* const client = state.hub->client.load();
  if (client == nullptr) throw TSocketError(FormatMessage(MessageId::NotConnected));
  return client->Collect(state);
}

bool AnswerArrived(const AnswerState& state) {
  std::lock_guard lock(state.hub->mutex);
  return state.outcome != Outcome::Waiting || state.hub->client == nullptr;
}

}  // namespace detail

}  // namespace korvane
