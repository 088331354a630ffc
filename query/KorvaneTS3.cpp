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
#include "query/ArrivedBytes.h"
#include "query/CommandLine.h"
#include "query/ExpectedAnswers.h"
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
    : Expected(std::make_unique<detail::ExpectedAnswers>()), Gate(std::make_unique<detail::WireGate>()) {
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
  bool idle = false;
  while (!Busy.compare_exchange_weak(idle, true)) {
    idle = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  detail::WaitCursorScope cursor(WaitCursor);
  const std::string bytes = appendLineEnd ? command + "\n\r" : command;
  bool wholeLine = false;
  try {
    if (waitForAnswer && !Expected->EndsAnsweredLine(bytes)) {
      throw TUsageError(detail::FormatMessage(detail::MessageId::NothingToAnswer));
    }
    ReceiveBuffer.clear();
    LastCommand = CommandWord(command);
    LogSentLine(bytes);
    // The line and its expected answer go together: both, or neither.
    const auto mark = Expected->Checkpoint();
    Expected->Sent(bytes, waitForAnswer);
    wholeLine = Expected->SentOneWholeLine(mark);
    try {
      Gate->BeforeWrite();
      TcpClient->Write(bytes);
    } catch (...) {
      Expected->Rollback(mark);
      throw;
    }
  } catch (...) {
    Busy = false;
    throw;
  }
  if (!waitForAnswer) {
    Busy = false;
    return wholeLine;
  }
  cursor.ShowWhileWaiting();
  ReadResponse();
  return wholeLine;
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

void TKorvaneTS3::SetTimeout(int32_t milliseconds) { TcpClient->SetReadTimeout(milliseconds > 0 ? milliseconds : 0); }

std::string TKorvaneTS3::QueryHost() const { return TcpClient->Host(); }

// ---- reading -------------------------------------------------------------------

void TKorvaneTS3::ReadResponse() {
  Busy = true;
  detail::AnswerFramer framer(/*cutNotifications=*/false);
  size_t logged = 0;
  auto flushLog = [&] {
    if (RawLog && logged < ReceiveBuffer.size()) LogReceived(std::string_view(ReceiveBuffer).substr(logged));
    logged = ReceiveBuffer.size();
  };
  // A late answer must never pass for the next command's answer: the
  // connection is done, and the next command says so.
  auto endConnection = [&] {
    TcpClient->Close();
    Expected->Clear();
    Busy = false;
  };
  const size_t maxAnswerSize = MaxAnswerSize();
  bool tooLarge = false;
  try {
    while (true) {
      const auto event = detail::FrameReadBytes(framer, ReceiveBuffer, *TcpClient, maxAnswerSize,
                                                static_cast<char>(TcpClient->ReadByte()), [](std::string_view) {});
      // The log gets every byte before the client may wait for the next.
      if (event != detail::AnswerFramer::Event::None || TcpClient->Buffered() == 0) flushLog();
      if (ReceiveBuffer.size() > maxAnswerSize) {
        tooLarge = true;
        break;
      }
      if (event != detail::AnswerFramer::Event::AnswerComplete) continue;
      if (Expected->Answered() != detail::ExpectedAnswers::kNobody) break;
      // The answer to a line sent without waiting: skip it.
      ReceiveBuffer.clear();
      framer.Reset();
      logged = 0;
    }
  } catch (...) {
    try {
      flushLog();
    } catch (...) {
      // The read failed first; that is what the caller hears of.
    }
    endConnection();
    throw TTimeoutError();
  }
  if (tooLarge) {
    ReceiveBuffer.clear();
    endConnection();
    throw TSocketError(
        detail::FormatMessage(detail::MessageId::AnswerTooLarge, {static_cast<int64_t>(maxAnswerSize)}));
  }
  SetAnswerLines(ReceiveBuffer);
  AnswerCommand = LastCommand;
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
