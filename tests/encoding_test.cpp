// Escaping, UTF-8 decoding and the composition of command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/CommandLine.h"
#include "query/Escaping.h"
#include "query/Utf8Decoding.h"

namespace korvane::detail {
namespace {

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
  EXPECT_THROW(CommandLine("cmd").Entries({"a", "b"}, ids, std::vector<int64_t>{1}), std::invalid_argument);
}

}  // namespace
}  // namespace korvane::detail
