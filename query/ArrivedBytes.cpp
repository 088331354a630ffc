// The read step both clients share: one byte waited for, then everything
// that arrived with it framed, logged and measured in one go.
#include "query/ArrivedBytes.h"

#include "korvane/KorvaneTS3.h"
#include "platform/RawLogFile.h"
#include "query/Utf8Decoding.h"

namespace korvane {

namespace detail {

std::string FirstLine::Text() const {
  std::string_view line = line_;
  while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return DecodeUtf8Lenient(line);
}

}  // namespace detail

TKorvaneTS3::Arrival TKorvaneTS3::AwaitByte(uint8_t& byte) {
  try {
    byte = TcpClient->ReadByte();
    return Arrival::Bytes;
  } catch (const TReadTimeoutError&) {
    return Arrival::Silence;
  } catch (...) {
    return Arrival::Ended;
  }
}

TKorvaneTS3::Arrival TKorvaneTS3::TakeArrived(uint8_t byte) {
  const size_t maxAnswerSize = MaxAnswerSize();
  std::string received;  // for the raw log
  const auto event = detail::FrameReadBytes(*Framer, ReceiveBuffer, *TcpClient, maxAnswerSize, static_cast<char>(byte),
                                            [&](std::string_view bytes) {
                                              if (RawLog) received.append(bytes);
                                              FirstLineSeen->Add(bytes);
                                            });
  // The log gets every byte before the client may wait for the next.
  LogReceived(received);
  if (ReceiveBuffer.size() > maxAnswerSize) return Arrival::TooLarge;
  switch (event) {
    case detail::AnswerFramer::Event::AnswerComplete:
      return Arrival::Answer;
    case detail::AnswerFramer::Event::Notification:
      return Arrival::Notification;
    default:
      return Arrival::Bytes;
  }
}

std::string TKorvaneTS3::TakenNotification() const { return detail::DecodeUtf8Lenient(Framer->Notification()); }

void TKorvaneTS3::StartNewAnswer() {
  ReceiveBuffer.clear();
  Framer->Reset();
}

void TKorvaneTS3::StartNewConnection() {
  StartNewAnswer();
  FirstLineSeen->Reset();
}

void TKorvaneTS3::CutNotifications() { Framer = std::make_unique<detail::AnswerFramer>(/*cutNotifications=*/true); }

bool TKorvaneTS3::FirstLineArrived() const { return FirstLineSeen->Complete(); }

std::string TKorvaneTS3::FirstLineText() const { return FirstLineSeen->Text(); }

}  // namespace korvane
