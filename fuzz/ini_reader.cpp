// The INI reader and ostrak's check of its settings on arbitrary file
// contents. Input: the section, a LF, the key, a LF, then the file's bytes.
// The value read is converted by every setting's rule too: what a rule lets
// through lies in its range and converts again to itself, and what it
// refuses is named with its key.
// IniFile reads from a path, so the bytes go to one file per fuzzing
// process, removed when the process ends.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/FuzzChecks.h"
#include "tool/IniFile.h"
#include "tool/OstrakSettings.h"
#include "tool/SettingRules.h"

using namespace korvane;
using fuzz::Require;

namespace {

// A fallback no value can equal: values end at a line's end.
const std::string kAbsent = "\n(absent)";
constexpr int64_t kAbsentNumber = 0x5EED5EED;

struct ScratchFile {
  const std::string path = "/tmp/korvane-fuzz-ini-" + std::to_string(::getpid());
  ~ScratchFile() { std::remove(path.c_str()); }
};

std::string_view NextLine(std::string_view& rest) {
  const size_t lf = rest.find('\n');
  const std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

void RequireConvertedInRange(const tool::SettingRule& rule, std::string_view text) {
  const tool::SettingConversion converted = tool::ConvertSetting(rule, text);
  if (!converted.value) {
    Require(converted.problem.starts_with(std::string(rule.key) + "="), "a refused value is named with its key");
    Require(rule.type != tool::SettingType::Text, "a text is never refused");
    return;
  }
  const tool::SettingValue& value = *converted.value;
  switch (rule.type) {
    case tool::SettingType::Text:
      Require(converted.problem.empty(), "a text takes no warning");
      break;
    case tool::SettingType::Protocol:
      Require((value.text == "raw" && value.number == 0) || (value.text == "ssh" && value.number == 1),
              "a protocol is raw or ssh");
      break;
    case tool::SettingType::Servers: {
      const bool all = value.text == "all";
      Require(all == (value.number == 0), "all servers, and only all, count 0");
      Require(all || value.number == static_cast<int64_t>(std::count(value.text.begin(), value.text.end(), ',')) + 1,
              "the count is the number of ids");
      const tool::SettingConversion again = tool::ConvertSetting(rule, value.text);
      Require(again.value == value && again.problem.empty(), "a server choice converts again to itself");
      break;
    }
    case tool::SettingType::Integer: {
      const bool lowBits = rule.outOfRange == tool::OutOfRange::LowBits && !converted.problem.empty();
      Require(lowBits ? value.number >= 0 && value.number <= 0xFFFF : value.number >= rule.low && value.number <= rule.high,
              "a number let through lies in its range");
      const tool::SettingConversion again = tool::ConvertSetting(rule, std::to_string(value.number));
      Require(lowBits || (again.value && again.value->number == value.number && again.problem.empty()),
              "a number let through converts again to itself");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile file;
  std::string_view rest = fuzz::AsText(data, size);
  const std::string section(NextLine(rest));
  const std::string key(NextLine(rest));
  // A new file each time: truncating one that holds data makes ext4 flush it
  // to disk on close, which would slow fuzzing a hundredfold.
  std::remove(file.path.c_str());
  std::ofstream(file.path, std::ios::binary).write(rest.data(), static_cast<std::streamsize>(rest.size()));

  // One reader and one settings check for the process, as ostrak keeps
  // them for a run: each input replaces the file, which they must notice.
  static const tool::IniFile ini(file.path);
  const std::string value = ini.ReadString(section, key, kAbsent);
  const int64_t number = ini.ReadInteger(section, key, kAbsentNumber);
  if (value == kAbsent) {
    Require(number == kAbsentNumber, "an absent key gives both readers' defaults");
  } else {
    Require(value.size() <= 2047, "a value holds at most 2047 bytes");
    Require(value.find('\n') == std::string::npos, "a value ends at its line's end");
    Require(value.empty() || (value.front() != ' ' && value.front() != '\t'), "a value comes trimmed");
    if (value.size() < 2047) {
      Require(value.empty() || (value.back() != ' ' && value.back() != '\t'), "an uncut value comes trimmed");
    }
  }

  if (value != kAbsent) {
    for (const tool::SettingRule& rule : tool::SettingRules()) RequireConvertedInRange(rule, value);
  }

  // The settings check names the file's line of every problem, and what it
  // lets through lies in range.
  static std::ostringstream notices;
  static tool::OstrakSettings settings(file.path, true, notices);
  const tool::OstrakSettings::Problems problems = settings.Load();
  for (const auto* list : {&problems.errors, &problems.warnings}) {
    for (const std::string& problem : *list) {
      Require(problem.starts_with(file.path + " line "), "a problem names the file and the line");
    }
  }
  if (problems.errors.empty()) {
    Require(settings.Pipeline() >= 1 && settings.Pipeline() <= 1000, "Pipeline lies in 1 to 1000");
    Require(settings.BanSettings().duration >= 0, "Duration is not negative");
  }
  Require(notices.str().empty(), "the check writes no notice");
  return 0;
}
