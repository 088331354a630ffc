// ostrak's settings: the check of the whole file before a run, the values a
// run uses, and Duration and Reason edited while it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "tool/OstrakSettings.h"
#include "tool/SettingRules.h"
#include "tool/SettingsReport.h"

namespace korvane::tool {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_util::TempFolder;
using Texts = std::vector<std::string>;

// Settings from a file of this content (no file for std::nullopt).
class Settings {
 public:
  // Without content the path is named but no file is written. Load runs here, so the tests find
  // its problems ready and read values that are already loaded.
  explicit Settings(const std::optional<std::string>& content, bool mustExist = false)
      : path_(content ? folder_.Write("ostrak.ini", *content) : folder_.PathOf("ostrak.ini")),
        settings_(path_, mustExist, notices_) {
    problems_ = settings_.Load();
  }

  OstrakSettings& operator*() { return settings_; }
  OstrakSettings* operator->() { return &settings_; }
  const OstrakSettings::Problems& Problems() const { return problems_; }
  // Each problem without the file's path in front.
  Texts Errors() const { return WithoutPath(problems_.errors); }
  Texts Warnings() const { return WithoutPath(problems_.warnings); }
  std::string Notices() const { return notices_.str(); }
  const std::string& Path() const { return path_; }
  void Rewrite(const std::string& content) const { folder_.Write("ostrak.ini", content); }

 private:
  Texts WithoutPath(const Texts& texts) const {
    Texts shortened;
    for (const std::string& text : texts) {
      shortened.push_back(text.starts_with(path_ + " ") ? text.substr(path_.size() + 1) : text);
    }
    return shortened;
  }

  // Members are built in this order, whatever the constructor's list says: path_ needs folder_,
  // and settings_ needs path_ and notices_. Moving settings_ further up would hand it members not
  // yet constructed.
  TempFolder folder_;
  std::string path_;
  std::ostringstream notices_;
  OstrakSettings settings_;
  OstrakSettings::Problems problems_;
};

TEST(OstrakSettings, WithoutTheDefaultFileEverySettingHasItsDefault) {
  Settings settings(std::nullopt);
  EXPECT_THAT(settings.Problems().errors, IsEmpty());
  EXPECT_THAT(settings.Problems().warnings, IsEmpty());
  EXPECT_TRUE(settings->Missing());
  EXPECT_EQ(settings->Protocol(), QueryProtocol::Raw);
  EXPECT_EQ(settings->Host(), "localhost");
  EXPECT_EQ(settings->Port(), 10011);
  EXPECT_EQ(settings->User(), "serveradmin");
  EXPECT_EQ(settings->Servers().ids, std::vector<int64_t>{1});
  EXPECT_EQ(settings->Parallel(), 4u);
  EXPECT_EQ(settings->BanSettings(), (OstrakSettings::Ban{0, ""}));
  EXPECT_EQ(settings->Pipeline(), 1u);
  EXPECT_FALSE(settings->Patterns());
  const OstrakSettings::Flood flood = settings->FloodSettings();
  EXPECT_TRUE(flood.retry);
  EXPECT_EQ(flood.commands, 0);
  EXPECT_EQ(flood.seconds, 3);
}

// A file named by the user must be there, and no file may be unreadable.
TEST(OstrakSettings, AFileThatCannotBeReadIsAnError) {
  TempFolder folder;
  const std::string dangling = folder.PathOf("dangling.ini");
  // The link exists but its target does not. Opening it fails like a missing file, yet it must be
  // an error even with mustExist false, where a plainly absent file means defaults.
  ASSERT_EQ(::symlink(folder.PathOf("nowhere.ini").c_str(), dangling.c_str()), 0);
  const struct {
    std::string path;
    bool mustExist;
    std::string reason;
  } cases[] = {
      {folder.PathOf("missing.ini"), true, "No such file or directory"},
      {folder.PathOf(""), false, "Is a directory"},
      {dangling, false, "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::ostringstream notices;
    OstrakSettings settings(c.path, c.mustExist, notices);
    EXPECT_THAT(settings.Load().errors, ElementsAre(c.path + " cannot be read: " + c.reason));
  }
}

TEST(OstrakSettings, ValuesThatDoNotConvertAreErrorsNamingLineKeyAndValue) {
  Settings settings(
      "[Settings]\nDuration=1h\nPort=10011x\nPipeline=abc\nProtocol=tcp\nServer=\nDuration=-5\nFloodSeconds=3s\n");
  EXPECT_THAT(settings.Errors(), ElementsAre("line 2: Duration=1h is not a whole number of seconds",
                                             "line 3: Port=10011x is not a whole number",
                                             "line 4: Pipeline=abc is not a whole number",
                                             "line 5: Protocol=tcp is neither raw nor ssh",
                                             "line 6: Server= is neither a virtual server id of 1 or more, nor ids "
                                             "separated by commas, nor all",
                                             "line 8: FloodSeconds=3s is not a whole number of seconds"));
  EXPECT_THAT(settings.Warnings(), ElementsAre("line 7: Duration is set again and ignored: line 2 counts"));

  // Standing alone, -5 is judged: a negative duration is an error, not a warning with a corrected
  // value as for Pipeline=5000 in the next test.
  Settings negative("[Settings]\nDuration=-5\n");
  EXPECT_THAT(negative.Errors(), ElementsAre("line 2: Duration=-5 is below 0"));
}

TEST(OstrakSettings, LinesThatAreNotReadAndValuesOutOfRangeAreWarnings) {
  Settings settings(
      "Duration=60\n[settings]\n  duraton = 600\nPipeline=5000\nFloodRetry=2\nPort=75547\nReason spam\n"
      "; a comment\n# another\n[Setings]\nDuration=30\n");
  EXPECT_THAT(settings.Problems().errors, IsEmpty());
  EXPECT_THAT(settings.Warnings(),
              ElementsAre("line 1: Duration=60 stands before [Settings] and is not read",
                          "line 3: unknown key duraton is ignored; did you mean Duration?",
                          "line 4: Pipeline=5000 is outside 1 to 1000: 1000 is used",
                          "line 5: FloodRetry=2 is outside 0 to 1: 1 is used",
                          "line 6: Port=75547 is outside 1 to 65535: its low 16 bits, 10011, are used",
                          "line 7: \"Reason spam\" is no key=value line and is ignored",
                          "line 10: section [Setings] is not read: ostrak reads [Settings] only"));
  EXPECT_EQ(settings->Pipeline(), 1000u);
  EXPECT_TRUE(settings->FloodSettings().retry);
  // 75547 - 65536 = 10011: the port wraps, whereas Pipeline is limited to its nearest bound.
  EXPECT_EQ(settings->Port(), 10011);
  EXPECT_EQ(settings->BanSettings().duration, 0);
}

TEST(OstrakSettings, ValuesAsTheRunUsesThem) {
  ::unsetenv("OSTRAK_PASS");
  // A byte order mark, CRLF line ends and keys in another case must not disturb the reading.
  // Numbers may be hexadecimal: $10 is 16 and 0x1C20 is 7200. A semicolon inside a value starts no
  // comment, and spaces around the value are dropped.
  Settings settings(
      "\xEF\xBB\xBF[SETTINGS]\r\nprotocol=SSH\r\nHost=[::1]\r\nUser=admin\r\nPass=secret\r\nServer=$10\r\n"
      "Duration=0x1C20\r\nReason= spam; see rules \r\nPatterns=1\r\nFloodCommands=9\r\nFloodSeconds=0x3\r\n"
      "KeyFile=/k\r\nKnownHosts=/h\r\nHostKey=SHA256:x\r\n");
  EXPECT_THAT(settings.Problems().errors, IsEmpty());
  EXPECT_EQ(settings->Protocol(), QueryProtocol::Ssh);
  EXPECT_EQ(settings->Port(), 10022);  // the protocol's
  EXPECT_EQ(settings->Host(), "[::1]");
  EXPECT_EQ(settings->Servers().ids, std::vector<int64_t>{16});
  EXPECT_EQ(settings->BanSettings(), (OstrakSettings::Ban{7200, "spam; see rules"}));
  EXPECT_TRUE(settings->Patterns());
  EXPECT_EQ(settings->FloodSettings().commands, 9);
  EXPECT_EQ(settings->FloodSettings().seconds, 3);
  const TSshOptions ssh = settings->Ssh();
  EXPECT_EQ(ssh.user, "admin");
  EXPECT_EQ(ssh.password, "secret");
  EXPECT_EQ(ssh.keyFile, "/k");
  EXPECT_EQ(ssh.knownHostsFile, "/h");
  EXPECT_EQ(ssh.acceptedHostKey, "SHA256:x");
  ::setenv("OSTRAK_PASS", "from the environment", 1);
  // The variable is set after Load, so Pass() consults the environment when called and prefers it
  // to the file's Pass=secret. It belongs to the whole process, so it is cleared at the start of
  // the test and again at the end, for the tests that follow.
  EXPECT_EQ(settings->Pass(), "from the environment");
  ::unsetenv("OSTRAK_PASS");
}

// Duration and Reason follow the file while a run goes on; a change is told
// once, and an edit that cannot be used keeps the values in use.
TEST(OstrakSettings, EditsWhileRunningApplyOrKeepTheLastGoodValues) {
  Settings settings("[Settings]\nDuration=60\nReason=first\n");
  ASSERT_EQ(settings->BanSettings(), (OstrakSettings::Ban{60, "first"}));
  const std::string notice = "ostrak: " + settings.Path();
  // The steps build on one another, so their order matters: the three unusable states keep 120 and
  // "second" from the first step. Reason=third would do by itself but is held back along with
  // Duration=2h, so an edit is taken whole or not at all.
  const struct {
    const char* what;
    std::optional<std::string> content;  // nothing: the file is removed
    OstrakSettings::Ban expected;
    std::string notice;
  } steps[] = {
      {"a change", "[Settings]\nDuration=120\nReason=second\n", {120, "second"},
       " changed: the bans from here on get Duration=120 (2 min), Reason=\"second\""},
      {"the same values again", "[Settings]\nReason=second\nDuration=120\n", {120, "second"}, ""},
      {"a value that does not convert", "[Settings]\nDuration=2h\nReason=third\n", {120, "second"},
       " line 2: Duration=2h is not a whole number of seconds; the bans go on with Duration=120 (2 min), "
       "Reason=\"second\""},
      {"caught while written", "", {120, "second"},
       " holds no [Settings] section now; the bans go on with Duration=120 (2 min), Reason=\"second\""},
      {"removed", std::nullopt, {120, "second"},
       " cannot be read now: No such file or directory; the bans go on with Duration=120 (2 min), "
       "Reason=\"second\""},
      {"keys left out: their defaults", "[Settings]\n", {0, ""},
       " changed: the bans from here on get Duration=0 (never expires), Reason=\"\""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Notices pile up in one stream; the length at this point lets the last check cut out what
    // this step adds.
    const size_t noticesBefore = settings.Notices().size();
    if (step.content) {
      settings.Rewrite(*step.content);
    } else {
      std::remove(settings.Path().c_str());
    }
    // BanSettings looks at the file itself; no reload is called after an edit. The first call
    // applies the edit and writes the notice, and the second must add nothing.
    EXPECT_EQ(settings->BanSettings(), step.expected);
    EXPECT_EQ(settings->BanSettings(), step.expected);  // told once
    EXPECT_EQ(settings.Notices().substr(noticesBefore), step.notice.empty() ? "" : notice + step.notice + "\n");
  }
}

TEST(SettingRules, TheNearestKeyAndEveryDefault) {
  const struct {
    const char* typed;
    const char* nearest;
  } typos[] = {{"Duraton", "Duration"}, {"reason", "Reason"}, {"Hots", "Host"}, {"FloodCommand", "FloodCommands"},
               {"Pattern", "Patterns"}, {"Password", "Pass"}};
  for (const auto& typo : typos) EXPECT_EQ(NearestSettingKey(typo.typed), typo.nearest) << typo.typed;
  // A default is what a file would say: it converts without a problem.
  for (const SettingRule& rule : SettingRules()) {
    // Both halves count: a default out of range could still yield a value, as Pipeline=5000 yields
    // 1000 with a warning.
    const SettingConversion converted = ConvertSetting(rule, rule.fallback);
    EXPECT_TRUE(converted.value.has_value() && converted.problem.empty()) << rule.key;
  }
}

// Units that come out as zero are dropped, so 3600 is "1 h" without minutes. The last case fills
// days, hours, minutes and seconds: 90061 = 86400 + 3600 + 60 + 1.
TEST(SettingsReport, DurationText) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "never expires"}, {1, "1 s"},        {60, "1 min"},          {3600, "1 h"},
               {5400, "1 h 30 min"}, {86400, "1 d"}, {90061, "1 d 1 h 1 min 1 s"}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

// The settings in use on standard error, never the password.
TEST(SettingsReport, ShowsTheSettingsInUseButNotThePassword) {
  Settings settings("[Settings]\nHost=ts.example.org\nPass=secret-word\nDuration=600\nReason=spam\nPipeline=8\n");
  std::ostringstream report;
  WriteSettingsReport(report, *settings);
  // The whole text is compared, so the password showing up anywhere would fail the test. Keys the
  // file leaves out appear with their defaults, such as Port=10011 and Parallel=4.
  EXPECT_EQ(report.str(), "Settings from " + settings.Path() +
                              ":\n"
                              "  Protocol=raw, Host=ts.example.org, Port=10011, User=serveradmin, Server=1\n"
                              "  Duration=600 (10 min), Reason=\"spam\"\n"
                              "  Pipeline=8, Parallel=4, FloodRetry=1, FloodCommands=0, FloodSeconds=3 (no pacing)\n"
                              "  SkipBanned=1, Reconnect=5, ReconnectPause=1000 ms\n");
}

}  // namespace
}  // namespace korvane::tool
