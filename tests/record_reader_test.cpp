// The generic record reader: one field listing per record drives both the
// single-entry and the list reading, with options and special fields.
#include <gtest/gtest.h>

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

constexpr unsigned kAway = 1, kGroups = 2;

template <class Visit>
void DescribeFields(SampleRecord& r, Visit&& field) {
  using namespace detail;
  field("count", r.count);
  field("clid", r.clid);
  field("client_nickname", r.client_nickname);
  field("client_away", r.client_away, OnlyWith{kAway});
  field("client_servergroups", r.client_servergroups, CommaIds{}, OnlyWith{kGroups});
  field("client_country", r.client_country, CutTo{2});
  field("overwolf", r.overwolf, InsideOf{"client_badges"});
  field("reasonid", r.reasonid);
  field("narrow", r.narrow);
  field("big", r.big);
  field("ratio", r.ratio);
}

struct SampleSingle {
  std::string client_nickname;
  std::vector<int64_t> client_servergroups;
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
  const std::string line =
      "count=2 clid=1 client_nickname=A\\sB client_away=1 client_servergroups=6,8 client_country=DEU "
      "client_badges=overwolf=1\\sbadges=x reasonid=257 narrow=4294967297 big=18446744073709551615 ratio=0.5"
      "|clid=2 client_nickname=C client_away=2 client_servergroups= client_badges=overwolf=0";
  detail::ReadList(line, r, kAway | kGroups);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.clid, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(r.client_nickname, (std::vector<std::string>{"A B", "C"}));
  EXPECT_EQ(r.client_away, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.client_servergroups, (std::vector<std::vector<int64_t>>{{6, 8}, {}}));
  EXPECT_EQ(r.client_country, (std::vector<std::string>{"DE", ""}));
  EXPECT_EQ(r.overwolf, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.reasonid, (std::vector<uint8_t>{1, 255}));  // low 8 bits; absent -1 gives 255
  EXPECT_EQ(r.narrow, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(r.big, (std::vector<uint64_t>{UINT64_MAX, 0}));
  EXPECT_EQ(r.ratio, (std::vector<double>{0.5, -1.0}));
}

TEST(RecordReader, ListsOfADisabledOptionKeepTheCallersContent) {
  SampleRecord r;
  r.client_away = {true, true, true};
  detail::ReadList("clid=1 client_away=0 client_servergroups=5", r, kGroups);
  EXPECT_EQ(r.client_away.size(), 3u);
  EXPECT_EQ(r.client_servergroups, (std::vector<std::vector<int64_t>>{{5}}));
  detail::ReadList("", r, kGroups);
  EXPECT_TRUE(r.clid.empty());
  EXPECT_TRUE(r.client_servergroups.empty());
  EXPECT_EQ(r.client_away.size(), 3u);
}

TEST(RecordReader, SingleRecordAndFailedConversionLeavesRecordUntouched) {
  SampleSingle r;
  detail::ReadRecord("client_nickname=X client_servergroups=1,2,3 sid=8589934593", r);
  EXPECT_EQ(r.client_nickname, "X");
  EXPECT_EQ(r.client_servergroups, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_FALSE(r.client_away);  // absent flag is false
  EXPECT_EQ(r.sid, 1);

  SampleSingle before = r;
  EXPECT_THROW(detail::ReadRecord("client_nickname=Y client_servergroups=1,x", r), TConversionError);
  EXPECT_EQ(r.client_nickname, before.client_nickname);
  SampleRecord list;
  list.clid = {42};
  EXPECT_THROW(detail::ReadList("clid=1 client_servergroups=99999999999", list, kGroups), TConversionError);
  EXPECT_EQ(list.clid, (std::vector<int64_t>{42}));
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
    detail::ReadList(c.line, r);
    EXPECT_EQ(r.count, c.count) << c.line;
  }
}

}  // namespace
}  // namespace korvane
