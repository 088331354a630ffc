// Reading values from the tool's INI file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <functional>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "TempFolder.h"
#include "tool/IniFile.h"

namespace korvane::tool {
namespace {

using test_util::TempFolder;

constexpr const char* kMissing = "<default>";

struct StringCase {
  const char* what;
  std::string content;
  const char* section;
  const char* key;
  std::string expected;
};

TEST(IniFile, ReadString) {
  const StringCase cases[] = {
      {"names ignore case", "[Server]\nHost=a\n", "SERVER", "hOST", "a"},
      {"blanks and tabs trimmed", "[ Server\t]\n \thost \t=\t value  \n", "Server", "host", "value"},
      {"comment lines skipped", "[S]\n;key=x\n  ; key=y\nkey=z\n", "S", "key", "z"},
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
    const IniFile ini(folder.Write("test.ini", c.content));
    EXPECT_EQ(ini.ReadString(c.section, c.key, kMissing), c.expected) << c.what;
  }
}

TEST(IniFile, ReadStringLimitsTo2047BytesOnCharacterBoundaries) {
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
  constexpr int64_t kDefault = -7777;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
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
  const IniFile ini(folder.PathOf("test.ini"));
  EXPECT_EQ(ini.ReadString("S", "key", "none"), "none");  // missing file
  EXPECT_EQ(ini.ReadInteger("S", "key", 5), 5);
  folder.Write("test.ini", "[S]\nkey=1\n");
  EXPECT_EQ(ini.ReadInteger("S", "key", 5), 1);
  folder.Write("test.ini", "[S]\nkey=2\n");
  EXPECT_EQ(ini.ReadString("S", "key", "none"), "2");
}

// The file is read again when the system reports a change to it, however
// it was made, and only then: each case replaces "key=1" by something else.
TEST(IniFile, ReadsTheFileAgainWhenAChangeIsReported) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::string path = folder.PathOf("test.ini");
  const timespec old = {1'000'000'000, 123'456'789};
  auto setTime = [&](timespec time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  // In place, without a trace in size, time or inode.
  auto writeInPlace = [&](const std::string& content) {
    FILE* file = std::fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    std::fputs(content.c_str(), file);
    std::fclose(file);
    setTime(old);
  };
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no trace in size, time or inode", [&] { writeInPlace("[S]\nkey=2\n"); }, "2"},
      {"replaced by renaming another file",
       [&] {
         folder.Write("other.ini", "[S]\nkey=3\n");
         ASSERT_EQ(::rename(folder.PathOf("other.ini").c_str(), path.c_str()), 0);
       },
       "3"},
      {"through a hard link in another folder",
       [&] {
         const std::string link = elsewhere.PathOf("link.ini");
         std::remove(link.c_str());
         ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
         FILE* file = std::fopen(link.c_str(), "r+");
         ASSERT_NE(file, nullptr);
         std::fputs("[S]\nkey=4\n", file);
         std::fclose(file);
       },
       "4"},
      {"removed", [&] { ASSERT_EQ(std::remove(path.c_str()), 0); }, "none"},
  };
  // Reports read at each look, or announced to this thread by a signal.
  for (const bool announced : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (announced ? ", announced" : ", read"));
      folder.Write("test.ini", "[S]\nkey=1\n");
      setTime(old);
      IniFile ini(path);
      if (announced) {
        ASSERT_TRUE(ini.AnnounceChangesBySignal());
      }
      const uint64_t firstReading = ini.Now().Reading();
      ASSERT_EQ(ini.ReadString("S", "key", "none"), "1");
      EXPECT_EQ(ini.Now().Reading(), firstReading) << "read again without a change";
      c.edit();
      EXPECT_EQ(ini.ReadString("S", "key", "none"), c.expected);
    }
  }
}

// Announced changes made by another thread: each shows in the first read
// after a system call of the reading thread that returned after the edit
// (here the read of a pipe the editor writes to once the edit is done).
TEST(IniFile, AnnouncedChangesShowAfterTheReadersNextSystemCall) {
  TempFolder folder;
  const std::string path = folder.Write("test.ini", "[S]\nkey=0\n");
  IniFile ini(path);
  ASSERT_TRUE(ini.AnnounceChangesBySignal());
  ASSERT_EQ(ini.ReadInteger("S", "key", -1), 0);
  int go[2];
  int done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  constexpr int kEdits = 300;
  std::thread editor([&] {
    char token = 0;
    for (int i = 1; i <= kEdits && ::read(go[0], &token, 1) == 1; ++i) {
      // In place and by replacing the file, in turn.
      const std::string content = "[S]\nkey=" + std::to_string(i) + "\n";
      if (i % 2 == 0) {
        folder.Write("test.ini", content);
      } else {
        folder.Write("next.ini", content);
        std::rename(folder.PathOf("next.ini").c_str(), path.c_str());
      }
      if (::write(done[1], "x", 1) != 1) break;
    }
  });
  for (int i = 1; i <= kEdits; ++i) {
    const uint64_t before = ini.Now().Reading();
    EXPECT_EQ(ini.Now().Reading(), before) << "read again without a change";
    char token = 0;
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ASSERT_EQ(::read(done[0], &token, 1), 1);
    ASSERT_EQ(ini.ReadInteger("S", "key", -1), i);
  }
  editor.join();
  for (const int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

// Where the program keeps SIGIO to itself (its own handler, or blocked in
// the reading thread), changes are not announced and each read looks.
TEST(IniFile, WhereTheProgramKeepsSigioEachReadLooks) {
  TempFolder folder;
  const std::string path = folder.Write("test.ini", "[S]\nkey=1\n");
  auto expectChangesSeen = [&](IniFile& ini) {
    EXPECT_FALSE(ini.AnnounceChangesBySignal());
    ASSERT_EQ(ini.ReadString("S", "key", "none"), "1");
    folder.Write("test.ini", "[S]\nkey=2\n");
    EXPECT_EQ(ini.ReadString("S", "key", "none"), "2");
    folder.Write("test.ini", "[S]\nkey=1\n");
  };
  std::thread blocking([&] {
    sigset_t sigio;
    sigemptyset(&sigio);
    sigaddset(&sigio, SIGIO);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &sigio, nullptr), 0);
    IniFile ini(path);
    expectChangesSeen(ini);
  });
  blocking.join();

  struct sigaction programs{};
  programs.sa_handler = [](int) {};
  sigemptyset(&programs.sa_mask);
  struct sigaction before{};
  ASSERT_EQ(::sigaction(SIGIO, &programs, &before), 0);
  IniFile ini(path);
  expectChangesSeen(ini);
  ::sigaction(SIGIO, &before, nullptr);
}

// Reports about other files of the folder are passed over, as many as
// come: a file beside it written without pause (a log, the tool's own
// console output), or files created and removed there without pause, must
// neither keep a look going nor cause a reading, and a change to the file
// itself still shows afterwards.
TEST(IniFile, BusyFilesBesideItChangeNothing) {
  struct Neighbour {
    const char* name;
    std::function<void(const TempFolder&, int& fd)> busy;  // one step of it; fd: its file, if it keeps one
  };
  const Neighbour neighbours[] = {
      {"a log written without pause",
       [](const TempFolder& folder, int& fd) {
         if (fd < 0) fd = ::open(folder.PathOf("busy.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
         ASSERT_EQ(::write(fd, "x", 1), 1);
       }},
      {"files created and removed without pause",
       [](const TempFolder& folder, int&) {
         const std::string path = folder.PathOf("churn.tmp");
         const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         ::close(fd);
         ASSERT_EQ(::unlink(path.c_str()), 0);
       }},
  };
  for (const bool announced : {false, true}) {
    for (const Neighbour& neighbour : neighbours) {
      SCOPED_TRACE(std::string(neighbour.name) + (announced ? ", announced" : ", read"));
      TempFolder folder;
      const std::string path = folder.Write("test.ini", "[S]\nkey=1\n");
      IniFile ini(path);
      if (announced) {
        ASSERT_TRUE(ini.AnnounceChangesBySignal());
      }
      ASSERT_EQ(ini.ReadString("S", "key", "none"), "1");
      const uint64_t firstReading = ini.Now().Reading();
      std::atomic<bool> stop{false};
      std::thread busy([&] {
        int fd = -1;
        while (!stop) neighbour.busy(folder, fd);
        if (fd >= 0) ::close(fd);
      });
      std::string value;
      for (int i = 0; i < 2000 && (value = ini.ReadString("S", "key", "none")) == "1"; ++i) {
      }
      stop = true;
      busy.join();
      EXPECT_EQ(value, "1");
      EXPECT_EQ(ini.Now().Reading(), firstReading);
      folder.Write("test.ini", "[S]\nkey=2\n");
      EXPECT_EQ(ini.ReadString("S", "key", "none"), "2");
    }
  }
}

// Without reports from the system, what the file looks like decides: read
// again when size, time (to the nanosecond), inode or device changed, or
// when it was modified so shortly before the last read that a later edit
// could leave all of them as they were.
TEST(IniFile, WithoutReportsTheFileIsReadAgainWhenItMayHaveChanged) {
  const IniFile::Identity seen{1, 2, 30, 1'000'000'000'000'000'000};
  const int64_t readLongAfter = seen.modifiedNs + 10'000'000'000;
  const int64_t readJustAfter = seen.modifiedNs + 1'000'000;
  auto with = [&](auto change) {
    IniFile::Identity now = seen;
    change(now);
    return now;
  };
  struct Case {
    const char* name;
    std::optional<IniFile::Identity> now;
    int64_t readAtNs;
    bool stillCurrent;
  };
  const std::vector<Case> cases = {
      {"nothing shows a change", seen, readLongAfter, true},
      {"size", with([](auto& i) { i.size += 1; }), readLongAfter, false},
      {"time to the nanosecond", with([](auto& i) { i.modifiedNs += 1; }), readLongAfter, false},
      {"inode", with([](auto& i) { i.inode += 1; }), readLongAfter, false},
      {"device", with([](auto& i) { i.device += 1; }), readLongAfter, false},
      {"modified just before the read", seen, readJustAfter, false},
      {"cannot be seen now", std::nullopt, readLongAfter, false},
      {"never read", seen, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IniFile::StillCurrent(seen, c.now, c.readAtNs), c.stillCurrent) << c.name;
  }
}

}  // namespace
}  // namespace korvane::tool
