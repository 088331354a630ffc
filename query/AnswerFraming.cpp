#include "query/AnswerFraming.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "query/ByteSearch.h"
#include "query/Utf8Decoding.h"

namespace korvane::detail {

AnswerFramer::Event AnswerFramer::Add(std::string& buffer, char byte) {
  buffer += byte;
  const size_t n = buffer.size();
  if (byte != '\r' || n < 2 || buffer[n - 2] != '\n') return Event::None;
  return LineEnded(buffer);
}

size_t AnswerFramer::Add(std::string& buffer, std::string_view bytes, Event& event) {
  // Only a CR after an LF can complete anything: the bytes up to the first
  // such CR go in at once.
  for (size_t from = 0;;) {
    const size_t cr = FindByte(bytes, from, '\r');
    if (cr == bytes.size()) {
      buffer.append(bytes);
      event = Event::None;
      return bytes.size();
    }
    const bool afterLf = cr > 0 ? bytes[cr - 1] == '\n' : !buffer.empty() && buffer.back() == '\n';
    if (afterLf) {
      buffer.append(bytes.substr(0, cr + 1));
      event = LineEnded(buffer);
      return cr + 1;
    }
    from = cr + 1;
  }
}

AnswerFramer::Event AnswerFramer::LineEnded(std::string& buffer) {
  const size_t n = buffer.size();
  std::string_view line = std::string_view(buffer).substr(lineStart_);
  if (cutNotifications_ && line.starts_with("notify")) {
    notification_.assign(line.substr(0, line.size() - 2));
    buffer.resize(lineStart_);
    return Event::Notification;
  }
  // The answer is split into lines at every break, a lone CR or LF and a
  // CR LF too, so its error line is what follows the last break inside this
  // line: a junk line ended by CR LF must not hide it.
  size_t start = lineStart_;
  const std::string_view text = line.substr(0, line.size() - 2);
  if (FindEitherByte(text, 0, '\r', '\n') != text.size()) {
    for (size_t i = line.size() - 2; i > 0; --i) {
      if (line[i - 1] == '\r' || line[i - 1] == '\n') {
        start = lineStart_ + i;
        break;
      }
    }
  }
  const std::string_view last = std::string_view(buffer).substr(start);
  const bool complete = start == 0 ? last.starts_with("error ") : last.starts_with("error");
  lineStart_ = n;
  return complete ? Event::AnswerComplete : Event::LineEnded;
}

namespace {

// One look at every byte: whether all are ASCII, and how many are LF.
// Sixteen bytes at a time where SSE2 is there: an answer may be megabytes.
bool AsciiWithLineFeeds(std::string_view text, size_t& lineFeeds) {
  const char* at = text.data();
  const char* const end = at + text.size();
  unsigned high = 0;
  lineFeeds = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    high |= static_cast<unsigned>(_mm_movemask_epi8(bytes));
    lineFeeds += static_cast<size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))));
  }
#endif
  for (; at != end; ++at) {
    high |= static_cast<unsigned char>(*at) & 0x80u;
    lineFeeds += *at == '\n' ? 1 : 0;
  }
  return high == 0;
}

// What a vector of lines filled again keeps of an earlier answer's room.
constexpr size_t kKeptLines = 256;

// Where the next LF or CR is, from `from` on; text.size() when there is none.
size_t FindBreak(std::string_view text, size_t from) { return FindEitherByte(text, from, '\n', '\r'); }

}  // namespace

void LetGoOfLargeRoom(std::vector<std::string>& lines) {
  if (lines.capacity() > kKeptLines) {
    std::vector<std::string>().swap(lines);
    return;
  }
  for (std::string& line : lines) LetGoOfLargeRoom(line);
}

void SplitAnswerLinesInto(std::string_view rawAnswer, std::vector<std::string>& lines) {
  // The final LF CR is the answer's end, not part of its text.
  if (rawAnswer.ends_with("\n\r")) rawAnswer.remove_suffix(2);
  // Plain ASCII decodes to itself: split as it is.
  size_t lineFeeds = 0;
  const bool ascii = AsciiWithLineFeeds(rawAnswer, lineFeeds);
  std::string decoded;
  if (!ascii) decoded = DecodeUtf8Lenient(rawAnswer);
  const std::string_view text = ascii ? rawAnswer : std::string_view(decoded);
  // Room for every line at once: a server ends each line with LF CR.
  lines.reserve(1 + lineFeeds);
  size_t used = 0;
  auto put = [&](std::string_view line) {
    if (used == lines.size()) {
      lines.emplace_back(line);
    } else {
      lines[used].assign(line);
    }
    ++used;
  };
  size_t start = 0;
  for (size_t i = FindBreak(text, 0); i < text.size(); i = FindBreak(text, start)) {
    const char c = text[i];
    put(text.substr(start, i - start));
    if (i + 1 < text.size() && ((c == '\n' && text[i + 1] == '\r') || (c == '\r' && text[i + 1] == '\n'))) ++i;
    start = i + 1;
  }
  if (start < text.size()) put(text.substr(start));
  lines.resize(used);
}

std::vector<std::string> SplitAnswerLines(std::string_view rawAnswer) {
  std::vector<std::string> lines;
  SplitAnswerLinesInto(rawAnswer, lines);
  return lines;
}

std::string_view LastDataLine(const std::vector<std::string>& lines) {
  return lines.size() < 2 ? std::string_view() : std::string_view(lines[lines.size() - 2]);
}

std::vector<std::string> DataLinesOf(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  return std::vector<std::string>(lines.begin(), lines.end() - 1);
}

}  // namespace korvane::detail
