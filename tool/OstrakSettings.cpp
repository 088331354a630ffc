/*
 * Fills one value per rule of the settings table from the ini file and keeps the ban duration and
 * reason current while the run goes on. Load resets the values to the rules' fallbacks, then
 * passes each line of one snapshot to TakeLine, which stores a value or records a problem. The
 * accessors look values up by key, and a key's place in the table is its place in values_.
 * BanSettings works beside them: it takes a new snapshot on each call and replaces ban_ when BanIn
 * yields a different pair. Load must have run first, since it sets the reading and the section
 * flag that this comparison starts from.
 */
#include "tool/OstrakSettings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tool/ProgramFiles.h"
#include "tool/SettingsReport.h"

namespace korvane::tool {
namespace {

constexpr std::string_view kSection = "Settings";

// The subtraction gives the index because FindSettingRule points into the table itself, not at a
// copy.
size_t IndexOf(std::string_view key) {
  const SettingRule* rule = FindSettingRule(key);
  // Keys are the program's own: a name the table lacks is a slip of code.
  if (rule == nullptr) std::abort();
  return static_cast<size_t>(rule - SettingRules().data());
}

// A key above the first section header is excluded even if its section name would compare equal.
bool InSettings(const IniLine& line) { return !line.beforeAnySection && SameIniName(line.section, kSection); }

std::string LineText(const std::string& path, size_t number) { return path + " line " + std::to_string(number) + ": "; }

// Nothing by that name, not even a dangling link: the default file may be
// missing, but a link to nowhere was put there by someone.
bool NothingAt(const std::string& path) {
  // Only ENOENT counts as absent. With EACCES, for instance, the result is false and Load reports
  // an error instead of running on the defaults.
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

// The defaults are set here too, so Value has an element for each key even before Load.
OstrakSettings::OstrakSettings(std::string path, bool mustExist, std::ostream& notices)
    : ini_(std::move(path)), mustExist_(mustExist), notices_(notices) {
  SetDefaults();
}

void OstrakSettings::SetDefaults() {
  values_.clear();
  // Pushing in table order keeps values_ aligned with IndexOf. The dereference requires that every
  // rule's fallback converts.
  for (const SettingRule& rule : SettingRules()) values_.push_back(*ConvertSetting(rule, rule.fallback).value);
  missing_ = hasSection_ = false;
}

OstrakSettings::Problems OstrakSettings::Load() {
  SetDefaults();
  Problems problems;
  std::vector<size_t> lineOf(SettingRules().size(), 0);  // where each key was found; 0: not found
  const IniFile::Snapshot file = ini_.Now();
  // BanSettings returns ban_ unexamined for as long as the file's reading equals this one.
  banReading_ = file.Reading();
  const std::string& path = Path();
  if (!file.Readable()) {
    // A missing file is no error when the default path is used; missing_ also lets BanIn accept
    // that the file is still absent later.
    missing_ = !mustExist_ && NothingAt(path);
    if (!missing_) problems.errors.push_back(path + " cannot be read: " + SystemReason(file.ReadError()));
  }
  file.ForEachLine([&](const IniLine& line) {
    TakeLine(line, lineOf, problems);
    return true;
  });
  // The default port depends on Protocol, which may stand on any line, so it is chosen after the
  // whole file was taken in. Without a Port line, Protocol=1 gives 10022 and any other number
  // 10011.
  if (lineOf[IndexOf("Port")] == 0) {
    values_[IndexOf("Port")].number = Protocol() == QueryProtocol::Ssh ? 10022 : 10011;
  }
  // Later edits change ban_ alone; Value("Duration") and Value("Reason") keep what was loaded
  // here.
  ban_ = {Value("Duration").number, Value("Reason").text};
  return problems;
}

void OstrakSettings::TakeLine(const IniLine& line, std::vector<size_t>& lineOf, Problems& problems) {
  const std::string where = LineText(Path(), line.number);
  const bool inSettings = InSettings(line);
  switch (line.kind) {
    case IniLine::Kind::Blank:
    case IniLine::Kind::Comment:
      break;
    case IniLine::Kind::Section:
      if (SameIniName(line.name, kSection)) {
        hasSection_ = true;
      } else {
        problems.warnings.push_back(where + "section [" + std::string(line.name) +
                                    "] is not read: ostrak reads [Settings] only");
      }
      break;
    case IniLine::Kind::Other:
      // Malformed lines inside a foreign section pass silently, as the warning at its header
      // covers them.
      if (inSettings || line.beforeAnySection) {
        problems.warnings.push_back(where + "\"" + std::string(line.text) + "\" is no key=value line and is ignored");
      }
      break;
    case IniLine::Kind::Key: {
      const std::string assignment(line.text);
      if (line.beforeAnySection) {
        problems.warnings.push_back(where + assignment + " stands before [Settings] and is not read");
        break;
      }
      if (!inSettings) break;
      const SettingRule* rule = FindSettingRule(line.name);
      if (rule == nullptr) {
        problems.warnings.push_back(where + "unknown key " + std::string(line.name) +
                                    " is ignored; did you mean " + std::string(NearestSettingKey(line.name)) + "?");
        break;
      }
      const size_t index = static_cast<size_t>(rule - SettingRules().data());
      if (lineOf[index] != 0) {
        problems.warnings.push_back(where + std::string(rule->key) + " is set again and ignored: line " +
                                    std::to_string(lineOf[index]) + " counts");
        break;
      }
      // Noted before the conversion, so a later duplicate cannot replace a first value that failed
      // to convert.
      lineOf[index] = line.number;
      SettingConversion converted = ConvertSetting(*rule, line.value);
      if (!converted.value) {
        problems.errors.push_back(where + converted.problem);
        break;
      }
      values_[index] = std::move(*converted.value);
      // A value together with a problem text means that the setting was adjusted to a usable one,
      // which warns but does not stop the run.
      if (!converted.problem.empty()) problems.warnings.push_back(where + converted.problem);
      break;
    }
  }
}

const SettingValue& OstrakSettings::Value(std::string_view key) const { return values_[IndexOf(key)]; }

QueryProtocol OstrakSettings::Protocol() const {
  return Value("Protocol").number == 1 ? QueryProtocol::Ssh : QueryProtocol::Raw;
}

std::string OstrakSettings::Pass() const {
  // The environment keeps the password out of a file that others may read.
  if (const char* fromEnvironment = std::getenv("OSTRAK_PASS")) return fromEnvironment;
  // Reached only when the variable is unset; one that is set but empty gives an empty password.
  return Value("Pass").text;
}

TSshOptions OstrakSettings::Ssh() const {
  TSshOptions ssh;
  ssh.user = User();
  ssh.password = Pass();
  ssh.keyFile = Value("KeyFile").text;
  ssh.knownHostsFile = Value("KnownHosts").text;
  ssh.acceptedHostKey = Value("HostKey").text;
  return ssh;
}

OstrakSettings::Flood OstrakSettings::FloodSettings() const {
  return {Value("FloodRetry").number != 0, static_cast<int32_t>(Value("FloodCommands").number),
          static_cast<int32_t>(Value("FloodSeconds").number)};
}

// Yields both values or neither, so a half-usable edit cannot mix a new duration with an old
// reason. On failure `problem` says why, and the caller keeps ban_.
std::optional<OstrakSettings::Ban> OstrakSettings::BanIn(const IniFile::Snapshot& file, std::string& problem) const {
  const std::string& path = Path();
  if (!file.Readable()) {
    // Still missing, as at the start: the defaults stand.
    if (missing_ && file.ReadError() == ENOENT) return ban_;
    problem = path + " cannot be read now: " + SystemReason(file.ReadError());
    return std::nullopt;
  }
  // An editor that writes the file in place may be caught between emptying
  // and filling it.
  bool hasSection = false;
  file.ForEachLine([&](const IniLine& line) {
    hasSection = line.kind == IniLine::Kind::Section && SameIniName(line.name, kSection);
    // Stopping at the first match matters: the flag is assigned anew for each line, so the next
    // line would clear it.
    return !hasSection;
  });
  // A file that had no such section at Load is not held to having one now.
  if (hasSection_ && !hasSection) {
    problem = path + " holds no [Settings] section now";
    return std::nullopt;
  }
  Ban ban{0, ""};
  for (const std::string_view key : {"Duration", "Reason"}) {
    const SettingRule& rule = *FindSettingRule(key);
    const std::optional<IniLine> line = file.Find(kSection, key);
    // A key deleted since Load goes back to its rule's fallback, not to the value that was loaded.
    const SettingConversion converted = ConvertSetting(rule, line ? line->value : rule.fallback);
    if (!converted.value) {
      // Reading line->number relies on fallbacks converting: a failure then means that the key was
      // found in the file.
      problem = LineText(path, line->number) + converted.problem;
      return std::nullopt;
    }
    if (key == "Duration") {
      ban.duration = converted.value->number;
    } else {
      ban.reason = converted.value->text;
    }
  }
  return ban;
}

const OstrakSettings::Ban& OstrakSettings::BanSettings() const {
  const IniFile::Snapshot file = ini_.Now();
  if (file.Reading() == banReading_) return ban_;
  // Stored before the values are examined, so a bad edit is judged once and not again at each ban
  // until the file changes.
  banReading_ = file.Reading();
  std::string problem;
  const std::optional<Ban> ban = BanIn(file, problem);
  if (!ban) {
    Notice(problem + "; the bans go on with " + BanSettingsText(ban_));
  } else if (*ban != ban_) {
    // Assigned only when the pair differs, so an edit to other keys causes no notice.
    ban_ = *ban;
    Notice(Path() + " changed: the bans from here on get " + BanSettingsText(ban_));
  }
  return ban_;
}

void OstrakSettings::Notice(const std::string& text) const {
  // Compares with the latest notice only: texts A, A, B, A are written as A, B, A.
  if (text == lastNotice_) return;
  lastNotice_ = text;
  notices_ << "ostrak: " << text << std::endl;
}

bool OstrakSettings::SkipBanned() const { return Value("SkipBanned").number != 0; }

int32_t OstrakSettings::Reconnect() const { return static_cast<int32_t>(Value("Reconnect").number); }

int32_t OstrakSettings::ReconnectPause() const { return static_cast<int32_t>(Value("ReconnectPause").number); }

}  // namespace korvane::tool
