// Reading values from the tool's INI file, and how it notices a change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "tool/FileChangeCheck.h"
#include "tool/IniFile.h"

namespace korvane::tool {
namespace {

using test_util::TempFolder;

// Passed as the default and expected wherever the lookup should fail. It differs from the empty
// string, so a key that is there with an empty value can be told from one that is not there.
constexpr const char* kMissing = "<default>";

struct StringCase {
  const char* what;
  std::string content;
  const char* section;
  const char* key;
  std::string expected;
};

TEST(IniFile, ReadString) {
  // Several cases hold a second candidate that a wrong rule would pick: in "comment lines skipped"
  // the values x, y and w stand before the right one, z, and in "section scopes keys" a key of the
  // same name comes first in section A.
  const StringCase cases[] = {
      {"names ignore case", "[Server]\nHost=a\n", "SERVER", "hOST", "a"},
      {"blanks and tabs trimmed", "[ Server\t]\n \thost \t=\t value  \n", "Server", "host", "value"},
      {"comment lines skipped", "[S]\n;key=x\n  ; key=y\n#key=w\nkey=z\n", "S", "key", "z"},
      {"semicolon inside value", "[S]\nkey=a ;b\n", "S", "key", "a ;b"},
      {"split at first equals", "[S]\nkey = a=b\n", "S", "key", "a=b"},
      {"empty value is a value", "[S]\nkey=\n", "S", "key", ""},
      {"first match wins", "[S]\nkey=1\nkey=2\n", "S", "key", "1"},
      {"section scopes keys", "[A]\nkey=1\n[B]\nkey=2\n", "B", "key", "2"},
      {"key of other section", "[A]\nkey=1\n[B]\nother=2\n", "B", "key", kMissing},
      {"key before any section", "key=1\n[S]\n", "S", "key", kMissing},
      {"missing section", "[A]\nkey=1\n", "S", "key", kMissing},
      {"CR LF line ends", "[S]\r\nkey=v\r\nnext=w\r\n", "S", "key", "v"},
      {"last line without end", "[S]\nkey=v", "S", "key", "v"},
      {"UTF-8 BOM skipped", "\xEF\xBB\xBF[S]\nkey=v\n", "S", "key", "v"},
      {"UTF-8 value kept", "[S]\nkey=gr\xC3\xBC\xC3\x9F\n", "S", "key", "gr\xC3\xBC\xC3\x9F"},
  };
  TempFolder folder;
  for (const StringCase& c : cases) {
    // Each case overwrites the same file and reads it through a new object, so no result can come
    // from what an earlier case left in memory.
    const IniFile ini(folder.Write("test.ini", c.content));
    EXPECT_EQ(ini.ReadString(c.section, c.key, kMissing), c.expected) << c.what;
  }
}

TEST(IniFile, ReadStringLimitsTo2047BytesOnCharacterBoundaries) {
  // Three bytes long, which sets the sums below: after 2045 letters it would end at byte 2048, so
  // it is dropped whole and 2045 bytes remain; after 2044 it ends exactly at 2047 and stays, and
  // only the "b" is cut.
  const std::string euro = "\xE2\x82\xAC";
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {std::string(2047, 'a'), std::string(2047, 'a')},
      {std::string(2048, 'a'), std::string(2047, 'a')},
      // a 2-byte and a 3-byte character that would end past byte 2047
      {std::string(2046, 'a') + "\xC3\xA4", std::string(2046, 'a')},
      {std::string(2045, 'a') + euro + "b", std::string(2045, 'a')},
      {std::string(2044, 'a') + euro + "b", std::string(2044, 'a') + euro},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    const IniFile ini(folder.Write("test.ini", "[S]\nkey=" + c.value + "\n"));
    EXPECT_EQ(ini.ReadString("S", "key", ""), c.expected) << c.value.size() << " bytes";
  }
}

TEST(IniFile, ReadInteger) {
  // No valid case expects this value, so getting it back means the text was refused.
  constexpr int64_t kDefault = -7777;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Decimal and hexadecimal differ at the top of the range. 9223372036854775808 is one more than
  // the largest value and yields the default, while $8000000000000000, the same number in
  // hexadecimal, is taken as 64 bits and yields the smallest value. A sign goes before the
  // hexadecimal prefix, never after it: -$10 is -16, but $-1 is refused.
  const struct {
    const char* value;
    int64_t expected;
  } cases[] = {
      {"42", 42},
      {"+7", 7},
      {"-42", -42},
      {"007", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0x1", 1},
      {"$1f", 31},
      {"$1", 1},
      {"-$10", -16},
      {"-0x10", -16},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"$7FFFFFFFFFFFFFFF", kMax},
      {"-$8000000000000000", kMin},
      {"9223372036854775808", kDefault},
      {"-9223372036854775809", kDefault},
      {"$8000000000000000", kMin},  // hexadecimal is the bit pattern
      {"$FFFFFFFFFFFFFFFF", -1},
      {"0x", kDefault},
      {"$", kDefault},
      {"-", kDefault},
      {"", kDefault},
      {"12a", kDefault},
      {"1.5", kDefault},
      {"1 2", kDefault},
      {"--1", kDefault},
      {"$-1", kDefault},
      {"0x1G", kDefault},
      {"ten", kDefault},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    const IniFile ini(folder.Write("test.ini", std::string("[S]\nkey = ") + c.value + " \n"));
    EXPECT_EQ(ini.ReadInteger("S", "key", kDefault), c.expected) << '"' << c.value << '"';
  }
}

TEST(IniFile, ReadsTheFileAnewAtEveryCall) {
  TempFolder folder;
  // The object is made before the file exists, and it serves all the reads below: a missing file
  // gives the default and is looked for again at the next call.
  const IniFile ini(folder.PathOf("test.ini"));
  EXPECT_EQ(ini.ReadString("S", "key", "none"), "none");  // missing file
  EXPECT_EQ(ini.ReadInteger("S", "key", 5), 5);
  folder.Write("test.ini", "[S]\nkey=1\n");
  EXPECT_EQ(ini.ReadInteger("S", "key", 5), 1);
  // The new content is as long as the old, so the size alone would not reveal this change.
  folder.Write("test.ini", "[S]\nkey=2\n");
  EXPECT_EQ(ini.ReadString("S", "key", "none"), "2");
}

// A file that has not changed is read once; each way of changing it makes
// the next read see the change: each case replaces "key=1" by something
// else. A file named directly is looked at through the descriptor of its
// last reading, one named by a symbolic link by its path.
TEST(IniFile, ReadsTheFileAgainWhenItMayHaveChanged) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::string path = folder.PathOf("test.ini");
  // Far in the past, so that the file does not count as modified just before it was read. With a
  // fresh time it would be read again without a change, and the check of the reading number below
  // would fail.
  const timespec old = {1'000'000'000, 123'456'789};
  // Sets the access and modification times only. The status-change time cannot be set this way;
  // the system moves it to the present, and in the in-place case that is what gives the edit away.
  auto setTime = [&](timespec time) {
    const timespec times[2] = {time, time};
    // A failed ASSERT inside a lambda leaves only the lambda, not the test, and needs a lambda
    // that returns void.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  auto writeThrough = [](const std::string& file, const std::string& content) {
    // "r+" keeps the inode and does not truncate, so the file keeps its size only because the new
    // content is as long as the old one; shorter content would leave old bytes at the end.
    FILE* stream = std::fopen(file.c_str(), "r+");
    ASSERT_NE(stream, nullptr);
    std::fputs(content.c_str(), stream);
    std::fclose(stream);
  };
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"in place, size and modification time as before",
       [&] {
         writeThrough(path, "[S]\nkey=2\n");
         setTime(old);
       },
       "2"},
      {"replaced by renaming another file",
       [&] {
         folder.Write("other.ini", "[S]\nkey=3\n");
         // The path now names another inode, while a descriptor opened earlier still refers to the
         // old file. What shows there is that the old file has lost a link.
         ASSERT_EQ(::rename(folder.PathOf("other.ini").c_str(), path.c_str()), 0);
         setTime(old);
       },
       "3"},
      {"through a hard link in another folder",
       [&] {
         const std::string hardLink = elsewhere.PathOf("hard.ini");
         // The cases run twice, and link() fails if the name exists, so the link of the first
         // round has to go first.
         std::remove(hardLink.c_str());
         ASSERT_EQ(::link(path.c_str(), hardLink.c_str()), 0);
         writeThrough(hardLink, "[S]\nkey=4\n");
       },
       "4"},
      {"removed", [&] { ASSERT_EQ(std::remove(path.c_str()), 0); }, "none"},
  };
  const std::string symbolicLink = elsewhere.PathOf("link.ini");
  // The link stores the path, not the file, so it may be made before test.ini exists and still
  // works after a case has renamed over or removed that file.
  ASSERT_EQ(::symlink(path.c_str(), symbolicLink.c_str()), 0);
  for (const bool throughLink : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (throughLink ? ", through a symbolic link" : ""));
      // Restores the starting state, also after the case that removed the file. The time is set
      // afterwards because writing would move it to the present.
      folder.Write("test.ini", "[S]\nkey=1\n");
      setTime(old);
      IniFile ini(throughLink ? symbolicLink : path);
      // The reading number tells whether the file was read again, which the value alone cannot
      // show; it must stay the same across the ReadString below.
      const uint64_t firstReading = ini.Now().Reading();
      ASSERT_EQ(ini.ReadString("S", "key", "none"), "1");
      EXPECT_EQ(ini.Now().Reading(), firstReading) << "read again without a change";
      // Status-change times advance by clock ticks: the edit lands in a later one.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      c.edit();
      EXPECT_EQ(ini.ReadString("S", "key", "none"), c.expected);
    }
  }
}

// What the file looks like decides: read again when device, inode, link
// count, size or either time (to the nanosecond) changed, or when it was modified so
// shortly before the last read that a later edit could leave all of them as
// they were.
TEST(FileChangeCheck, AFileStillStandsForWhatWasReadUnlessItMayHaveChanged) {
  using Identity = FileChangeCheck::Identity;
  const Identity seen{1, 2, 1, 30, 1'000'000'000'000'000'000, 1'000'000'000'000'000'000};
  // Ten seconds after the modification, against one millisecond in the next line. The identity is
  // the same in both cases, so only this distance decides whether it can be relied on.
  const int64_t readLongAfter = seen.modifiedNs + 10'000'000'000;
  const int64_t readJustAfter = seen.modifiedNs + 1'000'000;
  // Copies the identity and alters the copy, so that each case differs from what was seen in a
  // single field.
  auto with = [&](auto change) {
    Identity now = seen;
    change(now);
    return now;
  };
  struct Case {
    const char* name;
    std::optional<Identity> now;
    int64_t readAtNs;
    bool stillCurrent;
  };
  // In the last case the identity matches, yet the result is false: a read time of -1 stands for
  // no reading so far. An empty identity, when the file cannot be looked at, counts as a change
  // too.
  const std::vector<Case> cases = {
      {"nothing shows a change", seen, readLongAfter, true},
      {"size", with([](auto& i) { i.size += 1; }), readLongAfter, false},
      {"modification time to the nanosecond", with([](auto& i) { i.modifiedNs += 1; }), readLongAfter, false},
      {"status-change time", with([](auto& i) { i.changedNs += 1; }), readLongAfter, false},
      {"inode", with([](auto& i) { i.inode += 1; }), readLongAfter, false},
      {"link count", with([](auto& i) { i.links -= 1; }), readLongAfter, false},
      {"device", with([](auto& i) { i.device += 1; }), readLongAfter, false},
      {"modified just before the read", seen, readJustAfter, false},
      {"cannot be seen now", std::nullopt, readLongAfter, false},
      {"never read", seen, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileChangeCheck::StillCurrent(seen, c.now, c.readAtNs), c.stillCurrent) << c.name;
  }
}

}  // namespace
}  // namespace korvane::tool
