// Decoding the tool's list files (encoding detection, line splitting, lines
// that cannot be decoded) and checking what each line is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/ListCheck.h"
#include "tool/ListFile.h"

namespace korvane::tool {
namespace {

using Lines = std::vector<std::string>;

// Bytes given as values, for input full of zero bytes.
std::string Bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

// U+FFFD in UTF-8. The expected texts hold one for each zero byte, stray byte or half character
// that could not be decoded, so the rest of the line stays readable.
const std::string kReplacement = "\xEF\xBF\xBD";

// One row of a decoding table. Rows may leave off the trailing members: without faults no line may
// carry one, and without an encoding the detected name is not compared.
struct DecodeCase {
  const char* what;
  // A std::string and not a char pointer, because UTF-16 input holds zero bytes that would end a C
  // string early.
  std::string bytes;
  Lines texts;
  Lines faults = {};  // one per line, "" for a decoded one; empty: none at all
  std::string encoding = "";
};

// Splits the decoded lines into parallel lists of texts and faults, so that a mismatch prints the
// whole list. The checks are EXPECTs, so one failing row does not hide the rows after it.
void ExpectDecoded(const DecodeCase& c) {
  const DecodedList decoded = DecodeListFile(c.bytes);
  Lines texts, faults;
  bool anyFault = false;
  for (const ListLine& line : decoded.lines) {
    texts.push_back(line.text);
    faults.push_back(line.fault);
    anyFault = anyFault || !line.fault.empty();
  }
  EXPECT_EQ(texts, c.texts) << c.what;
  // An empty list cannot be compared directly: two decoded lines give {"", ""}, which differs from
  // {}.
  if (c.faults.empty()) {
    EXPECT_FALSE(anyFault) << c.what;
  } else {
    EXPECT_EQ(faults, c.faults) << c.what;
  }
  if (!c.encoding.empty()) {
    EXPECT_EQ(decoded.encoding, c.encoding) << c.what;
  }
}

TEST(ListFile, DecodesByByteOrderMark) {
  // Literals such as "\xBF" "a" are split because a hex escape takes in every hex digit that
  // follows, and "\xBFa" would be one escape. In the surrogate rows D83D DE00 stands for 0x10000 +
  // (0x3D << 10) + 0x200 = U+1F600, which is F0 9F 98 80 in UTF-8.
  const DecodeCase cases[] = {
      {"UTF-8 BOM", "\xEF\xBB\xBF" "a\xC3\xA4", {"a\xC3\xA4"}, {}, "UTF-8 with byte-order mark"},
      {"UTF-16LE", Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0xE4, 0}), {"a", "\xC3\xA4"}, {}, "UTF-16LE"},
      {"UTF-16BE", Bytes({0xFE, 0xFF, 0, 'a', 0x20, 0xAC}), {"a\xE2\x82\xAC"}, {}, "UTF-16BE"},
      {"UTF-16LE surrogate pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), {"\xF0\x9F\x98\x80"}},
      {"UTF-16BE surrogate pair", Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), {"\xF0\x9F\x98\x80"}},
      {"UTF-16 final line end adds nothing", Bytes({0xFF, 0xFE, 'a', 0, '\n', 0}), {"a"}},
      {"BOM only", "\xEF\xBB\xBF", {}},
  };
  for (const DecodeCase& c : cases) ExpectDecoded(c);
}

TEST(ListFile, WithoutBomUtf16ByItsZeroBytesValidUtf8OrElseWindows1252) {
  // The fallback is for the whole file, not for a line or character: in C3 A4 E4 the first two
  // bytes would be valid UTF-8, but the cut sequence at the end turns all three into Windows-1252
  // characters. There 80 is the euro sign, while 81 has no assigned character and becomes U+0081.
  const DecodeCase cases[] = {
      {"UTF-16LE without BOM", Bytes({'1', 0, '.', 0, '2', 0, '\n', 0, 0xE4, 0}), {"1.2", "\xC3\xA4"}, {},
       "UTF-16LE without byte-order mark"},
      {"UTF-16BE without BOM", Bytes({0, '1', 0, '\r', 0, '\n', 0, '2'}), {"1", "2"}, {},
       "UTF-16BE without byte-order mark"},
      {"valid UTF-8", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"}, {}, "UTF-8"},
      {"euro sign and umlaut", "\x80 \xE4", {"\xE2\x82\xAC \xC3\xA4"}, {}, "Windows-1252"},
      {"one bad byte makes the whole file 1252", "\xC3\xA4\xE4", {"\xC3\x83\xC2\xA4\xC3\xA4"}},
      {"undefined 1252 bytes keep their C1 value", "\x81\x8D\x8F\x90\x9D",
       {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}},
      {"overlong form is not UTF-8", "\xC0\xAF", {"\xC3\x80\xC2\xAF"}},
      {"encoded surrogate is not UTF-8", "\xED\xA0\x80", {"\xC3\xAD\xC2\xA0\xE2\x82\xAC"}},
      {"cut sequence at end is not UTF-8", "a\xC3", {"a\xC3\x83"}},
  };
  for (const DecodeCase& c : cases) ExpectDecoded(c);
}

// The line that cannot be decoded says why; the others are decoded.
TEST(ListFile, LinesThatCannotBeDecodedCarryTheReason) {
  // The reasons have no subject, since VerdictText puts the quoted line in front of them.
  const std::string zeroByte = "holds a zero byte";
  // In a, 0, 0, b the zeros fall on an odd and an even offset, so neither byte order fits and the
  // bytes are read singly, each zero giving one replacement. A lone surrogate costs only its own
  // unit: the b after it survives.
  const DecodeCase cases[] = {
      {"a stray zero byte", std::string("1.2.3.4\n5\0.6\n", 12), {"1.2.3.4", "5" + kReplacement + ".6"},
       {"", zeroByte}},
      {"zero bytes in no pattern of UTF-16", Bytes({'a', 0, 0, 'b', '\n', 'c'}),
       {"a" + kReplacement + kReplacement + "b", "c"}, {zeroByte, ""}},
      {"invalid UTF-8 after a UTF-8 BOM", "\xEF\xBB\xBF" "a\n" "b\xFF" "c\n",
       {"a", "b" + kReplacement + "c"}, {"", "is not valid UTF-8"}},
      {"UTF-16 lone high surrogate", Bytes({0xFF, 0xFE, 'a', 0, '\n', 0, 0x3D, 0xD8, 'b', 0}),
       {"a", kReplacement + "b"}, {"", "is not valid UTF-16 (half of a surrogate pair)"}},
      {"UTF-16 lone low surrogate", Bytes({0xFE, 0xFF, 0xDE, 0x00}), {kReplacement},
       {"is not valid UTF-16 (half of a surrogate pair)"}},
      {"UTF-16 zero character", Bytes({0xFF, 0xFE, 'a', 0, 0, 0}), {"a" + kReplacement}, {"holds a zero character"}},
      {"UTF-16 odd last byte", Bytes({0xFF, 0xFE, 'a', 0, '\n', 0, 'b'}), {"a", kReplacement},
       {"", "is not valid UTF-16 (the file ends in half a character)"}},
  };
  for (const DecodeCase& c : cases) ExpectDecoded(c);
}

TEST(ListFile, SplitsLines) {
  // A line end closes a line and does not open another, so "\n" is one empty line but an empty
  // file has none. Only CR followed by LF counts as a single end.
  const DecodeCase cases[] = {
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"CR", "a\rb", {"a", "b"}},
      {"LF", "a\nb", {"a", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"final line end adds nothing", "a\r\nb\r\n", {"a", "b"}},
      {"empty line inside", "a\n\nb", {"a", "", "b"}},
      {"only a line end", "\n", {""}},
      {"empty file", "", {}},
      {"no trimming", "  a \t\n\tb ", {"  a \t", "\tb "}},
  };
  for (const DecodeCase& c : cases) ExpectDecoded(c);
}

TEST(ListCheck, TellsWhatEachLineIs) {
  // A no-break space, which is trimmed around an entry just like blanks and tabs.
  const std::string nbsp = "\xC2\xA0";
  // Only an entry's text is trimmed; lines with other verdicts keep theirs as written.
  const struct {
    std::string line;
    Verdict verdict;
    std::string text;
  } cases[] = {
      {"192.0.2.1", Verdict::Entry, "192.0.2.1"},
      {"   198.51.100.7 \t", Verdict::Entry, "198.51.100.7"},
      {nbsp + "2001:db8::7" + nbsp + "\xEF\xBB\xBF", Verdict::Entry, "2001:db8::7"},
      {"::ffff:192.0.2.1", Verdict::Entry, "::ffff:192.0.2.1"},
      {"", Verdict::Blank, ""},
      {" \t ", Verdict::Blank, " \t "},
      {"# blocked 2026", Verdict::Comment, "# blocked 2026"},
      {"  #192.0.2.1", Verdict::Comment, "  #192.0.2.1"},
      {"not an address", Verdict::NotAnAddress, "not an address"},
      {"198.51.100.*", Verdict::NotAnAddress, "198.51.100.*"},
      {"192.0.2.1 # spam", Verdict::NotAnAddress, "192.0.2.1 # spam"},
      {"192.0.2.01", Verdict::NotAnAddress, "192.0.2.01"},
      {"192.0.2", Verdict::NotAnAddress, "192.0.2"},
      {"256.0.0.1", Verdict::NotAnAddress, "256.0.0.1"},
      {"[2001:db8::7]", Verdict::NotAnAddress, "[2001:db8::7]"},
      {"fe80::1%eth0", Verdict::NotAnAddress, "fe80::1%eth0"},
      {"192.0.2.0/24", Verdict::NotAnAddress, "192.0.2.0/24"},
  };
  for (const auto& c : cases) {
    const CheckedList list = CheckList({"UTF-8", {{c.line, ""}}}, false);
    // Fatal, because the checks below index the first line.
    ASSERT_EQ(list.lines.size(), 1u);
    EXPECT_EQ(list.lines[0].verdict, c.verdict) << '"' << c.line << '"';
    EXPECT_EQ(list.lines[0].text, c.text) << '"' << c.line << '"';
    // Only lines with the verdict Entry reach the list of what to ban.
    EXPECT_EQ(list.entries, c.verdict == Verdict::Entry ? Lines{c.text} : Lines{}) << '"' << c.line << '"';
  }
}

TEST(ListCheck, PatternsAreTakenAsWrittenButCommentsBlanksAndUndecodableLinesAreNot) {
  // The last line carries a fault, so it must be refused in both modes whatever its text looks
  // like.
  const DecodedList decoded{
      "UTF-8", {{" 198.51.100.* ", ""}, {"", ""}, {"# note", ""}, {"a\xEF\xBF\xBD", "holds a zero byte"}}};
  const CheckedList asPatterns = CheckList(decoded, true);
  EXPECT_EQ(asPatterns.entries, Lines{"198.51.100.*"});
  EXPECT_EQ(asPatterns.Count(Verdict::Blank), 1u);
  EXPECT_EQ(asPatterns.Count(Verdict::Comment), 1u);
  // Blank lines and comments are skipped, not refused, so only the undecodable line counts.
  EXPECT_EQ(asPatterns.Refused(), 1u);
  // Each input line keeps its place in lines, whatever its verdict.
  EXPECT_EQ(asPatterns.lines[3].verdict, Verdict::Undecodable);

  const CheckedList asAddresses = CheckList(decoded, false);
  // Without patterns the wildcard line is refused as well, next to the undecodable one.
  EXPECT_EQ(asAddresses.Refused(), 2u);
  EXPECT_TRUE(asAddresses.entries.empty());
}

TEST(ListCheck, VerdictsForADryRun) {
  const CheckedList list =
      CheckList({"UTF-8", {{"192.0.2.1", ""}, {"", ""}, {"#x", ""}, {"x*", ""}, {"\xEF\xBF\xBD", "holds a zero byte"}}},
                false);
  Lines verdicts;
  for (const CheckedLine& line : list.lines) verdicts.push_back(VerdictText(line));
  // Line numbers start at 1 and count blank lines and comments too, so they match what an editor
  // shows for the list file.
  EXPECT_EQ(verdicts, (Lines{"Would ban 192.0.2.1", "Line 2 is blank: skipped", "Line 3 is a comment: skipped",
                             "Line 4 refused: \"x*\" is not an IPv4 or IPv6 address (a list of the server's address "
                             "patterns needs Patterns=1)",
                             "Line 5 refused: \"\xEF\xBF\xBD\" holds a zero byte"}));
}

}  // namespace
}  // namespace korvane::tool
