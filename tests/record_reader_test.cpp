// The generic record reader: one field listing per record drives both the
// single-entry and the list reading, with options and special fields.
#include <gtest/gtest.h>

#include "query/Escaping.h"
#include "query/RecordReader.h"

namespace korvane {

// A record with every shape the reader supports.
struct SampleRecord {
  int64_t count = 0;                                  // head value of a list answer
  std::vector<int64_t> clid;
  std::vector<std::string> client_nickname;
  std::vector<bool> client_away;                      // option "away"
  std::vector<std::vector<int64_t>> client_servergroups;  // option "groups"
  std::vector<std::string> client_country;            // cut to two characters
  std::vector<bool> overwolf;                         // inside client_badges
  std::vector<uint8_t> reasonid;
  std::vector<int32_t> narrow;
  std::vector<uint64_t> big;
  std::vector<double> ratio;
};

// Option bits, joined with | and handed to ReadList; a field marked OnlyWith is read only if its
// bit is set.
constexpr unsigned kAway = 1, kGroups = 2;

// Each call ties a key of the answer to a member, with markers for special reading. The member's
// type selects the conversion: a vector gets one element per entry, a plain member a single value.
// The function has to stay in the record's own namespace, where the reader's templates can find it
// by its argument.
template <class Visit>
void DescribeFields(SampleRecord& r, Visit&& field) {
  using namespace detail;
  field("count", r.count);
  field("clid", r.clid);
  field("client_nickname", r.client_nickname);
  field("client_away", r.client_away, OnlyWith{kAway});
  field("client_servergroups", r.client_servergroups, CommaIds{}, OnlyWith{kGroups});
  field("client_country", r.client_country, CutTo{2});
  // This is not a key of the entry itself: it is looked up inside the value of client_badges,
  // whose parts are separated by colons.
  field("overwolf", r.overwolf, InsideOf{"client_badges", ':'});
  field("reasonid", r.reasonid);
  field("narrow", r.narrow);
  field("big", r.big);
  field("ratio", r.ratio);
}

struct SampleSingle {
  std::string client_nickname;
  std::vector<int64_t> client_servergroups;
  // Starts as true so that a test can tell an absent flag, which is read as false, from a member
  // left alone.
  bool client_away = true;
  int32_t sid = 0;
};

template <class Visit>
void DescribeFields(SampleSingle& r, Visit&& field) {
  field("client_nickname", r.client_nickname);
  field("client_servergroups", r.client_servergroups, detail::CommaIds{});
  field("client_away", r.client_away);
  field("sid", r.sid);
}

namespace {

TEST(RecordReader, ListReadsEveryEntryAndHeadValue) {
  SampleRecord r;
  // Entries are separated by "|", fields by blanks, and \s stands for a blank inside a value. The
  // second entry lacks several keys, yet each list that is read must still get an element for it,
  // so that one index means the same entry in all lists.
  const std::string line =
      "count=2 clid=1 client_nickname=A\\sB client_away=1 client_servergroups=6,8 client_country=DEU "
      "client_badges=overwolf=1\\sbadges=x reasonid=257 narrow=4294967297 big=18446744073709551615 ratio=0.5"
      "|clid=2 client_nickname=C client_away=2 client_servergroups= client_badges=overwolf=0";
  detail::ReadList(line, r, kAway | kGroups);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.clid, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(r.client_nickname, (std::vector<std::string>{"A B", "C"}));
  // A flag is not simply "anything but zero": the 2 of the second entry reads as false.
  EXPECT_EQ(r.client_away, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.client_servergroups, (std::vector<std::vector<int64_t>>{{6, 8}, {}}));
  EXPECT_EQ(r.client_country, (std::vector<std::string>{"DE", ""}));
  EXPECT_EQ(r.overwolf, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.reasonid, (std::vector<uint8_t>{1, 255}));  // low 8 bits; absent -1 gives 255
  // 4294967297 is 2^32 + 1, so its low 32 bits give 1. The second entry has no such key and gets
  // -1, while an absent unsigned 64-bit value becomes 0.
  EXPECT_EQ(r.narrow, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(r.big, (std::vector<uint64_t>{UINT64_MAX, 0}));
  EXPECT_EQ(r.ratio, (std::vector<double>{0.5, -1.0}));
}

TEST(RecordReader, ListsOfADisabledOptionKeepTheCallersContent) {
  SampleRecord r;
  // Three elements for an answer with one entry: had the reader cleared or filled this list, its
  // size would change. The option for it is not passed, so even the client_away in the line is
  // ignored.
  r.client_away = {true, true, true};
  detail::ReadList("clid=1 client_away=0 client_servergroups=5", r, kGroups);
  EXPECT_EQ(r.client_away.size(), 3u);
  EXPECT_EQ(r.client_servergroups, (std::vector<std::vector<int64_t>>{{5}}));
  // An empty answer has no entries, so the lists that are read end up empty, while the list of the
  // disabled option still keeps its content.
  detail::ReadList("", r, kGroups);
  EXPECT_TRUE(r.clid.empty());
  EXPECT_TRUE(r.client_servergroups.empty());
  EXPECT_EQ(r.client_away.size(), 3u);
}

TEST(RecordReader, SingleRecordAndFailedConversionLeavesRecordUntouched) {
  SampleSingle r;
  // 8589934593 is 2 * 2^32 + 1; a 32-bit member keeps the low 32 bits, which are 1.
  detail::ReadRecord("client_nickname=X client_servergroups=1,2,3 sid=8589934593", r);
  EXPECT_EQ(r.client_nickname, "X");
  EXPECT_EQ(r.client_servergroups, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_FALSE(r.client_away);  // absent flag is false
  EXPECT_EQ(r.sid, 1);

  SampleSingle before = r;
  // The nickname comes before the bad number and converts well, yet must not be stored: the record
  // changes only when the whole answer has been converted.
  EXPECT_THROW(detail::ReadRecord("client_nickname=Y client_servergroups=1,x", r), TConversionError);
  EXPECT_EQ(r.client_nickname, before.client_nickname);
  SampleRecord list;
  list.clid = {42};
  // The number does not fit into 32 bits. Unlike a plain 32-bit field, an id list does not cut it
  // down but throws.
  EXPECT_THROW(detail::ReadList("clid=1 client_servergroups=99999999999", list, kGroups), TConversionError);
  EXPECT_EQ(list.clid, (std::vector<int64_t>{42}));
}

TEST(RecordReader, InnerValueEndsAtItsSeparator) {
  // A server sends the badges as "overwolf=1:badges=<ids>".
  struct Cases {
    // The inner key must match from the start of a part, so "xoverwolf" does not count, and its
    // value is read up to the separator, so 11 is not taken for 1.
    const char* badges;
    bool overwolf;
  } cases[] = {
      {"overwolf=1:badges=c2368518-3728-4260-bcd1-8b85e9f8984c", true},
      {"overwolf=1", true},
      {"badges=x:overwolf=1", true},
      {"overwolf=0:badges=", false},
      {"overwolf=11:badges=", false},
      {"xoverwolf=1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SampleRecord r;
    detail::ReadList("clid=1 client_badges=" + detail::EscapeValue(c.badges), r);
    EXPECT_EQ(r.overwolf, (std::vector<bool>{c.overwolf})) << c.badges;
  }
}

TEST(RecordReader, BadPieceOfAnIdListNamesItAndLeavesTheRecordUntouched) {
  // Each piece is a 32-bit decimal number; an empty piece is bad too.
  struct Cases {
    const char* value;
    // The part of the list that the message must name. 2147483648 is 2^31, one more than a signed
    // 32-bit number can hold.
    const char* piece;
  } cases[] = {{"6,,8", ""},     {"6,x", "x"},          {"6,8,", ""}, {"0x10", "0x10"},
               {"$A", "$A"}, {"2147483648", "2147483648"}, {" 6", " 6"}, {"-", "-"}};
  for (const auto& [value, piece] : cases) {
    SCOPED_TRACE(value);
    SampleSingle single;
    single.client_nickname = "kept";
    SampleRecord list;
    list.clid = {42};
    // Escaping keeps the blank of " 6" inside the value, where it would otherwise end the field.
    // The message shows the value unescaped again.
    const std::string line = "client_nickname=new client_servergroups=" + detail::EscapeValue(value);
    try {
      detail::ReadRecord(line, single);
      ADD_FAILURE() << "no TConversionError";
    } catch (const TConversionError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("„") + piece + "“ ist keine gültige Zahl in der Liste „" +
                                           "client_servergroups=" + value + "“ der Antwort.");
    }
    EXPECT_EQ(single.client_nickname, "kept");
    // The option has to be passed here, since without it the id list would be skipped and nothing
    // would throw.
    EXPECT_THROW(detail::ReadList("clid=1 " + line, list, kGroups), TConversionError);
    EXPECT_EQ(list.clid, (std::vector<int64_t>{42}));
  }
  SampleSingle r;
  // A sign is allowed in front of a number, and 2147483647, or 2^31 - 1, is the largest id
  // accepted.
  detail::ReadRecord("client_servergroups=-5,+7,2147483647", r);
  EXPECT_EQ(r.client_servergroups, (std::vector<int64_t>{-5, 7, 2147483647}));
}

TEST(RecordReader, HeadValuesComeFromTheFirstEntryThatCarriesThem) {
  // A value ends at a blank, not at "|": a head key that ends its entry must
  // not run into the next entry.
  struct Cases {
    const char* line;
    int64_t count;
  } cases[] = {
      {"clid=1 count=5|clid=2", 5},
      {"clid=1|clid=2 count=7", 7},
      {"count=3 clid=1|count=4 clid=2", 3},
      {"clid=1|clid=2", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    SampleRecord r;
    // The count is a plain member, so one value serves the whole list: with 3 in the first entry
    // and 4 in the second, 3 wins. If no entry has it, -1 replaces the initial 0.
    detail::ReadList(c.line, r);
    EXPECT_EQ(r.count, c.count) << c.line;
  }
}

}  // namespace
}  // namespace korvane
