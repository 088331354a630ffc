// Framing of what the server sends: lines end in LF CR; an answer is complete
// with its error line (the first line when it begins with "error ", a later
// line when it begins with "error"); a line that begins with "notify" is a
// notification the server sent on its own. A lone CR or LF, or CR LF, ends no
// line, but the answer's lines are split there too: at an LF CR the error
// line is the text after the last such break.
//
// The framer takes one byte at a time, never waits for anything, and looks
// only at the line that just ended, so framing costs the same per byte
// however long the answer grows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::detail {

class AnswerFramer {
 public:
  enum class Event { None, LineEnded, AnswerComplete, Notification };

  // With cutNotifications, notification lines are taken out of the buffer
  // and reported; otherwise they are lines like any other.
  explicit AnswerFramer(bool cutNotifications) : cutNotifications_(cutNotifications) {}

  // Appends byte to buffer and tells what it completed.
  Event Add(std::string& buffer, char byte);
  // Appends bytes to buffer up to the first one that completes something
  // (an event other than None): what adding them one by one would do up to
  // there. Returns how many were taken; event tells what they completed.
  size_t Add(std::string& buffer, std::string_view bytes, Event& event);
  // The notification line just reported (raw bytes, without its line end).
  const std::string& Notification() const { return notification_; }
  // The caller emptied the buffer.
  void Reset() { lineStart_ = 0; }

 private:
  // What the line end that buffer now ends with completed.
  Event LineEnded(std::string& buffer);

  bool cutNotifications_;
  size_t lineStart_ = 0;
  std::string notification_;
};

// The lines of a complete raw answer, decoded: the final line end dropped,
// LF CR, CR LF, a lone CR and a lone LF each one break.
std::vector<std::string> SplitAnswerLines(std::string_view rawAnswer);
// The same into lines, whose strings keep their room for the next answer: a
// steady flow of answers allocates nothing for its lines. Whoever keeps lines
// for that gives a large answer's room back first (LetGoOfLargeRoom).
void SplitAnswerLinesInto(std::string_view rawAnswer, std::vector<std::string>& lines);
// Give back what a buffer or lines kept of a rare large answer's room (over
// 64 KB a text, or room for over 256 lines), before they are kept for another.
constexpr size_t kKeptRoom = 64 * 1024;
inline void LetGoOfLargeRoom(std::string& text) {
  if (text.capacity() > kKeptRoom) std::string().swap(text);
}
void LetGoOfLargeRoom(std::vector<std::string>& lines);

// Of an answer's lines (the error line last): the line in front of the
// error line (a view into lines), empty when there is none; and every line
// but the error line.
std::string_view LastDataLine(const std::vector<std::string>& lines);
std::vector<std::string> DataLinesOf(const std::vector<std::string>& lines);

}  // namespace korvane::detail
