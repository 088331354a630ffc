// The threaded query client: a reader thread frames answers and
// notifications, three binary semaphores hand each answer to its caller.
//
// One waited command, in order:
//   caller: takes CommandSlot, notes the command, empties AnswerReady, writes
//   reader: at the answer's error line takes AnswerLock, fills AnswerLines,
//           gives AnswerReady
//   caller: wakes on AnswerReady, gives CommandSlot (the next caller may send
//           now), reads AnswerLines, gives AnswerLock back (ReleaseAnswer;
//           command methods do it through their lease)
// A timeout or a lost connection takes the reader's place: it takes
// AnswerLock, marks why, and wakes the caller, who gives the lock back and
// throws.
#include "korvane/KorvaneTS3P.h"

#include "platform/BinarySemaphore.h"
#include "platform/TcpClient.h"
#include "query/AnswerFraming.h"
#include "query/Messages.h"
#include "query/Utf8Decoding.h"
#include "query/WaitCursor.h"
#include "threaded/Notifications.h"
#include "threaded/TestThread.h"

namespace korvane {

namespace {
using Event = detail::AnswerFramer::Event;
constexpr int32_t kDefaultTimeout = 5000;
constexpr int32_t kLongTimeout = 13371337;
constexpr uint64_t kHeld = 1;
}  // namespace

TThreadedKorvaneTS3::TThreadedKorvaneTS3(const std::string& host, uint16_t port, bool logTraffic,
                                         int32_t pollInterval)
    : TKorvaneTS3(host, port, logTraffic),
      CommandSlot(std::make_unique<platform::BinarySemaphore>()),
      AnswerLock(std::make_unique<platform::BinarySemaphore>()),
      AnswerReady(std::make_unique<platform::BinarySemaphore>()),
      ReaderThread(std::make_unique<TTestThread>([this] { ThreadRun(); })),
      Framer(std::make_unique<detail::AnswerFramer>(/*cutNotifications=*/true)),
      Delivery(std::make_shared<NotifyDelivery>()) {
  // The base constructor could only reach its own SetTimeout.
  SetTimeout(kDefaultTimeout);
  LongTimeout = kLongTimeout;
  PollInterval_ = pollInterval > 0 ? pollInterval : 1000;
  Elapsed = -1;
  TcpClient->SetReadTimeout(PollInterval_);
  Delivery->handler = &OnNotify;
  ReaderThread->Start();
}

TThreadedKorvaneTS3::~TThreadedKorvaneTS3() {
  ReaderThread->Stop();
  TcpClient->Interrupt();  // a blocked read returns now, not after a poll
  ReaderThread->Wait();    // on the main thread this delivers queued notifications
  Delivery->Close();       // later ones find the client gone
}

void TThreadedKorvaneTS3::SetTimeout(int32_t milliseconds) { Timeout_ = milliseconds; }

// ---- caller's side ---------------------------------------------------------------

void TThreadedKorvaneTS3::SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd) {
  auto notConnected = [] { return TSocketError(detail::FormatMessage(detail::MessageId::NotConnected)); };
  if (!TcpClient->Connected() || ReaderStopped_) throw notConnected();
  const std::string bytes = appendLineEnd ? command + "\n\r" : command;

  if (!waitForAnswer) {
    {
      std::lock_guard lock(BufferMutex);
      // The server answers every line; that answer is nobody's to read.
      if (appendLineEnd && !command.empty()) ++OwedAnswers;
      LogSentLine(bytes);
    }
    TcpClient->Write(bytes);
    return;
  }

  CommandSlot->Take();
  TimedOut = false;
  ConnectionLost = false;
  Elapsed = 0;
  // Free between commands: empty it before an answer can be handed over.
  AnswerReady->TryTake();
  {
    std::lock_guard lock(BufferMutex);
    if (ReaderStopped_) {
      AnswerReady->Give();
      CommandSlot->Give();
      throw notConnected();
    }
    // Bytes of an answer still owed stay: they frame that answer's end.
    if (OwedAnswers == 0) {
      ReceiveBuffer.clear();
      Framer->Reset();
    }
    LastCommand = CommandWord(command);
    CallerWaiting = true;
    LogSentLine(bytes);
  }
  try {
    TcpClient->Write(bytes);
  } catch (...) {
    // Nothing was sent: leave the client as ready for the next command as before.
    {
      std::lock_guard lock(BufferMutex);
      CallerWaiting = false;
    }
    Elapsed = -1;
    AnswerReady->Give();
    CommandSlot->Give();
    throw;
  }

  detail::WaitCursorScope cursor(WaitCursor);
  AnswerReady->Take();
  AnswerReady->Give();
  const bool timedOut = TimedOut;
  const bool connectionLost = ConnectionLost;
  // The slot goes back only once this caller has its wake-up: a next caller
  // that emptied AnswerReady before that would take this caller's.
  CommandSlot->Give();
  if (timedOut || connectionLost) {
    AnswerLock->Give();
    if (timedOut) throw TTimeoutError();
    throw TSocketError(detail::FormatMessage(detail::MessageId::ConnectionLost));
  }
  // This caller holds the answer lines now, under a new generation.
  AnswerHold = ((AnswerHold.load() >> 1) + 1) << 1 | kHeld;
}

uint64_t TThreadedKorvaneTS3::CurrentAnswerToken() { return AnswerHold.load(); }

void TThreadedKorvaneTS3::ReleaseAnswerToken(uint64_t token) {
  if ((token & kHeld) == 0) return;
  if (AnswerHold.compare_exchange_strong(token, token & ~kHeld)) AnswerLock->Give();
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
    ReaderEnded();
    return;
  }
  try {
    ReceiveBytes(byte);
  } catch (...) {
    ReaderEnded();
  }
}

void TThreadedKorvaneTS3::ReceiveBytes(char byte) {
  // Any byte, a notification's too, restarts the waiting command's silence.
  if (Timeout_ >= 0 && Elapsed >= 0) Elapsed = 0;

  std::unique_lock lock(BufferMutex);
  auto event = Framer->Add(ReceiveBuffer, byte);
  std::string received;  // for the raw log
  if (RawLog) received += byte;
  // Bytes that have already arrived are taken in the same pass, up to the
  // next line end: one lock per line, not per byte.
  while (event == Event::None && TcpClient->Buffered() > 0) {
    byte = static_cast<char>(TcpClient->ReadByte());
    event = Framer->Add(ReceiveBuffer, byte);
    if (RawLog) received += byte;
  }
  // The log gets every byte before the reader may wait for the next.
  LogReceived(received);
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
  if (OwedAnswers > 0) {
    // The late answer of a command that timed out, or one sent without waiting.
    --OwedAnswers;
    return;
  }
  if (!CallerWaiting) return;  // nobody asked for it
  std::string command = LastCommand;
  lock.unlock();
  HandOver(std::move(rawAnswer), std::move(command));
}

void TThreadedKorvaneTS3::HandOver(std::string rawAnswer, std::string command) {
  AnswerLock->Take();  // waits while the previous caller still reads its lines
  SetAnswerLines(rawAnswer);
  AnswerCommand = std::move(command);
  // Done with this command before the caller can send the next one.
  {
    std::lock_guard lock(BufferMutex);
    CallerWaiting = false;
  }
  Elapsed = -1;
  AnswerReady->Give();
}

void TThreadedKorvaneTS3::SilentPoll() {
  if (ReaderThread->StopRequested()) return;
  int32_t elapsed = Elapsed;
  if (elapsed < 0) return;  // no command waits
  elapsed += PollInterval_;
  Elapsed = elapsed;
  const int32_t timeout = Timeout_;
  if (timeout < 0 || elapsed <= timeout) return;
  {
    std::lock_guard lock(BufferMutex);
    if (!CallerWaiting) return;
    CallerWaiting = false;
    // Its answer may still come; it is dropped when it does.
    ++OwedAnswers;
  }
  ReleaseWaitingCaller(TimedOut);
}

void TThreadedKorvaneTS3::ReaderEnded() {
  bool waiting;
  {
    std::lock_guard lock(BufferMutex);
    ReaderStopped_ = true;
    waiting = CallerWaiting;
    CallerWaiting = false;
  }
  if (waiting) ReleaseWaitingCaller(ConnectionLost);
  ReaderThread->Stop();
}

void TThreadedKorvaneTS3::ReleaseWaitingCaller(std::atomic<bool>& reason) {
  Elapsed = -1;
  AnswerLock->Take();
  reason = true;
  AnswerReady->Give();
}

}  // namespace korvane
