// The threaded query client: the locks and the I/O around its answer
// router (threaded/AnswerRouter.h), which decides whose answer arrived,
// when a wait ends, when a line may go and who reads the connection next.
//
// What guards what:
//   WireMutex   one sender at a time, from the router's word on its line
//               through its log entry to the end of its write, so that the
//               lines leave in the router's order;
//   Hub's lock  the router, ReceiveBuffer and its framing, LastCommand,
//               RawLog and every AnswerState; never held across a write or
//               a blocking read. Hub->changed wakes waiting callers (an
//               answer arrived, the reading or a command turn came free, a
//               line may go, the first line came), ReaderPark the parked
//               reader thread;
//   AnswerLock  the answer lines of the blocking commands belong to one
//               caller at a time; AnswerHold names that caller's hold.
//
// One waited command, in order:
//   caller: takes the command turn; logs, enqueues and writes its line
//           (Transmit); waits for its answer, reading the connection while
//           nobody else does (AwaitAnswer)
//   reader: at an answer's error line asks the router whose answer it is:
//           it goes into that caller's AnswerState, anybody else's is
//           dropped
//   caller: ends the command turn (the next caller may send now), takes
//           AnswerLock (the previous caller may still read its lines; it
//           waits no longer than its timeout), fills AnswerLines, reads
//           them, gives AnswerLock back (ReleaseAnswer; command methods do
//           it through their lease)
// A command sent for later (SendCommandAsync) takes no command turn; its
// future waits and reads like a waiting caller.
#include "korvane/KorvaneTS3P.h"

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <utility>

#include "errors/Messages.h"
#include "platform/BinarySemaphore.h"
#include "platform/SshClient.h"
#include "platform/TcpClient.h"
#include "query/AnswerFields.h"
#include "query/AnswerFraming.h"
#include "query/FloodControl.h"
#include "query/WaitCursor.h"
#include "query/WireGate.h"
#include "threaded/AnswerRouter.h"
#include "threaded/AnswerState.h"
#include "threaded/Notifications.h"
#include "threaded/SessionMemory.h"
#include "threaded/TestThread.h"

namespace korvane {

namespace {

using detail::AnswerRouter;
using detail::AnswerState;
using detail::FormatMessage;
using detail::MessageId;
using Clock = std::chrono::steady_clock;
using Outcome = AnswerState::Outcome;
using Sending = AnswerRouter::Sending;
constexpr int32_t kDefaultTimeout = 5000;
constexpr int32_t kLongTimeout = 13371337;
constexpr uint64_t kHeld = 1;
// Answers up to this size are split into lines under the lock.
constexpr size_t kSplitUnderLock = 4 * 1024;

// Runs its action once: by Now(), or at the end of the scope.
template <class Action>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(Action action) : action_(std::move(action)) {}
  ~AtScopeEnd() { Now(); }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

  void Now() {
    if (!done_) {
      done_ = true;
      action_();
    }
  }

 private:
  Action action_;
  bool done_ = false;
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

// The raw answer the reading thread took out of ReceiveBuffer last, in a
// buffer of that thread: taken in turns, the two give each other their room,
// so a steady flow of answers allocates nothing here.
std::string& RawAnswer() {
  thread_local std::string raw;
  return raw;
}

// An awaited answer is decided: Answered, TimedOut or Ended (and why).
void Settle(AnswerState& state, Outcome outcome, const std::string& why = {}) {
  state.outcome = outcome;
  state.ended = why;
}

}  // namespace

struct TThreadedKorvaneTS3::Handover {
  enum What { Nothing, Notification, LongAnswer, Failure } what = Nothing;
  std::string text{};  // the notification, or why the connection has to end
  std::shared_ptr<AnswerState> waiter{};  // LongAnswer: whose it is
  std::vector<std::string> lines{};       // LongAnswer: the room to split it into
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
      AnswerLock(std::make_unique<platform::BinarySemaphore>()),
      ReaderThread(std::make_unique<TTestThread>([this] { ThreadRun(); })),
      Hub(std::make_shared<detail::AnswerHub>()),
      Router(std::make_unique<AnswerRouter>()),
      Delivery(std::make_shared<NotifyDelivery>()),
      Backoff(std::make_unique<detail::ReconnectBackoff>(std::chrono::seconds(1), std::chrono::minutes(1))),
      Session(std::make_unique<detail::SessionMemory>()) {
  // The base constructor could only reach its own SetTimeout.
  SetTimeout(kDefaultTimeout);
  LongTimeout = kLongTimeout;
  PollInterval_ = pollInterval > 0 ? pollInterval : 1000;
  TcpClient->SetReadTimeout(PollInterval_);
  // Notifications never stand in front of an answer.
  CutNotifications();
  Delivery->client = this;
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
    Router->TearDown();
    ReaderPark.notify_all();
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
    const std::string gone = FormatMessage(MessageId::NotConnected);
    for (const auto& waiter : Router->End(gone, /*reconnectOn=*/false).waiters) Settle(*waiter, Outcome::Ended, gone);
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
  Router->CountAttemptsAgain();
  RestoredNeedsProof = restoredNeedsProof;
  if (!on) Session->Forget();
  ReconnectOn = on;
  ReaderPark.notify_all();  // a pause before reconnecting ends
}

std::string TThreadedKorvaneTS3::Greeting(int32_t timeoutMs) {
  std::unique_lock lock(Hub->mutex);
  const auto cameOrEnded = [&] { return FirstLineArrived() || Router->Ended(); };
  if (timeoutMs > 0) {
    Hub->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), cameOrEnded);
  } else {
    Hub->changed.wait(lock, cameOrEnded);
  }
  if (FirstLineArrived()) return FirstLineText();
  if (Router->Ended()) throw TSocketError(Router->Why());
  throw TTimeoutError();
}

void TThreadedKorvaneTS3::ReconnectProved() {
  std::lock_guard lock(Hub->mutex);
  if (Router->Proved()) Backoff->Reset();
}

// ---- caller's side ---------------------------------------------------------------

void TThreadedKorvaneTS3::SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd) {
  if (!TcpClient->Connected() || ReaderStopped_) {
    throw TSocketError(FormatMessage(MessageId::NotConnected));
  }
  const std::string& bytes = appendLineEnd ? WithLineEnd(command) : command;
  if (!waitForAnswer) {
    detail::WaitCursorScope cursor(WaitCursor);
    Transmit(bytes, command, Line::Unwaited);
    return;
  }
  // Still held, this thread's previous answer would hold back the next one.
  if (AnswerHolder.load() == std::this_thread::get_id()) ReleaseAnswer();

  TakeCommandTurn();
  AtScopeEnd turn([this] { EndCommandTurn(); });
  detail::WaitCursorScope cursor(WaitCursor);
  const std::shared_ptr<AnswerState> state = Transmit(bytes, command, Line::Waited);
  cursor.ShowWhileWaiting();
  std::vector<std::string> lines = AwaitFinalAnswer(*state);
  // The next caller may send now, while this one may still wait for the lines.
  turn.Now();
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
  return Transmit(WithLineEnd(command), command, Line::Waited);
}

void TThreadedKorvaneTS3::TakeCommandTurn() {
  std::unique_lock lock(Hub->mutex);
  Hub->changed.wait(lock, [&] { return Router->CommandTurnFree(); });
  Router->TakeCommandTurn();
}

void TThreadedKorvaneTS3::EndCommandTurn() {
  {
    std::lock_guard lock(Hub->mutex);
    Router->EndCommandTurn();
  }
  Hub->changed.notify_all();
}

std::shared_ptr<AnswerState> TThreadedKorvaneTS3::Transmit(const std::string& bytes, const std::string& command,
                                                           Line line) {
  std::shared_ptr<AnswerState> state;
  if (line != Line::Unwaited) {
    state = std::make_shared<AnswerState>(Hub, CommandWord(command));
    state->lines = std::move(SpareLines());
    // Kept only when it may be needed again: to send it again after a
    // flood refusal, or to remember it for a reconnect.
    if (FloodRetries.load() > 0 || ReconnectOn) state->bytes = bytes;
  }
  while (!TryTransmit(bytes, state, line)) WaitUntilSendable(line);
  return state;
}

bool TThreadedKorvaneTS3::TryTransmit(const std::string& bytes, const std::shared_ptr<AnswerState>& state,
                                      Line line) {
  std::lock_guard wire(WireMutex);
  // Pacing: the one place where every line of every thread passes.
  Gate->BeforeWrite();
  Sending sending;
  {
    std::lock_guard lock(Hub->mutex);
    sending = Router->Send(bytes, state, line == Line::Restoring);
    switch (sending.verdict) {
      case Sending::HeldBack:
        return false;
      case Sending::Ended:
        throw TSocketError(Router->Why());
      case Sending::NothingToAnswer:
        throw TUsageError(FormatMessage(MessageId::NothingToAnswer));
      case Sending::Go:
        break;
    }
    // A line whose log entry fails is not written, and its answer not awaited.
    try {
      LogSentLine(bytes);
    } catch (...) {
      Router->TakeBack(sending.mark);
      throw;
    }
    if (state) {
      // With nothing on its way, what the buffer holds is nobody's answer.
      if (sending.nothingOnItsWay) StartNewAnswer();
      LastCommand = state->command;
      state->wholeLine = sending.wholeLine;
    }
  }
  try {
    TcpClient->Write(bytes);
  } catch (...) {
    std::lock_guard lock(Hub->mutex);
    Router->TakeBack(sending.mark);
    throw;
  }
  return true;
}

void TThreadedKorvaneTS3::WaitUntilSendable(Line line) {
  std::unique_lock lock(Hub->mutex);
  // Ends when the late answer comes, or when the connection ends because it
  // stayed out a further timeout.
  Hub->changed.wait(lock, [&] { return !Router->HoldsBack(line == Line::Restoring); });
}

std::vector<std::string> TThreadedKorvaneTS3::AwaitAnswer(AnswerState& state) {
  bool reads = false;
  {
    std::unique_lock lock(Hub->mutex);
    Router->CallerWaits();
    Hub->changed.wait(lock, [&] { return state.outcome != Outcome::Waiting || Router->ReadingFree(); });
    // Nobody reads: this caller does, until its own answer has come.
    reads = state.outcome == Outcome::Waiting;
    if (reads) {
      Router->TakeReading(AnswerRouter::Reader::Caller);
    } else {
      Router->CallerDone(Clock::now());
    }
  }
  if (reads) ReadUntilSettled(state);
  // Settled under the lock, which this thread has taken since: no one
  // touches the state any more.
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
    again = Transmit(state->bytes, state->command, Line::Waited);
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
  AnswerRouter::ReaderTurn turn;
  {
    std::unique_lock lock(Hub->mutex);
    while ((turn = Router->ReaderThreadTurn(Clock::now(), ReconnectOn)).kind == AnswerRouter::ReaderTurn::Park) {
      ReaderPark.wait_until(lock, turn.until);
    }
    if (turn.kind == AnswerRouter::ReaderTurn::Stop) {
      // Everybody waiting heard of the end when the connection was lost.
      ReaderStopped_ = true;
      ReaderThread->Stop();
      return;
    }
  }
  switch (turn.kind) {
    case AnswerRouter::ReaderTurn::Reconnect:
      Reconnect();
      return;
    case AnswerRouter::ReaderTurn::Read:
      break;
    default:
      return;  // the client is going
  }
  ReadStep();
  {
    std::lock_guard lock(Hub->mutex);
    // A caller that began to wait meanwhile reads on.
    if (Router->PassReading()) Hub->changed.notify_all();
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
    unproved = Router->LostUnproved();
    why = Router->Why();
  }
  if (unproved) {
    // A session restored but lost before it proved itself was a failed attempt.
    AttemptFailed(why);
    if (ReaderStopped_) return;
  }
  {
    std::unique_lock lock(Hub->mutex);
    const std::chrono::milliseconds pause = Backoff->Next();
    ReaderPark.wait_for(lock, pause, [&] { return Router->TornDown() || !ReconnectOn; });
    if (Router->TornDown() || !ReconnectOn) return;
  }
  // A failed attempt leaves the connection lost: the next pass tries again
  // after a longer pause.
  try {
    TcpClient->Connect();
  } catch (const TKorvaneError& failure) {
    AttemptFailed(failure.what());
    return;
  }
  {
    // Nothing sent on an earlier connection, or on an earlier attempt, is
    // answered on this one.
    std::lock_guard lock(Hub->mutex);
    Router->NewConnection();
    StartNewConnection();
  }
  if (const std::optional<std::string> failure = RestoreSession()) {
    AttemptFailed(*failure);
    return;
  }
  {
    std::lock_guard lock(Hub->mutex);
    Router->Restored(RestoredNeedsProof);
    if (!RestoredNeedsProof) Backoff->Reset();
  }
  NotifyDelivery::QueueConnectionEvent(Delivery, NotifyDelivery::ConnectionEvent::Restored, std::string());
}

void TThreadedKorvaneTS3::AttemptFailed(const std::string& why) {
  {
    std::lock_guard lock(Hub->mutex);
    if (!Router->ReconnectFailed(ReconnectAttempts)) return;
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
      const std::shared_ptr<AnswerState> state = Transmit(line + "\n\r", line, Line::Restoring);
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

void TThreadedKorvaneTS3::ReadUntilSettled(AnswerState& state) {
  for (;;) {
    ReadStep();
    std::lock_guard lock(Hub->mutex);
    // Teardown cuts every read short: no answer will come.
    if (state.outcome == Outcome::Waiting && Router->TornDown()) {
      Router->GiveUp(state);
      Settle(state, Outcome::Ended, FormatMessage(MessageId::NotConnected));
    }
    if (state.outcome != Outcome::Waiting) {
      const bool readOn = Router->PassReading();
      Router->CallerDone(Clock::now());
      if (readOn) Hub->changed.notify_all();
      return;
    }
  }
}

void TThreadedKorvaneTS3::ReadStep() {
  uint8_t byte = 0;
  switch (AwaitByte(byte)) {
    case Arrival::Silence:
      SilentPoll();
      return;
    case Arrival::Ended:
      EndConnection(FormatMessage(MessageId::ConnectionLost), /*close=*/false);
      return;
    default:
      break;
  }
  Handover handover = TakeUnderLock(byte);
  switch (handover.what) {
    case Handover::Notification:
      // Notifications leave the buffer whether or not anybody listens. They
      // keep their order: the reading passes on only after this one is queued.
      if (NotifyDelivery::Listening(*this)) NotifyDelivery::Queue(Delivery, SplitNotification(handover.text));
      return;
    case Handover::LongAnswer:
      HandOverLongAnswer(handover);
      return;
    case Handover::Failure:
      EndConnection(handover.text, /*close=*/true);
      return;
    case Handover::Nothing:
      return;
  }
}

TThreadedKorvaneTS3::Handover TThreadedKorvaneTS3::TakeUnderLock(uint8_t byte) {
  std::lock_guard lock(Hub->mutex);
  // Any byte, a notification's too, restarts the counted silence.
  Router->Heard();
  const bool firstLineBefore = FirstLineArrived();
  Arrival arrival = Arrival::Bytes;
  Handover handover;
  try {
    arrival = TakeArrived(byte);
  } catch (const std::exception& failure) {
    // The bytes are taken from the connection but not handled (the raw log
    // could not be written): nothing read after them could be trusted.
    handover = {Handover::Failure, failure.what()};
  }
  switch (arrival) {
    case Arrival::TooLarge:
      handover = {Handover::Failure,
                  FormatMessage(MessageId::AnswerTooLarge, {static_cast<int64_t>(MaxAnswerSize())})};
      break;
    case Arrival::Notification:
      handover = {Handover::Notification, TakenNotification()};
      break;
    case Arrival::Answer:
      handover = RouteAnswer();
      break;
    default:
      break;
  }
  // Callers may go on: an answer came (to its caller, or dropped, and a
  // line held back behind it may go), or the connection's first line.
  if (arrival == Arrival::Answer || (!firstLineBefore && FirstLineArrived())) Hub->changed.notify_all();
  return handover;
}

TThreadedKorvaneTS3::Handover TThreadedKorvaneTS3::RouteAnswer() {
  std::string& raw = RawAnswer();
  raw.swap(ReceiveBuffer);
  StartNewAnswer();
  std::shared_ptr<AnswerState> waiter = Router->Answered();
  if (!waiter) {
    detail::LetGoOfLargeRoom(raw);
    return {};
  }
  // A long answer is split without the lock, so that other threads can send
  // meanwhile; a short one costs less than letting go of the lock and
  // taking it again. Either way into the room the caller brought along.
  if (raw.size() > kSplitUnderLock) return {Handover::LongAnswer, {}, waiter, std::move(waiter->lines)};
  detail::SplitAnswerLinesInto(raw, waiter->lines);
  detail::LetGoOfLargeRoom(raw);
  waiter->arrived = Clock::now();
  Settle(*waiter, Outcome::Answered);
  return {};
}

void TThreadedKorvaneTS3::HandOverLongAnswer(Handover& handover) {
  std::string& raw = RawAnswer();
  detail::SplitAnswerLinesInto(raw, handover.lines);
  detail::LetGoOfLargeRoom(raw);
  {
    std::lock_guard lock(Hub->mutex);
    handover.waiter->lines = std::move(handover.lines);
    handover.waiter->arrived = Clock::now();
    Settle(*handover.waiter, Outcome::Answered);
  }
  Hub->changed.notify_all();
}

void TThreadedKorvaneTS3::SilentPoll() {
  bool endConnection = false;
  {
    std::lock_guard lock(Hub->mutex);
    AnswerRouter::Silence silence = Router->SilentPoll(PollInterval_, Timeout_);
    // Their answers may still come; they are dropped when they do.
    for (const auto& waiter : silence.timedOut) Settle(*waiter, Outcome::TimedOut);
    if (!silence.timedOut.empty()) Hub->changed.notify_all();
    endConnection = silence.endConnection;
  }
  if (endConnection) EndConnection(FormatMessage(MessageId::AnswerOverdue), /*close=*/true);
}

void TThreadedKorvaneTS3::EndConnection(const std::string& why, bool close) {
  AnswerRouter::Ending ending;
  {
    std::lock_guard lock(Hub->mutex);
    ending = Router->End(why, ReconnectOn);
    StartNewAnswer();
    for (const auto& waiter : ending.waiters) Settle(*waiter, Outcome::Ended, Router->Why());
    // The reader thread makes the connection again (at its next pass), or stops.
    if (ending.readerStops) ReaderStopped_ = true;
    ReaderPark.notify_all();
  }
  Hub->changed.notify_all();
  if (ending.newlyLost) NotifyDelivery::QueueConnectionEvent(Delivery, NotifyDelivery::ConnectionEvent::Lost, why);
  if (ending.readerStops) ReaderThread->Stop();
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
