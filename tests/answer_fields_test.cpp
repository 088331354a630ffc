// Reading values out of answer lines, and the errors built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "korvane/KorvaneTS3.h"
#include "query/AnswerFields.h"
#include "query/ByteSearch.h"

namespace korvane::detail {
namespace {

TEST(AnswerFields, FindsKeysOnlyAtFieldStarts) {
  const std::string line = "clid=5 cid=7 client_nickname=Jo\\sDoe";
  EXPECT_EQ(ReadInt("cid", line), 7);
  EXPECT_EQ(ReadInt("clid", line), 5);
  EXPECT_EQ(ReadStr("client_nickname", line), "Jo Doe");
  EXPECT_EQ(ReadStr("nickname", line), "");
  EXPECT_EQ(ReadStr("v", "v=a=b x=1"), "a=b");  // a value may hold "="
  EXPECT_EQ(ReadStr("k", "k= x=1"), "");
  EXPECT_EQ(ReadStr("k", "word k=1"), "1");     // a bare word before it
}

// The inline search looks at sixteen bytes in a step and takes the last ones
// again from the text's end: every length, start and place of the bytes
// sought must give what a look at each byte gives.
TEST(AnswerFields, ByteSearchAgreesWithALookAtEachByte) {
  for (size_t size = 0; size <= 40; ++size) {
    for (size_t place = 0; place <= size; ++place) {
      std::string text(size, 'x');
      if (place < size) text[place] = '\n';
      if (place + 3 < size) text[place + 3] = '\r';
      for (size_t from = 0; from <= size; ++from) {
        const size_t expected = std::min(text.find_first_of("\r\n", from), size);
        ASSERT_EQ(FindEitherByte(text, from, '\r', '\n'), expected) << size << " " << place << " " << from;
        ASSERT_EQ(FindByte(text, from, '\r'), std::min(text.find('\r', from), size)) << size << " " << from;
      }
    }
  }
}

// A key found, or not, at every place of lines of every length around the
// search's step of sixteen bytes.
TEST(AnswerFields, FindsAKeyInLinesOfEveryLength) {
  for (size_t filler = 0; filler <= 36; ++filler) {
    const std::string line = "error " + std::string(filler, 'a') + " id=7 msg=ok";
    ASSERT_EQ(ReadInt("id", line), 7) << filler;
    ASSERT_EQ(ReadStr("msg", line), "ok") << filler;
    ASSERT_EQ(ReadInt("failed_permid", line), -1) << filler;
    ASSERT_EQ(ReadStr(std::string(filler, 'a'), line), "") << filler;  // a bare word is no "key="
  }
}

// Lines of short fields that begin alike, with and without "=", bare words,
// doubled and trailing blanks: FindValue gives the value of the first field
// that is "key=...", as a look at each field in turn finds it.
TEST(AnswerFields, FindValueAgreesWithALookAtEachField) {
  static const std::vector<std::string> kFields = {"id=1", "i=2", "id", "idx=3", "=4", "id==5", "", "msg=ok",
                                                   "error", "d=6", "id=", "a=b=c"};
  static const std::vector<std::string> kKeys = {"id", "i", "", "idx", "msg", "d", "error", "a", "id=", "x"};
  auto lookAtEachField = [](std::string_view key, std::string_view line) -> std::optional<std::string_view> {
    for (size_t start = 0;;) {
      const size_t end = std::min(line.find(' ', start), line.size());
      const std::string_view field = line.substr(start, end - start);
      if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == '=') {
        return field.substr(key.size() + 1);
      }
      if (end == line.size()) return std::nullopt;
      start = end + 1;
    }
  };
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    const int fields = static_cast<int>(random() % 7);
    for (int f = 0; f < fields; ++f) {
      if (f > 0) line += ' ';
      line += kFields[random() % kFields.size()];
    }
    if (random() % 2 == 0) line.insert(0, std::string(random() % 20, 'z') + " ");  // past the search's step
    const std::string& key = kKeys[random() % kKeys.size()];
    const auto expected = lookAtEachField(key, line);
    const auto found = FindValue(key, line);
    ASSERT_EQ(found.has_value(), expected.has_value()) << key << " in \"" << line << "\"";
    if (found) {
      ASSERT_EQ(found->data(), expected->data()) << key << " in \"" << line << "\"";
      ASSERT_EQ(found->size(), expected->size()) << key << " in \"" << line << "\"";
    }
  }
}

TEST(AnswerFields, IntegerReadersGiveTheirAbsentCodes) {
  struct Case {
    std::string line;
    int64_t intValue, uintValue;
  };
  const std::vector<Case> cases = {
      {"k=42 x=1", 42, 42},
      {"x=1", -1, 0},                     // absent
      {"k=abc x=1", 0, 0},                // not a number, more fields follow
      {"x=1 k=abc", -3, 0},               // not a number, runs to the end
      {"k=-5", -5, 0},                    // no sign for GetUInt
      {"k=$1F", 31, 0},                   // hexadecimal
      {"k=0x1f", 31, 0},
      {"k=9223372036854775808", -3, INT64_MIN},  // out of range; digits wrap
      {"k=", -3, 0},
      {"k=a\\sb", -3, 0},                 // GetInt sees the escaped text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInt("k", c.line), c.intValue) << c.line;
    EXPECT_EQ(ReadUInt("k", c.line), c.uintValue) << c.line;
  }
  EXPECT_EQ(ParseDigitsOnly("18446744073709551615", 0), -1);  // wraps in 64 bits
  EXPECT_EQ(ParseDigitsOnly("12x", 7), 7);
  EXPECT_EQ(ParseDigitsOnly("", 7), 0);
}

TEST(AnswerFields, DecimalFractions) {
  struct Case {
    std::string text;
    double expected;
  };
  const std::vector<Case> cases = {
      {"-0.5", -0.5}, {"3.", 3.0},    {".25", 0.25},          {"7", 7.0},
      {"abc", -1.0},  {"99999999999", -1.0},                   {"1.0000000001", 1.0000000001},
      {"-2.25", -2.25}, {"0.123456789012345", 0.123456789012345},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.expected) << c.text;
  EXPECT_THROW(ParseDecimal("1.2x"), TConversionError);
  EXPECT_THROW(ParseDecimal("1.-2"), TConversionError);
}

TEST(AnswerFields, FloatSearchStopsAtALongerKeyWithTheSameStart) {
  EXPECT_DOUBLE_EQ(ReadFloat("x", "xy=1 x=2"), -2.0);
  EXPECT_DOUBLE_EQ(ReadFloat("x", "a=1 x=2.5"), 2.5);
  EXPECT_DOUBLE_EQ(ReadFloat("x", "a=1"), -1.0);
  EXPECT_DOUBLE_EQ(ReadFloat("x", "a=1 x"), -2.0);
}

TEST(AnswerFields, SplitsListEntries) {
  using Entries = std::vector<std::string_view>;
  EXPECT_EQ(SplitEntries(""), Entries{});
  EXPECT_EQ(SplitEntries("a=1"), Entries{"a=1"});
  EXPECT_EQ(SplitEntries("a=1|a=2"), (Entries{"a=1", "a=2"}));
  EXPECT_EQ(SplitEntries("a=1||a=2|"), (Entries{"a=1", "", "a=2"}));
}

TEST(ErrorMessages, QueryErrorNamesCommandTextAndCode) {
  TError error;
  error.id = 512;
  error.message = "invalid clientID";
  error.commandName = "clientkick";
  error.failedPermID = -1;
  TTS3Error e(error);
  EXPECT_EQ(std::string(e.what()),
            "Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: clientkick\r\n"
            "Fehlertext: invalid clientID\r\nFehlercode: 512");
  EXPECT_STREQ(e.TypeName(), "TTS3Error");
  EXPECT_EQ(e.Error().id, 512);

  error.failedPermID = 0;  // 0 or more selects the message that names the right
  const std::string withPermission = TTS3Error(error).what();
  EXPECT_TRUE(withPermission.starts_with("Die Abfrage konnte nicht ausgeführt werden, da du nicht"));
  EXPECT_TRUE(withPermission.ends_with("\r\nFehlendes Recht: "));

  error.message = "50%s %d";  // placeholders in values stay as they are
  EXPECT_NE(std::string(TTS3Error(error).what()).find("Fehlertext: 50%s %d"), std::string::npos);
}

TEST(ErrorMessages, TimeoutAndFileTransferMessages) {
  const std::string timeout = TTimeoutError().what();
  EXPECT_TRUE(timeout.starts_with("Die Abfrage wurde nicht innerhalb von 5 Sekunden erfüllt.\r\n"));
  EXPECT_TRUE(timeout.ends_with("erhöhe die „Befehle bis Flood“."));
  TFtInitError ft{2, "file not found", 1024};
  EXPECT_EQ(std::string(TTS3FtInitError(ft).what()),
            "Es konnte kein Dateiübertragungs-Schlüssel angefordert werden.\r\nStatus: 2\r\n"
            "Fehlertext: file not found\r\nDateigröße: 1024 Bytes");
}

TEST(ErrorMessages, FallbackPermissionNames) {
  EXPECT_EQ(TKorvaneTS3::FallbackPermName(4), " (b_serverinstance_virtualserver_list?)");
  EXPECT_EQ(TKorvaneTS3::FallbackPermName(4356), " (b_serverinstance_virtualserver_list?)");
  EXPECT_EQ(TKorvaneTS3::FallbackPermName(4621), " (b_virtualserver_change_template?)");
  EXPECT_EQ(TKorvaneTS3::FallbackPermName((int64_t{1} << 32) + 8), " (b_virtualserver_create?)");
  EXPECT_EQ(TKorvaneTS3::FallbackPermName(14), "");
  EXPECT_EQ(TKorvaneTS3::FallbackPermName(4360), "");
}

}  // namespace
}  // namespace korvane::detail
