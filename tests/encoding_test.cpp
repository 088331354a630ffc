// Escaping, UTF-8 decoding and the composition of command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/CommandLine.h"
#include "query/Escaping.h"
#include "query/Utf8Decoding.h"

namespace korvane::detail {
namespace {

using Texts = std::vector<std::string>;

TEST(Escaping, EscapesEveryReservedCharacter) {
  EXPECT_EQ(EscapeValue("a b/c|d"), "a\\sb\\/c\\pd");
  EXPECT_EQ(EscapeValue("\\"), "\\\\");
  EXPECT_EQ(EscapeValue("\r\n"), "\\r\\n");
  EXPECT_EQ(EscapeValue(std::string("\a\b\f\t\v")), "\\a\\b\\f\\t\\v");
  EXPECT_EQ(EscapeValue("-5"), "-5");
  EXPECT_EQ(EscapeValue("k=v"), "k=v");  // "=" passes unchanged
}

TEST(Escaping, UnescapeReadsPairsLeftToRight) {
  struct Case {
    std::string escaped, expected;
  };
  const std::vector<Case> cases = {
      {"a\\sb", "a b"},        {"\\\\\\\\", "\\\\"},  {"\\\\s", "\\s"},   {"\\x", "\\x"},
      {"end\\", "end\\"},      {"\\", "\\"},          {"", ""},           {"\\p\\/\\n", "|/\n"},
      {"\\a\\b\\f\\r\\t\\v", "\a\b\f\r\t\v"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeValue(c.escaped), c.expected) << c.escaped;
}

TEST(Escaping, UnescapeUndoesEscapeForEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(UnescapeValue(EscapeValue(all)), all);
  EXPECT_EQ(UnescapeValue(EscapeValue("\\s\\\\ |")), "\\s\\\\ |");
}

// The pairs read left to right, one byte at a time: what the block-wise
// unescaping must give for any text.
std::string UnescapedByteByByte(std::string_view escaped) {
  const std::string pairs = "\\\\//s p|a\ab\bf\fn\nr\rt\tv\v";
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    const size_t pair = i + 1 < escaped.size() && escaped[i] == '\\' ? pairs.find(escaped[i + 1]) : std::string::npos;
    if (pair != std::string::npos && pair % 2 == 0) {
      out += pairs[pair + 1];
      ++i;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

TEST(Escaping, UnescapeAgreesWithTheByteByByteRuleAtEveryLength) {
  // Backslashes and escape letters dense enough that pairs straddle every
  // place of a sixteen-byte block, and lengths around the block sizes.
  const std::string alphabet = "\\\\spx/a ";
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (size_t length = 0; length <= 100; ++length) {
    for (int round = 0; round < 50; ++round) {
      std::string escaped;
      for (size_t i = 0; i < length; ++i) escaped += alphabet[next() % alphabet.size()];
      ASSERT_EQ(UnescapeValue(escaped), UnescapedByteByByte(escaped)) << escaped;
      std::string reused = "old";
      AssignUnescaped(reused, escaped);
      ASSERT_EQ(reused, UnescapedByteByByte(escaped)) << escaped;
      std::string inPlace = escaped;
      inPlace.resize(UnescapeInPlace(inPlace.data(), inPlace.size()));
      ASSERT_EQ(inPlace, UnescapedByteByByte(escaped)) << escaped;
      std::string into(escaped.size(), '\0');
      into.resize(UnescapeInto(into.data(), escaped));
      ASSERT_EQ(into, UnescapedByteByByte(escaped)) << escaped;
    }
  }
  const std::string longValue(300, '\\');  // beyond the stack buffer
  EXPECT_EQ(UnescapeValue(longValue), std::string(150, '\\'));
}

TEST(Utf8Decoding, DecodesValidTextUnchangedAndMalformedLeniently) {
  struct Case {
    std::string raw, expected;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"\xC3\xA4", "\xC3\xA4"},                          // U+00E4
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                  // U+20AC
      {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},    // U+1F600 survives
      {"x\xC3", "x"},                                    // lone trailing lead byte dropped
      {"\xE2\x82", "\xC2\x82"},                          // E2 with one byte left: two-byte rule
      {"\x82\xA4", "\xC2\xA4"},                          // stray continuation as a two-byte lead
      {"\xC1\xBC\xC0\x8A", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong "|" and LF yield no ASCII
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},                  // surrogate becomes U+FFFD
      {"\xF0\x9F\x98", "\xDF\x98"},                      // cut four-byte sequence: three-byte rule
      {"a\xFF\n\rb", "a\xEF\xBF\xBD\n\rb"},               // a stray byte never eats a line end
      {"\xE2\x82\n", "\xEF\xBF\xBD\n"},
      {"\xF7\xBF\xBF\xBF", "\xEF\xBF\xBD"},              // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8Lenient(c.raw), c.expected);
}

TEST(Utf8Decoding, FirstCharactersCountsCodePoints) {
  EXPECT_EQ(FirstCharacters("DEU", 2), "DE");
  EXPECT_EQ(FirstCharacters("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6");
  EXPECT_EQ(FirstCharacters("a", 2), "a");
}

TEST(CommandLine, ComposesParametersSwitchesAndOptionalValues) {
  EXPECT_EQ(CommandLine("use").Add("sid", int64_t{1}).Switch("virtual", true).Text(), "use sid=1 -virtual");
  EXPECT_EQ(CommandLine("use").Add("port", uint16_t{9987}).Switch("virtual", false).Text(), "use port=9987");
  EXPECT_EQ(CommandLine("x").Add("flag", true).Add("off", false).Add("n", int64_t{-5}).Text(), "x flag=1 off=0 n=-5");
  EXPECT_EQ(CommandLine("clientmove").Add("cpw", "a b").Optional("empty", "").Text(), "clientmove cpw=a\\sb");
  EXPECT_EQ(CommandLine("banadd").Add("banreason", "").Text(), "banadd banreason=");
}

TEST(CommandLine, EntryGroupsJoinEntriesWithBars) {
  std::vector<int64_t> ids = {1, 2, 3};
  std::vector<std::string> names = {"a b", "c", "d|e"};
  std::vector<bool> flags = {true, false, true};
  EXPECT_EQ(CommandLine("cmd").Add("cid", 7).Entries({"clid"}, ids).Text(), "cmd cid=7 clid=1|clid=2|clid=3");
  EXPECT_EQ(CommandLine("cmd").Entries({"permsid", "permvalue", "permskip"}, names, ids, flags).Text(),
            "cmd permsid=a\\sb permvalue=1 permskip=1|permsid=c permvalue=2 permskip=0|"
            "permsid=d\\pe permvalue=3 permskip=1");
  EXPECT_EQ(CommandLine("cmd").Entries({"clid"}, std::vector<int64_t>{9}).Text(), "cmd clid=9");
  EXPECT_EQ(CommandLine("cmd").Entries({"clid"}, std::vector<int64_t>{}).Text(), "cmd ");
  EXPECT_THROW(CommandLine("cmd").Entries({"a", "b"}, ids, std::vector<int64_t>{1}), TUsageError);
}

TEST(CommandLine, PiecesOfTheLongerCommandForms) {
  // A pair only when its condition holds; a filter only when 0 or more.
  EXPECT_EQ(CommandLine("x").AddIf(true, "a", 1).AddIf(false, "b", 2).Text(), "x a=1");
  EXPECT_EQ(CommandLine("x").Filter("cgid", -1).Filter("cid", 0).Filter("cldbid", int64_t{3}).Text(), "x cid=0 cldbid=3");
  // One entry that repeats a key, joined by blanks; an empty list leaves the blank.
  EXPECT_EQ(CommandLine("ftgetfileinfo").Add("cid", 1).Add("cpw", "").Repeated("name", Texts{"/a", "/b c"}).Text(),
            "ftgetfileinfo cid=1 cpw= name=\\/a name=\\/b\\sc");
  EXPECT_EQ(CommandLine("x").Repeated("name", Texts{}).Text(), "x ");
  // A verbatim tail goes as it is, after one blank, even when empty.
  EXPECT_EQ(CommandLine("serversnapshotdeploy").Verbatim("hash=a|b c=\\s").Text(),
            "serversnapshotdeploy hash=a|b c=\\s");
  EXPECT_EQ(CommandLine("serversnapshotdeploy").Verbatim("").Text(), "serversnapshotdeploy ");
  EXPECT_THROW(CommandLine("x").Verbatim("a\nb"), TUsageError);
  EXPECT_THROW(CommandLine("x").Verbatim("a\r"), TUsageError);
  // A character is text, never its code.
  EXPECT_EQ(CommandLine("logview").Add("comparator", '<').Add("c", ' ').Text(), "logview comparator=< c=\\s");
  EXPECT_EQ(CommandLine("x").Add("c", U'\u00e4').Add("d", U'\U0001F600').Text(), "x c=\xC3\xA4 d=\xF0\x9F\x98\x80");
  for (char32_t refused : {U'\0', char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    EXPECT_THROW(CommandLine("x").Add("c", refused), TUsageError) << static_cast<uint32_t>(refused);
  }
}

TEST(CommandLine, SwitchesNameTheRecordPartsTheyAskFor) {
  constexpr unsigned kUid = 1, kAway = 2, kLong = 4;
  // No switch with parts: every part of the record is read.
  EXPECT_EQ(CommandLine("x").Switch("all", true).Parts(), ~0u);
  CommandLine line = CommandLine("clientlist").Switch("uid", true, kUid).Switch("away", false, kAway);
  EXPECT_EQ(line.Text(), "clientlist -uid");
  EXPECT_EQ(line.Parts(), kUid);
  EXPECT_EQ(CommandLine("x").Switch("away", false, kAway).Parts(), 0u);
  EXPECT_EQ(CommandLine("x").Enable(kLong, true).Switch("uid", true, kUid).Parts(), kLong | kUid);
}

TEST(CommandLine, CallerCommandsAndKeysThatWouldChangeTheLineAreRefused) {
  EXPECT_EQ(CommandLine::CallerCommand("serveredit sid=1").CallerPairs(Texts{"k"}, Texts{"v w"}).Text(),
            "serveredit sid=1 k=v\\sw");
  EXPECT_THROW(CommandLine::CallerCommand("a\nb"), TUsageError);
  EXPECT_THROW(CommandLine::CallerCommand("a\r"), TUsageError);
  for (const std::string key : {"", "a b", "a=b", "a|b", "a\nb", "a\rb", "a\tb", "\x1f", "\x7f"}) {
    EXPECT_THROW(CommandLine("x").CallerPairs(Texts{key}, Texts{"1"}), TUsageError) << key;
  }
  EXPECT_THROW(CommandLine("x").CallerPairs(Texts{"a", "b"}, Texts{"1"}), TUsageError);
  // Extra values are not sent; non-ASCII keys pass.
  EXPECT_EQ(CommandLine("x").CallerPairs(Texts{"k\xC3\xA4"}, Texts{"1", "2"}).Text(), "x k\xC3\xA4=1");
}

}  // namespace
}  // namespace korvane::detail
