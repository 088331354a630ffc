// Taking what has arrived on a connection: the helpers of the read step
// both clients share (TKorvaneTS3::TakeArrived, query/ArrivedBytes.cpp).
//
// A read gives one byte, waiting for it if need be; the bytes that came with
// it are then framed in whole runs rather than byte by byte, up to the end
// of an answer or a notification. The first line of a connection is noted
// on the way, whatever its line end: it tells what answered.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Transport.h"
#include "query/AnswerFraming.h"

namespace korvane::detail {

// The first line a connection brings: its bytes up to the first LF, CRs at
// its ends dropped (a query server ends it with LF CR, an SSH server with
// CR LF), or its first kLongest bytes when no LF comes among them.
class FirstLine {
 public:
  static constexpr size_t kLongest = 512;

  // The connection's bytes, in order, as they are taken.
  void Add(std::string_view bytes) {
    if (complete_) return;
    const size_t lf = bytes.find('\n');
    line_.append(bytes.substr(0, std::min(lf, kLongest - line_.size())));
    complete_ = lf != std::string_view::npos || line_.size() == kLongest;
  }
  bool Complete() const { return complete_; }
  // The line, CRs at its ends dropped; decoded as the answers are.
  std::string Text() const;
  void Reset() {
    line_.clear();
    complete_ = false;
  }

 private:
  std::string line_;
  bool complete_ = false;
};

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
