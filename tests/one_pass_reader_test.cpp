// The record reader walks each line once; reading each key on its own is
// the plain statement of what a record's reading gives. Both must agree,
// field by field and on every failure, on the fuzz corpus and on random
// answers built from the records' own keys and their near misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "RecordDump.h"
#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"
#include "query/commands/BanFields.h"
#include "query/commands/ClientFields.h"
#include "query/commands/ServerInfoFields.h"
#include "query/commands/SessionFields.h"

namespace korvane {

// Every shape a field can have, head values of each kind among them.
struct EveryShape {
  int64_t count = 7;
  double load = 7.5;
  std::string motto = "kept";
  std::vector<int64_t> headGroups;
  bool headOverwolf = true;
  std::vector<int64_t> clid = {1};
  std::vector<std::string> client_nickname;
  std::vector<bool> client_away;
  std::vector<std::vector<int64_t>> client_servergroups;
  std::vector<std::string> client_country;
  std::vector<bool> overwolf;
  std::vector<uint8_t> reasonid;
  std::vector<int32_t> narrow;
  std::vector<uint64_t> big;
  std::vector<double> ratio;
  std::vector<double> ratio_total;
};

template <class Visit>
void DescribeFields(EveryShape& r, Visit&& field) {
  using namespace detail;
  field("count", r.count);
  field("load", r.load);
  field("motto", r.motto, CutTo{3});
  field("groups", r.headGroups, CommaIds{});
  field("overwolf", r.headOverwolf, InsideOf{"client_badges", ':'});
  field("clid", r.clid);
  field("client_nickname", r.client_nickname);
  field("client_away", r.client_away, OnlyWith{1});
  field("client_servergroups", r.client_servergroups, CommaIds{}, OnlyWith{2});
  field("client_country", r.client_country, CutTo{2});
  field("overwolf", r.overwolf, InsideOf{"client_badges"});
  field("reasonid", r.reasonid);
  field("narrow", r.narrow);
  field("big", r.big);
  field("ratio", r.ratio);
  field("ratio_total", r.ratio_total);
}

// The same shapes in a single-entry record.
struct OneOfEach {
  int64_t count = 7;
  double ratio = 7.5;
  std::string motto = "kept";
  std::vector<int64_t> groups;
  bool overwolf = true;
  uint64_t big = 3;
  uint8_t reasonid = 3;
};

template <class Visit>
void DescribeFields(OneOfEach& r, Visit&& field) {
  using namespace detail;
  field("count", r.count);
  field("ratio", r.ratio);
  field("motto", r.motto, CutTo{3});
  field("groups", r.groups, CommaIds{});
  field("overwolf", r.overwolf, InsideOf{"client_badges", ':'});
  field("big", r.big);
  field("reasonid", r.reasonid);
}

namespace {

template <class Record>
void ExpectSameLists(std::string_view line, unsigned parts = ~0u) {
  EXPECT_EQ(test_util::Outcome<Record>([&](Record& r) { detail::ReadList(line, r, parts); }),
            test_util::Outcome<Record>([&](Record& r) { detail::ReadListKeyByKey(line, r, parts); }))
      << "line: " << line;
}

template <class Record>
void ExpectSameRecords(std::string_view line) {
  EXPECT_EQ(test_util::Outcome<Record>([&](Record& r) { detail::ReadRecord(line, r); }),
            test_util::Outcome<Record>([&](Record& r) { detail::ReadRecordKeyByKey(line, r); }))
      << "line: " << line;
}

void ExpectSameEverywhere(std::string_view line) {
  for (unsigned parts : {0u, 1u, 2u, 3u}) ExpectSameLists<EveryShape>(line, parts);
  ExpectSameLists<TBanListResponse>(line);
  ExpectSameLists<TServerListResponse>(line, 3);
  ExpectSameLists<TClientListResponse>(line);
  ExpectSameRecords<OneOfEach>(line);
  ExpectSameRecords<TServerInfoResponse>(line);
}

TEST(OnePassReader, ReadsTheFuzzCorpusAsKeyByKey) {
  size_t files = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(KORVANE_FUZZ_CORPUS)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().string());
    ExpectSameEverywhere(bytes);
    ++files;
  }
  EXPECT_GT(files, 30u);
}

// The records' keys, keys that begin like them, and values of every kind.
const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = {
      "count", "load", "loadx", "lo", "motto", "groups", "client_badges", "clid", "client_nickname",
      "client_away", "client_servergroups", "client_country", "overwolf", "reasonid", "narrow", "big",
      "ratio", "ratio_total", "ratio_", "banid", "ip", "reason", "virtualserver_id", "virtualserver_total_ping",
      "virtualserver_total_packetloss_total", "virtualserver_total_packetloss_totalx", "virtualserver_name", "x"};
  return keys;
}

const std::vector<std::string>& Values() {
  static const std::vector<std::string> values = {
      "", "0", "1", "-1", "42", "$ff", "0x10", "-0x1", "+5", "99999999999999999999", "1.5", "-0.25", "1.x",
      "2.", ".5", "abc", "Gr\\süße", "a\\pb", "1,2,3", "1,,2", "7,x", "overwolf=1", "overwolf=0\\sx=1",
      "\\", "=", "a=b", "\xff\xfe", "overwolf=1:badges=x", "x:overwolf=0", "1,-2,+3",
      // digits read eight at a time, and what only looks like them
      "12345678", "123456789012345678", "1234567890123456789", "9223372036854775807", "00000000000000000042",
      "1234567:", "12/45678", "123456789:", "99999999/", "0000000\\s",
      // backslashes and blanks on both sides of the eight- and sixteen-byte steps
      "0123456\\s", "01234567\\s", "0123456789abcde\\s", "0123456789abcdef\\s", "0123456789abcdef0123\\",
      "a\\slonger\\svalue\\swith\\sseveral\\pescapes", std::string(300, 'y') + "\\s" + std::string(20, 'z')};
  return values;
}

std::string Pick(std::mt19937& random, const std::vector<std::string>& from) { return from[random() % from.size()]; }

// A field: mostly "key=value", now and then a key without "=", a stray
// blank or a bar.
std::string RandomField(std::mt19937& random, const std::string& key) {
  switch (random() % 10) {
    case 0: return "|";
    case 1: return " ";
    case 2: return key;  // no "="
    default: return key + "=" + Pick(random, Values());
  }
}

// Lines made of random fields, repeated keys among them.
std::string RandomLine(std::mt19937& random) {
  std::string line;
  const int fields = static_cast<int>(random() % 12);
  for (int i = 0; i < fields; ++i) {
    line += RandomField(random, Pick(random, Keys()));
    const unsigned separator = random() % 8;
    line += separator == 0 ? "|" : separator == 1 ? "" : " ";
  }
  return line;
}

TEST(OnePassReader, ReadsRandomAnswersAsKeyByKey) {
  std::mt19937 random(20240614);
  for (int i = 0; i < 4000; ++i) {
    const std::string line = RandomLine(random);
    ExpectSameEverywhere(line);
    if (::testing::Test::HasFailure()) return;  // one line is enough to see the fault
  }
}

// Lists whose entries give one order of keys with values of every kind, as
// a server's do, now and then with a field left out or another put in: the
// reader expects each key where the previous entry (or answer) had it and
// must notice when it is not there.
TEST(OnePassReader, ReadsListsOfRepeatedShapeAsKeyByKey) {
  std::mt19937 random(20260101);
  for (int i = 0; i < 600; ++i) {
    std::vector<std::string> order(1 + random() % 12);
    for (std::string& key : order) key = Pick(random, Keys());
    std::string line;
    const int entries = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < entries; ++e) {
      if (e > 0) line += '|';
      for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0) line += ' ';
        const unsigned change = random() % 16;
        if (change == 0) continue;                                           // left out
        if (change == 1) line += RandomField(random, Pick(random, Keys())) + " ";  // another put in
        line += change == 2 ? RandomField(random, order[k]) : order[k] + "=" + Pick(random, Values());
      }
    }
    ExpectSameEverywhere(line);
    if (::testing::Test::HasFailure()) return;
  }
}

// Entries that differ from the one before, which the reader walks expecting
// the keys of that one: fewer fields with the next entry beginning with the
// missing keys, more fields, another order, empty entries, stray blanks.
// And entries and escaped values ending on every side of a 64-byte block.
TEST(OnePassReader, ReadsEntriesThatDifferFromTheOneBeforeAsKeyByKey) {
  const std::vector<std::string> lines = {
      "banid=1 ip=a name=x|banid=2|ip=b name=y",
      "banid=1 ip=a|banid=2 ip=b name=y|banid=3 ip=c",
      "banid=1 ip=a|ip=b banid=2|banid=3 ip=c",
      "banid=1 ip=a||banid=3 ip=c",
      "banid=1 ip=a |banid=2 ip=b| banid=3 ip=c",
      "banid=1 ip=a|banid=2 ip=b|",
      "banid=1 ip=a|banid=2 ip=b ip=c|banid=3 ip=d",
      "banid=1 ip=a|banid=2 ipx=b|banid=3 ip=d",
      // keys without "=" and keys of no record among them, as servers send
      "banid=1 lastnickname ip=a|banid=2 lastnickname ip=b|banid=3 lastnickname=x ip=c",
      "banid=1 foo=1 ip=a|banid=2 ip=9 ip=b|banid=3 foo=1 ip=c",
      "banid=1 lastnickname ip=a|banid=2 ip ip=b|banid=3 banid ip=c",
      "banid=1 x ip=a|banid=2 x=ip=5 ip=b|banid=3 x=1 name=n",
      "banid=1 x|banid=2 x|banid=3 ip=c x",
      "x y|x y|x banid=3",
  };
  for (const std::string& line : lines) ExpectSameEverywhere(line);
  for (size_t pad = 0; pad < 140; ++pad) {
    ExpectSameEverywhere("banid=1 name=" + std::string(pad, 'n') + "\\sz|banid=2 name=" + std::string(140 - pad, 'm') +
                         "\\p|banid=3 name=q" + std::string(pad % 7, '\\'));
  }
}

// Entries with every field of a record in the order of its listing, as
// servers send lists: the reader then appends each value as it walks and,
// when an entry turns out to differ partway, must take back what it
// appended of it. Each kind of difference at each field of an entry at the
// line's start, in its middle and at its end, after a line that had them
// all in order.
TEST(OnePassReader, ReadsEntriesInListingOrderAndTheirNearMissesAsKeyByKey) {
  const std::vector<std::string> keys = {"banid", "ip", "name", "uid", "created", "duration",
                                         "invokername", "invokercldbid", "invokeruid", "reason", "enforcements"};
  const std::vector<std::string> values = {"7", "", "a\\sb", "1234567890", "x=y", "-3", "\\p\\\\", "2\\"};
  // Field k of an entry, changed the way `change` says (0: not at all).
  const auto fieldText = [&](size_t k, size_t entry, int change) -> std::string {
    const std::string field = keys[k] + "=" + values[(k + entry) % values.size()];
    switch (change) {
      case 1: return "";                                 // left out
      case 2: return "foo=1 " + field;                   // another key before it
      case 3: return keys[(k + 1) % keys.size()] + "=5";  // another of the record's keys
      case 4: return keys[k];                            // no "="
      case 5: return " " + field;                        // a stray blank before it
      case 6: return "|" + field;                        // the entry ends before it
      case 7: return field + " " + field;                // twice
      case 8: return keys[k] + "x=1";                    // a key that begins like it
      default: return field;
    }
  };
  const auto entryText = [&](size_t entry, size_t changed, int change) {
    std::string text;
    for (size_t k = 0; k < keys.size(); ++k) {
      const std::string field = fieldText(k, entry, k == changed ? change : 0);
      if (field.empty()) continue;
      if (!text.empty()) text += ' ';
      text += field;
    }
    return text;
  };
  const auto lineText = [&](size_t entries, size_t changedEntry, size_t changed, int change) {
    std::string line;
    for (size_t e = 0; e < entries; ++e) {
      if (e > 0) line += '|';
      line += entryText(e, e == changedEntry ? changed : keys.size(), change);
    }
    return line;
  };
  const std::string inOrder = lineText(4, 4, 0, 0);
  for (int change = 1; change <= 8; ++change) {
    for (size_t changed = 0; changed < keys.size(); ++changed) {
      for (size_t changedEntry : {0u, 2u, 3u}) {
        ExpectSameLists<TBanListResponse>(inOrder);
        ExpectSameLists<TBanListResponse>(lineText(4, changedEntry, changed, change));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  // One more field after the last, and an entry of one field.
  ExpectSameLists<TBanListResponse>(inOrder);
  ExpectSameLists<TBanListResponse>(inOrder + " extra=1|" + lineText(1, 1, 0, 0));
  ExpectSameLists<TBanListResponse>(inOrder);
  ExpectSameLists<TBanListResponse>(inOrder + "|banid=9");
}

// An answer long enough that each list asks ahead for the memory it will
// write (detail::kWriteAheadFrom): read as key by key, also where an entry
// near its end leaves the order of the listing partway.
TEST(OnePassReader, ReadsAnswersLongEnoughToWriteAheadAsKeyByKey) {
  std::string line;
  for (size_t n = 0; line.size() < detail::kWriteAheadFrom; ++n) {
    if (n > 0) line += '|';
    line += "banid=" + std::to_string(n) + " ip=192.0.2." + std::to_string(n % 256) + " name=Spieler\\s" +
            std::to_string(n) + " uid=" + std::string(28, 'u') +
            " created=1700000000 duration=0 invokername=Server\\sAdmin invokercldbid=1"
            " invokeruid=serveradmin reason=Spam\\sim\\sChat enforcements=" + std::to_string(n % 7);
  }
  // Compared whole: eight megabytes are not worth printing.
  const auto expectSame = [](const std::string& answer) {
    const auto onePass = test_util::Outcome<TBanListResponse>([&](auto& r) { detail::ReadList(answer, r); });
    const auto keyByKey = test_util::Outcome<TBanListResponse>([&](auto& r) { detail::ReadListKeyByKey(answer, r); });
    EXPECT_TRUE(onePass == keyByKey) << "an answer of " << answer.size() << " bytes";
  };
  expectSame(line);
  expectSame(line + "|banid=5 ip=1 name=x other=1|banid=6");
}

}  // namespace
}  // namespace korvane
