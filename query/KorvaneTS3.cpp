// The query client's connection: construction, sending a line, reading the
// answer up to its error line, and the raw traffic log.
#include "korvane/KorvaneTS3.h"

#include <chrono>
#include <thread>

#include "platform/ExecutableFolder.h"
#include "platform/RawLogFile.h"
#include "platform/SshClient.h"
#include "platform/TcpClient.h"
#include "query/AnswerFraming.h"
#include "query/AnsweredLines.h"
#include "query/ArrivedBytes.h"
#include "query/CommandLine.h"
#include "query/FloodControl.h"
#include "errors/Messages.h"
#include "query/TrafficLogMasking.h"
#include "query/Utf8Decoding.h"
#include "query/WaitCursor.h"
#include "query/WireGate.h"

namespace korvane {

namespace {

constexpr char kLogFileName[] = "KorvaneTS3.log";

}  // namespace

TKorvaneTS3::TKorvaneTS3(const std::string& host, uint16_t port, bool logTraffic)
    : TKorvaneTS3(std::make_unique<platform::TcpClient>(host, port), logTraffic) {}

TKorvaneTS3::TKorvaneTS3(const std::string& host, uint16_t port, const TSshOptions& ssh, bool logTraffic)
    : TKorvaneTS3(std::make_unique<platform::SshClient>(host, port, ssh), logTraffic) {}

TKorvaneTS3::TKorvaneTS3(std::unique_ptr<platform::Transport> transport, bool logTraffic)
    : Gate(std::make_unique<detail::WireGate>()),
      Framer(std::make_unique<detail::AnswerFramer>(/*cutNotifications=*/false)),
      FirstLineSeen(std::make_unique<detail::FirstLine>()) {
  if (logTraffic) RawLog = std::make_unique<platform::RawLogFile>(platform::ExecutableFolder() + kLogFileName);
  TcpClient = std::move(transport);
  TcpClient->Connect();
  Busy = false;
  // A derived client repeats this call once it is built, to reach its own.
  TKorvaneTS3::SetTimeout(5000);
}

TKorvaneTS3::~TKorvaneTS3() = default;

// ---- sending -------------------------------------------------------------------

std::string TKorvaneTS3::CommandWord(const std::string& command) { return command.substr(0, command.find(' ')); }

void TKorvaneTS3::LogSentLine(const std::string& bytes) {
  if (RawLog) RawLog->Append(detail::MaskSentLine(bytes));
}

void TKorvaneTS3::LogReceived(std::string_view bytes) {
  if (!RawLog) return;
  if (!ReceivedLogMasker) ReceivedLogMasker = std::make_unique<detail::TrafficLogMasker>();
  RawLog->Append(ReceivedLogMasker->Mask(bytes));
}

void TKorvaneTS3::SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd) {
  for (int32_t retries = 0;; ++retries) {
    const bool wholeLine = SendOnce(command, waitForAnswer, appendLineEnd);
    if (!waitForAnswer || !wholeLine || AnswerLines.empty()) return;
    const auto pause = detail::FloodRetryWait(AnswerLines.back(), retries, FloodRetries);
    if (!pause) return;
    std::this_thread::sleep_for(*pause);
  }
}

bool TKorvaneTS3::SendOnce(const std::string& command, bool waitForAnswer, bool appendLineEnd) {
  // Nothing sent is nothing answered: never let a caller read an old answer.
  if (!TcpClient->Connected()) throw TSocketError(detail::FormatMessage(detail::MessageId::NotConnected));
  WaitWhileBusy();
  detail::WaitCursorScope cursor(WaitCursor);
  const std::string bytes = appendLineEnd ? command + "\n\r" : command;
  bool lineOpenAfter = LineOpen;
  const size_t answered = detail::CountAnsweredLines(bytes, lineOpenAfter);
  try {
    if (waitForAnswer && answered == 0) {
      throw TUsageError(detail::FormatMessage(detail::MessageId::NothingToAnswer));
    }
    // The answer read before is done with; lines that came on their own
    // since (a greeting, say) lead the next answer.
    if (ReceiveBufferHoldsAnswer) StartNewAnswer();
    ReceiveBufferHoldsAnswer = false;
    LastCommand = CommandWord(command);
    LogSentLine(bytes);
    Gate->BeforeWrite();
    TcpClient->Write(bytes);
  } catch (...) {
    Busy = false;
    throw;
  }
  // The line and the answers it brings go together: both, or neither.
  const bool wholeLine = !LineOpen && answered == 1 && !lineOpenAfter;
  LineOpen = lineOpenAfter;
  AnswersToSkip += waitForAnswer ? answered - 1 : answered;
  if (!waitForAnswer) {
    Busy = false;
    return wholeLine;
  }
  cursor.ShowWhileWaiting();
  ReadResponse();
  return wholeLine;
}

void TKorvaneTS3::WaitWhileBusy() {
  bool idle = false;
  while (!Busy.compare_exchange_weak(idle, true)) {
    idle = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TKorvaneTS3::SendEmptyLine() { SendCommand("", false, true); }

void TKorvaneTS3::Quit() {
  if (!TcpClient->Connected()) return;
  try {
    SendCommand("quit", false, true);
  } catch (...) {
    // The connection is going away anyway.
  }
}

void TKorvaneTS3::SetFloodPacing(int32_t commands, int32_t periodMs) {
  Gate->SetPacing(commands, std::chrono::milliseconds(periodMs));
}

void TKorvaneTS3::SetFloodRetry(int32_t maxRetries) { FloodRetries = maxRetries > 0 ? maxRetries : 0; }

void TKorvaneTS3::SetKeepAlive(int32_t intervalMs) { Gate->SetKeepAlive(std::chrono::milliseconds(intervalMs)); }

bool TKorvaneTS3::KeepAlive() {
  if (!Gate->KeepAliveDue()) return false;
  // Its answer is nobody's: the next read skips it.
  SendCommand(kKeepAliveCommand, /*waitForAnswer=*/false, /*appendLineEnd=*/true);
  return true;
}

void TKorvaneTS3::SetTimeout(int32_t milliseconds) {
  ReadTimeoutMs = milliseconds;
  TcpClient->SetReadTimeout(milliseconds > 0 ? milliseconds : 0);
}

std::string TKorvaneTS3::QueryHost() const { return TcpClient->Host(); }

// ---- reading -------------------------------------------------------------------

void TKorvaneTS3::ReadResponse() {
  Busy = true;
  for (;;) {
    switch (ReadAndTake()) {
      case Arrival::Answer:
        if (!AnswerIsAwaited()) continue;
        SetAnswerLines(ReceiveBuffer);
        AnswerCommand = LastCommand;
        ReceiveBufferHoldsAnswer = true;
        Busy = false;
        return;
      case Arrival::TooLarge:
        StartNewAnswer();
        EndConnectionAfterFailedRead();
        throw TSocketError(
            detail::FormatMessage(detail::MessageId::AnswerTooLarge, {static_cast<int64_t>(MaxAnswerSize())}));
      case Arrival::Silence:
      case Arrival::Ended:
        EndConnectionAfterFailedRead();
        throw TTimeoutError();
      default:
        continue;
    }
  }
}

std::string TKorvaneTS3::Greeting(int32_t timeoutMs) {
  WaitWhileBusy();
  // Busy and the read timeout are given back on every way out.
  struct Restore {
    TKorvaneTS3& client;
    ~Restore() {
      client.TcpClient->SetReadTimeout(client.ReadTimeoutMs > 0 ? client.ReadTimeoutMs : 0);
      client.Busy = false;
    }
  } restore{*this};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!FirstLineSeen->Complete()) {
    if (!TcpClient->Connected()) throw TSocketError(detail::FormatMessage(detail::MessageId::NotConnected));
    int32_t wait = 0;  // without limit
    if (timeoutMs > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw TTimeoutError();
      wait = static_cast<int32_t>(left.count());
    }
    TcpClient->SetReadTimeout(wait);
    switch (ReadAndTake()) {
      case Arrival::Answer:
        // Nobody waits for an answer here: the answer of a line sent
        // without waiting, or one the server sent on its own.
        if (AnswersToSkip > 0) --AnswersToSkip;
        StartNewAnswer();
        break;
      case Arrival::TooLarge:
        StartNewAnswer();
        EndConnectionAfterFailedRead();
        throw TSocketError(
            detail::FormatMessage(detail::MessageId::AnswerTooLarge, {static_cast<int64_t>(MaxAnswerSize())}));
      case Arrival::Ended:
        EndConnectionAfterFailedRead();
        throw TSocketError(detail::FormatMessage(detail::MessageId::ConnectionLost));
      default:
        break;
    }
  }
  return FirstLineSeen->Text();
}

TKorvaneTS3::Arrival TKorvaneTS3::ReadAndTake() {
  uint8_t byte = 0;
  const Arrival read = AwaitByte(byte);
  if (read != Arrival::Bytes) return read;
  try {
    return TakeArrived(byte);
  } catch (...) {
    // The raw log could not take the bytes: the read failed.
    return Arrival::Ended;
  }
}

bool TKorvaneTS3::AnswerIsAwaited() {
  if (AnswersToSkip == 0) return true;
  // The answer to a line sent without waiting: skip it.
  --AnswersToSkip;
  StartNewAnswer();
  return false;
}

void TKorvaneTS3::EndConnectionAfterFailedRead() {
  // A late answer must never pass for the next command's answer: the
  // connection is done, and the next command says so.
  TcpClient->Close();
  LineOpen = false;
  AnswersToSkip = 0;
  Busy = false;
}

void TKorvaneTS3::SetAnswerLines(const std::string& rawAnswer) {
  detail::LetGoOfLargeRoom(AnswerLines);
  detail::SplitAnswerLinesInto(rawAnswer, AnswerLines);
}

std::string TKorvaneTS3::LastResponseLine() { return std::string(detail::LastDataLine(AnswerLines)); }

std::vector<std::string> TKorvaneTS3::DataLines() const { return detail::DataLinesOf(AnswerLines); }

std::string TKorvaneTS3::DecodeUTF8(const std::string& raw) { return detail::DecodeUtf8Lenient(raw); }

// ---- holding the answer ----------------------------------------------------------

void TKorvaneTS3::ReleaseAnswer() {}
uint64_t TKorvaneTS3::CurrentAnswerToken() { return 0; }
void TKorvaneTS3::ReleaseAnswerToken(uint64_t) {}

TKorvaneTS3::AnswerLease::AnswerLease(TKorvaneTS3& client) : client_(&client), token_(client.CurrentAnswerToken()) {}

TKorvaneTS3::AnswerLease::AnswerLease(AnswerLease&& other) noexcept : client_(other.client_), token_(other.token_) {
  other.client_ = nullptr;
}

TKorvaneTS3::AnswerLease::~AnswerLease() {
  if (client_) client_->ReleaseAnswerToken(token_);
}

TKorvaneTS3::AnswerLease TKorvaneTS3::SendAndHold(const std::string& line) {
  SendCommand(line, true, true);
  return AnswerLease(*this);
}

void TKorvaneTS3::Query(const detail::CommandLine& line) {
  AnswerLease held = SendAndHold(line);
  TError error;
  CheckError(error);
}

}  // namespace korvane
