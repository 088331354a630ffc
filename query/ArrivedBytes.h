// Taking what has already arrived on a connection into an answer in one go.
//
// A read gives one byte, waiting for it if need be; the bytes that came with
// it are then framed in whole runs rather than byte by byte, up to the end
// of an answer or a notification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Transport.h"
#include "query/AnswerFraming.h"

namespace korvane::detail {

// Frames `byte`, which a read just gave, and the bytes transport holds
// after it, line after line, until one completes an answer or a
// notification, none are left or buffer is past maxAnswerSize (one byte
// past it is taken, so that the caller sees the answer is too large).
// taken(bytes) is told each run taken, the byte first. Returns what the
// last bytes completed.
template <class Taken>
AnswerFramer::Event FrameReadBytes(AnswerFramer& framer, std::string& buffer, platform::Transport& transport,
                                   size_t maxAnswerSize, char byte, Taken&& taken) {
  using Event = AnswerFramer::Event;
  Event event = framer.Add(buffer, byte);
  taken(std::string_view(&byte, 1));
  while ((event == Event::None || event == Event::LineEnded) && transport.Buffered() > 0 &&
         buffer.size() <= maxAnswerSize) {
    const size_t room = maxAnswerSize - buffer.size();
    const std::string_view bytes = transport.BufferedBytes().substr(0, room == SIZE_MAX ? room : room + 1);
    const size_t n = framer.Add(buffer, bytes, event);
    taken(bytes.substr(0, n));
    transport.Consume(n);
  }
  return event;
}

}  // namespace korvane::detail
