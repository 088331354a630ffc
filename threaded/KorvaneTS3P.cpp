// The threaded query client: a reader thread frames answers and
// notifications, and every answer goes to the caller its line belongs to.
//
// One waited command, in order:
//   caller: takes CommandSlot; waits while an answer given up on is still to
//           come; logs, enqueues (Expected) and writes its line as one step;
//           waits for the reader's decision
//   reader: at an answer's error line asks Expected whose answer it is: this
//           caller's is handed over and the caller woken, anybody else's is
//           dropped
//   caller: gives CommandSlot back (the next caller may send now), takes
//           AnswerLock (the previous caller may still read its lines; it
//           waits no longer than its timeout), fills AnswerLines, reads them,
//           gives AnswerLock back (ReleaseAnswer; command methods do it
//           through their lease)
// The reader counts silence in polls and Expected decides what it means: a
// caller that waited too long is woken with a timeout, and its answer is
// overdue. An answer overdue for a further timeout, an answer beyond the
// maximum size or a lost connection end the connection; every caller that
// waits hears why.
#include "korvane/KorvaneTS3P.h"

#include <utility>

#include "platform/BinarySemaphore.h"
#include "platform/SshClient.h"
#include "platform/TcpClient.h"
#include "query/AnswerFraming.h"
#include "query/ExpectedAnswers.h"
#include "query/Messages.h"
#include "query/Utf8Decoding.h"
#include "query/WaitCursor.h"
#include "threaded/Notifications.h"
#include "threaded/TestThread.h"

namespace korvane {

namespace {

using detail::ExpectedAnswers;
using detail::FormatMessage;
using detail::MessageId;
using Event = detail::AnswerFramer::Event;
constexpr int32_t kDefaultTimeout = 5000;
constexpr int32_t kLongTimeout = 13371337;
constexpr uint64_t kHeld = 1;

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

}  // namespace

// What the reader and the waiting caller exchange, under StateMutex.
struct TThreadedKorvaneTS3::Exchange {
  enum class Outcome { Waiting, Answered, TimedOut, Ended };
  ExpectedAnswers::Ticket waiter = ExpectedAnswers::kNobody;  // the caller whose line is on the wire
  Outcome outcome = Outcome::Waiting;
  std::vector<std::string> lines;  // its answer, once Answered
  std::string ended;               // why the connection ended, once it has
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
      Framer(std::make_unique<detail::AnswerFramer>(/*cutNotifications=*/true)),
      Shared(std::make_unique<Exchange>()),
      Delivery(std::make_shared<NotifyDelivery>()) {
  // The base constructor could only reach its own SetTimeout.
  SetTimeout(kDefaultTimeout);
  LongTimeout = kLongTimeout;
  PollInterval_ = pollInterval > 0 ? pollInterval : 1000;
  TcpClient->SetReadTimeout(PollInterval_);
  Delivery->handler = &OnNotify;
  ReaderThread->Start();
}

TThreadedKorvaneTS3::~TThreadedKorvaneTS3() {
  ReaderThread->Stop();
  TcpClient->Interrupt();  // a blocked read returns now, not after a poll
  // On the main thread this delivers queued notifications; a handler that
  // fails there has nobody left to tell.
  ReaderThread->WaitDroppingFailures();
  Delivery->Close();  // later ones find the client gone
}

void TThreadedKorvaneTS3::SetTimeout(int32_t milliseconds) { Timeout_ = milliseconds; }

// ---- caller's side ---------------------------------------------------------------

void TThreadedKorvaneTS3::SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd) {
  if (!TcpClient->Connected() || ReaderStopped_) {
    throw TSocketError(FormatMessage(MessageId::NotConnected));
  }
  const std::string bytes = appendLineEnd ? command + "\n\r" : command;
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
  Transmit(bytes, true, command);
  cursor.ShowWhileWaiting();
  std::vector<std::string> lines = AwaitAnswer();
  // The next caller may send now, while this one may still wait for the lines.
  slot.Give();
  if (!TakeAnswerLines()) throw TTimeoutError();  // its answer is dropped
  AnswerLines = std::move(lines);
  AnswerCommand = CommandWord(command);
  // This caller holds the answer lines now, under a new generation.
  AnswerHold = ((AnswerHold.load() >> 1) + 1) << 1 | kHeld;
  AnswerHolder = std::this_thread::get_id();
}

uint64_t TThreadedKorvaneTS3::Transmit(const std::string& bytes, bool waitForAnswer, const std::string& command) {
  std::lock_guard wire(WireMutex);
  ExpectedAnswers::Mark mark;
  ExpectedAnswers::Ticket ticket;
  {
    std::lock_guard lock(StateMutex);
    if (!Shared->ended.empty()) throw TSocketError(Shared->ended);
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
      LastCommand = CommandWord(command);
    }
    mark = Expected->Checkpoint();
    ticket = Expected->Sent(bytes, waitForAnswer);
    if (waitForAnswer) {
      Shared->waiter = ticket;
      Shared->outcome = Exchange::Outcome::Waiting;
    }
  }
  try {
    TcpClient->Write(bytes);
  } catch (...) {
    std::lock_guard lock(StateMutex);
    Expected->Rollback(mark);
    if (waitForAnswer) Shared->waiter = ExpectedAnswers::kNobody;
    throw;
  }
  return ticket;
}

void TThreadedKorvaneTS3::WaitUntilNothingOverdue() {
  std::unique_lock lock(StateMutex);
  // Ends when the late answer comes, or when the reader ends the connection
  // because it stayed out a further timeout.
  StateChanged.wait(lock, [&] { return !Shared->ended.empty() || !Expected->Overdue(); });
  if (!Shared->ended.empty()) throw TSocketError(Shared->ended);
}

std::vector<std::string> TThreadedKorvaneTS3::AwaitAnswer() {
  std::unique_lock lock(StateMutex);
  StateChanged.wait(lock, [&] { return Shared->outcome != Exchange::Outcome::Waiting; });
  Shared->waiter = ExpectedAnswers::kNobody;
  switch (Shared->outcome) {
    case Exchange::Outcome::Answered:
      return std::move(Shared->lines);
    case Exchange::Outcome::TimedOut:
      throw TTimeoutError();
    default:
      throw TSocketError(Shared->ended);
  }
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

// ---- reader's side -------------------------------------------------------------

void TThreadedKorvaneTS3::ThreadRun() {
  char byte;
  try {
    byte = static_cast<char>(TcpClient->ReadByte());
  } catch (const TReadTimeoutError&) {
    SilentPoll();
    return;
  } catch (...) {
    EndConnection(FormatMessage(MessageId::ConnectionLost), /*close=*/false);
    return;
  }
  try {
    ReceiveBytes(byte);
  } catch (const std::exception& failure) {
    // The bytes are taken from the connection but not handled (the raw log
    // could not be written): nothing read after them could be trusted.
    EndConnection(failure.what(), /*close=*/true);
  }
}

void TThreadedKorvaneTS3::ReceiveBytes(char byte) {
  const size_t maxAnswerSize = MaxAnswerSize();
  std::unique_lock lock(StateMutex);
  // Any byte, a notification's too, restarts the counted silence.
  Expected->Heard();
  auto event = Framer->Add(ReceiveBuffer, byte);
  std::string received;  // for the raw log
  if (RawLog) received += byte;
  // Bytes that have already arrived are taken in the same pass, up to the
  // next line end: one lock per line, not per byte.
  while (event == Event::None && TcpClient->Buffered() > 0 && ReceiveBuffer.size() <= maxAnswerSize) {
    byte = static_cast<char>(TcpClient->ReadByte());
    event = Framer->Add(ReceiveBuffer, byte);
    if (RawLog) received += byte;
  }
  // The log gets every byte before the reader may wait for the next.
  LogReceived(received);
  if (ReceiveBuffer.size() > maxAnswerSize) {
    lock.unlock();
    EndConnection(FormatMessage(MessageId::AnswerTooLarge, {static_cast<int64_t>(maxAnswerSize)}), true);
    return;
  }
  if (event == Event::Notification) {
    // Notifications leave the buffer whether or not anybody listens, so that
    // they never stand in front of an answer.
    std::string text = detail::DecodeUtf8Lenient(Framer->Notification());
    lock.unlock();
    if (OnNotify) NotifyDelivery::Queue(Delivery, SplitNotification(text));
    return;
  }
  if (event != Event::AnswerComplete) return;

  std::string rawAnswer = std::move(ReceiveBuffer);
  ReceiveBuffer.clear();
  Framer->Reset();
  const ExpectedAnswers::Ticket owner = Expected->Answered();
  if (owner == ExpectedAnswers::kNobody || owner != Shared->waiter) {
    // Dropped. A caller held back behind an overdue answer may go on now.
    StateChanged.notify_all();
    return;
  }
  lock.unlock();
  std::vector<std::string> lines = detail::SplitAnswerLines(rawAnswer);
  lock.lock();
  if (Shared->waiter == owner && Shared->outcome == Exchange::Outcome::Waiting) {
    Shared->lines = std::move(lines);
    Shared->outcome = Exchange::Outcome::Answered;
  }
  StateChanged.notify_all();
}

void TThreadedKorvaneTS3::SilentPoll() {
  if (ReaderThread->StopRequested()) return;
  ExpectedAnswers::Verdict verdict;
  {
    std::lock_guard lock(StateMutex);
    verdict = Expected->SilentPoll(PollInterval_, Timeout_);
    if (verdict.kind == ExpectedAnswers::Verdict::GiveUp && verdict.ticket == Shared->waiter &&
        Shared->outcome == Exchange::Outcome::Waiting) {
      // Its answer may still come; it is dropped when it does.
      Shared->outcome = Exchange::Outcome::TimedOut;
      StateChanged.notify_all();
    }
  }
  if (verdict.kind == ExpectedAnswers::Verdict::EndConnection) {
    EndConnection(FormatMessage(MessageId::AnswerOverdue), /*close=*/true);
  }
}

void TThreadedKorvaneTS3::EndConnection(const std::string& why, bool close) {
  {
    std::lock_guard lock(StateMutex);
    if (Shared->ended.empty()) Shared->ended = why;
    Expected->Clear();
    ReceiveBuffer.clear();
    Framer->Reset();
    if (Shared->waiter != ExpectedAnswers::kNobody && Shared->outcome == Exchange::Outcome::Waiting) {
      Shared->outcome = Exchange::Outcome::Ended;
    }
    ReaderStopped_ = true;
  }
  StateChanged.notify_all();
  ReaderThread->Stop();
  if (close) TcpClient->Close();
}

}  // namespace korvane
