// The reader's byte loop: an arbitrary byte stream fed one byte at a time
// into the answer framer, as both clients do. The first input byte chooses
// whether notifications are cut out (odd) or framed like any other line.
//
// Checked against a small model of the framing rules: only a completed
// LF CR ends a line; a cut notification leaves the buffer as it was before
// the line began, so the buffer never holds a notification line; an answer
// completes at its error line; what SplitAnswerLines and SplitNotification
// make of the result is well-formed.
#include <string>

#include "fuzz/FuzzChecks.h"
#include "query/AnswerFraming.h"
#include "query/Utf8Decoding.h"
#include "threaded/Notifications.h"

using namespace korvane;
using fuzz::Require;
using Event = detail::AnswerFramer::Event;

namespace {

void CheckAnswer(const std::string& rawAnswer, size_t linesEnded) {
  const std::vector<std::string> lines = detail::SplitAnswerLines(rawAnswer);
  Require(!lines.empty(), "a complete answer has at least its error line");
  // Decoding never swallows a line end, not even after a cut character.
  Require(lines.size() >= linesEnded, "every line the framer ended stays a line");
  for (const std::string& line : lines) {
    Require(line.find_first_of("\r\n") == std::string::npos, "an answer line holds no line break");
    Require(fuzz::IsValidUtf8(line), "an answer line is valid UTF-8");
  }
}

void CheckNotification(const std::string& raw) {
  Require(raw.starts_with("notify"), "a cut notification begins with notify");
  Require(raw.find("\n\r") == std::string::npos, "a notification is one line without its end");
  const std::string text = detail::DecodeUtf8Lenient(raw);
  const TNotifyMemory memory = SplitNotification(text);
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    Require(memory.EventName.empty() && memory.Data == text, "without a blank the line is all data");
  } else {
    Require(memory.EventName == text.substr(0, blank) && memory.Data == text.substr(blank + 1),
            "event name and data split at the first blank");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool cutNotifications = (data[0] & 1) != 0;
  detail::AnswerFramer framer(cutNotifications);
  std::string buffer;
  size_t lineStart = 0;  // where the line in progress began
  size_t linesEnded = 0;  // lines of the answer in progress

  for (size_t i = 1; i < size; ++i) {
    const char byte = static_cast<char>(data[i]);
    const bool endsLine = byte == '\r' && !buffer.empty() && buffer.back() == '\n';
    const size_t before = buffer.size();
    // The line this byte ends, taken before the framer may cut it out.
    const std::string line = endsLine ? buffer.substr(lineStart) + byte : std::string();
    const Event event = framer.Add(buffer, byte);
    if (!endsLine) {
      Require(event == Event::None, "only LF CR ends a line");
      Require(buffer.size() == before + 1 && buffer.back() == byte, "a byte is appended as it is");
      continue;
    }
    if (cutNotifications && line.starts_with("notify")) {
      Require(event == Event::Notification, "a notification line is reported");
      Require(framer.Notification() == line.substr(0, line.size() - 2), "the notification is the line");
      Require(buffer.size() == lineStart, "a cut notification leaves nothing of itself in the buffer");
      CheckNotification(framer.Notification());
      continue;
    }
    Require(event != Event::Notification, "only a line that begins with notify is a notification");
    // The error line is what follows the last break of any kind in the line.
    const size_t lastBreak = line.substr(0, line.size() - 2).find_last_of("\r\n");
    const size_t start = lastBreak == std::string::npos ? lineStart : lineStart + lastBreak + 1;
    const std::string last = line.substr(start - lineStart);
    const bool complete = start == 0 ? last.starts_with("error ") : last.starts_with("error");
    Require(event == (complete ? Event::AnswerComplete : Event::LineEnded), "an answer ends at its error line");
    lineStart = buffer.size();
    ++linesEnded;
    if (complete) {
      CheckAnswer(buffer, linesEnded);
      buffer.clear();
      framer.Reset();
      lineStart = linesEnded = 0;
    }
  }
  return 0;
}
