// The threaded client hands the framer whatever has arrived in one piece;
// the framer must come to what it makes of the same bytes one by one:
// the same events at the same bytes, the same buffer, the same
// notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "query/AnswerFraming.h"
#include "query/Utf8Decoding.h"

namespace korvane {
namespace {

using detail::AnswerFramer;
using Event = AnswerFramer::Event;

// What framing gave after each event: the event, the byte it came at, the
// buffer (emptied after a complete answer, as the clients do) and the
// notification.
struct Step {
  Event event;
  size_t at;
  std::string buffer;
  std::string notification;
  bool operator==(const Step&) const = default;
};

std::vector<Step> ByteByByte(std::string_view bytes, bool cutNotifications) {
  AnswerFramer framer(cutNotifications);
  std::string buffer;
  std::vector<Step> steps;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const Event event = framer.Add(buffer, bytes[i]);
    if (event == Event::None) continue;
    steps.push_back({event, i, buffer, event == Event::Notification ? framer.Notification() : ""});
    if (event == Event::AnswerComplete) {
      buffer.clear();
      framer.Reset();
    }
  }
  steps.push_back({Event::None, bytes.size(), buffer, ""});
  return steps;
}

// The same bytes in pieces of random size, each handed over whole.
std::vector<Step> InPieces(std::string_view bytes, bool cutNotifications, std::mt19937& random) {
  AnswerFramer framer(cutNotifications);
  std::string buffer;
  std::vector<Step> steps;
  size_t at = 0;
  while (at < bytes.size()) {
    std::string_view piece = bytes.substr(at, 1 + random() % 40);
    while (!piece.empty()) {
      Event event = Event::None;
      const size_t taken = framer.Add(buffer, piece, event);
      at += taken;
      piece.remove_prefix(taken);
      if (event == Event::None) continue;
      steps.push_back({event, at - 1, buffer, event == Event::Notification ? framer.Notification() : ""});
      if (event == Event::AnswerComplete) {
        buffer.clear();
        framer.Reset();
      }
    }
  }
  steps.push_back({Event::None, bytes.size(), buffer, ""});
  return steps;
}

void ExpectSameFraming(std::string_view bytes, std::mt19937& random) {
  for (bool cut : {false, true}) {
    EXPECT_EQ(InPieces(bytes, cut, random), ByteByByte(bytes, cut)) << "cut notifications: " << cut;
  }
}

TEST(AnswerFraming, PiecesFrameAsSingleBytesOnTheCorpus) {
  std::mt19937 random(7);
  size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(std::string(KORVANE_FUZZ_CORPUS) + "/answer_framing")) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().string());
    ExpectSameFraming(bytes, random);
    ++files;
  }
  EXPECT_GT(files, 5u);
}

// Streams of line breaks in every order, error lines, notifications and
// text, pieces of them cut anywhere.
TEST(AnswerFraming, PiecesFrameAsSingleBytesOnRandomStreams) {
  static const std::vector<std::string> kParts = {"\n", "\r", "\n\r", "\r\n", "error id=0 msg=ok", "error",
                                                  "notifytextmessage msg=hi", "banid=42", "x", " ", "|"};
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes;
    const int parts = static_cast<int>(random() % 20);
    for (int p = 0; p < parts; ++p) bytes += kParts[random() % kParts.size()];
    ExpectSameFraming(bytes, random);
    if (::testing::Test::HasFailure()) return;  // one stream is enough to see the fault
  }
}

// The splitting rules read byte by byte: a break at every LF or CR, an
// LF CR or CR LF pair one break, the answer's final LF CR dropped.
std::vector<std::string> SplitOneByOne(std::string_view raw) {
  if (raw.ends_with("\n\r")) raw.remove_suffix(2);
  const std::string text = detail::DecodeUtf8Lenient(raw);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && ((c == '\n' && text[i + 1] == '\r') || (c == '\r' && text[i + 1] == '\n'))) ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Answers split as by the rules, short and long (past sixteen bytes a
// break is looked for several bytes at a time), ASCII or not; and split into
// the lines of the answer before, more or fewer of them, longer or shorter,
// some past the room a line keeps, with nothing of the earlier answer left.
TEST(AnswerFraming, SplitAnswerLinesFollowsTheRules) {
  static const std::vector<std::string> kParts = {"\n", "\r", "\n\r", "\r\n", "error id=0 msg=ok", "banid=42",
                                                  "x", " ", "\xC3\xA4", "\xFF", std::string(20, 'a'),
                                                  std::string(70 * 1024, 'b')};
  std::mt19937 random(13);
  std::vector<std::string> reused;
  for (int i = 0; i < 3000; ++i) {
    std::string raw;
    const int parts = static_cast<int>(random() % 24);
    for (int p = 0; p < parts; ++p) raw += kParts[random() % (kParts.size() - (i % 8 == 0 ? 0 : 1))];
    const std::vector<std::string> expected = SplitOneByOne(raw);
    ASSERT_EQ(detail::SplitAnswerLines(raw), expected) << ::testing::PrintToString(raw);
    detail::LetGoOfLargeRoom(reused);  // as the clients do before they reuse lines
    detail::SplitAnswerLinesInto(raw, reused);
    ASSERT_EQ(reused, expected) << ::testing::PrintToString(raw);
  }
}

}  // namespace
}  // namespace korvane
