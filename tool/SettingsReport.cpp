/*
 * Renders the settings in effect and the outcome of reading the list as short lines for a person.
 * The writers put their text into a stream the caller supplies and change neither the settings nor
 * the list. Ban settings go through one formatter, which adds the duration in words.
 */
#include "tool/SettingsReport.h"

#include <cstdlib>

namespace korvane::tool {
namespace {

// "1 entry", "2 entries": the count and the word that fits it.
std::string Counted(size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Works from the largest unit down, taking whole units and passing on the remainder; a unit that
// fits zero times is left out. 90061 gives 1 d with 3661 left, then 1 h, 1 min and 1 s. Zero needs
// its own answer, since no unit fits it and the text would stay empty.
std::string DurationText(int64_t seconds) {
  if (seconds == 0) return "never expires";
  const struct {
    int64_t seconds;
    const char* unit;
  } units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
  std::string text;
  for (const auto& unit : units) {
    if (seconds < unit.seconds) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(seconds / unit.seconds);
    text += ' ';
    text += unit.unit;
    seconds %= unit.seconds;
  }
  return text;
}

std::string BanSettingsText(const OstrakSettings::Ban& ban) {
  return "Duration=" + std::to_string(ban.duration) + " (" + DurationText(ban.duration) + "), Reason=\"" +
         ban.reason + "\"";
}

void WriteSettingsReport(std::ostream& out, const OstrakSettings& settings) {
  // Text settings show their text, integers the number in use, so a value that its rule limited
  // appears as limited.
  const auto value = [&](const char* key) { return std::string(key) + "=" + settings.Value(key).text; };
  const auto number = [&](const char* key) {
    return std::string(key) + "=" + std::to_string(settings.Value(key).number);
  };
  if (settings.Missing()) {
    out << "Settings: the defaults (there is no " << settings.Path() << ")\n";
  } else {
    out << "Settings from " << settings.Path() << ":\n";
  }
  out << "  " << value("Protocol") << ", " << value("Host") << ", Port=" << settings.Port() << ", " << value("User")
      << ", " << value("Server") << "\n";
  if (settings.Protocol() == QueryProtocol::Ssh) {
    out << "  " << value("KeyFile") << ", " << value("KnownHosts") << ", " << value("HostKey") << "\n";
  }
  out << "  " << BanSettingsText({settings.Value("Duration").number, settings.Value("Reason").text}) << "\n";
  const OstrakSettings::Flood flood = settings.FloodSettings();
  // A zero in either flood setting is enough for the note: 10 commands in 0 seconds also counts as
  // no pacing.
  out << "  " << number("Pipeline") << ", " << number("Parallel") << ", " << number("FloodRetry") << ", " << number("FloodCommands") << ", "
      << number("FloodSeconds") << (flood.commands == 0 || flood.seconds == 0 ? " (no pacing)" : "") << "\n";
  out << "  " << number("SkipBanned") << ", " << number("Reconnect") << ", " << number("ReconnectPause") << " ms"
      << (settings.Reconnect() == 0 ? " (a lost connection ends the run)" : "") << "\n";
  // Tests only whether the variable is set; its content never reaches the output.
  if (std::getenv("OSTRAK_PASS") != nullptr) out << "  the password from OSTRAK_PASS\n";
}

void WriteListReport(std::ostream& out, const std::string& path, const CheckedList& list) {
  out << "List " << path << " (" << list.encoding << "): "
      << (list.patterns ? Counted(list.entries.size(), "address pattern", "address patterns") + " (Patterns=1)"
                        : Counted(list.entries.size(), "address", "addresses"));
  const size_t comments = list.Count(Verdict::Comment);
  const size_t blanks = list.Count(Verdict::Blank);
  // One count above zero brings in both, e.g. "skipped 1 comment line and 0 blank lines".
  if (comments + blanks > 0) {
    out << "; skipped " << Counted(comments, "comment line", "comment lines") << " and "
        << Counted(blanks, "blank line", "blank lines");
  }
  out << "\n";
}

}  // namespace korvane::tool
