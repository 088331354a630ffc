/*
 * Holds the table of settings with their defaults and ranges, and converts a setting's text by the
 * rule found for its key. For a key without a rule, NearestSettingKey finds the closest name in
 * the table. ConvertSetting branches on the rule's type and returns an optional value with a
 * message: a value and no message means accepted, a value with a message means another number is
 * used than the one written, and no value means refused. The table is constant, so calls share no
 * changing state.
 */
#include "tool/SettingRules.h"

#include <algorithm>
#include <vector>

#include "tool/IniFile.h"
#include "tool/ServerChoice.h"

namespace korvane::tool {
namespace {

using Type = SettingType;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Over SSH the Port defaults to 10022: OstrakSettings sees to it.
constexpr SettingRule kRules[] = {
    {"Protocol", Type::Protocol, "raw"},
    {"Host", Type::Text, "localhost"},
    {"Port", Type::Integer, "10011", 1, 65535, OutOfRange::LowBits},
    {"User", Type::Text, "serveradmin"},
    {"Pass", Type::Text, ""},
    {"KeyFile", Type::Text, ""},
    {"KnownHosts", Type::Text, ""},
    {"HostKey", Type::Text, ""},
    {"Server", Type::Servers, "1"},
    {"Duration", Type::Integer, "0", 0, kMax, OutOfRange::Refuse, "seconds"},
    {"Reason", Type::Text, ""},
    {"Pipeline", Type::Integer, "1", 1, 1000},
    {"FloodRetry", Type::Integer, "1", 0, 1},
    {"FloodCommands", Type::Integer, "0", 0, 1000000},
    {"FloodSeconds", Type::Integer, "3", 0, 1000000, OutOfRange::Limit, "seconds"},
    {"Patterns", Type::Integer, "0", 0, 1},
    {"SkipBanned", Type::Integer, "1", 0, 1},
    {"Reconnect", Type::Integer, "5", 0, 1000},
    {"ReconnectPause", Type::Integer, "1000", 1, 60000, OutOfRange::Limit, "milliseconds"},
    {"Parallel", Type::Integer, "4", 1, 64},
};

// Changes ASCII letters only, whatever the locale; other bytes are compared as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters to insert, remove or change to turn one name into the other,
// ignoring case.
size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: row[j] is the cost of turning the letters of a taken
  // so far into the first j of b. For "Prt" and "Port" the row starts as 0 1 2 3 4 and ends as 3 2
  // 2 2 1, so the distance is 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value one column to the left, which the loop overwrites before it
    // is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Assignment(const SettingRule& rule, std::string_view text) {
  return std::string(rule.key) + "=" + std::string(text);
}

SettingConversion Integer(const SettingRule& rule, std::string_view text) {
  const std::optional<int64_t> number = IniInteger(text);
  if (!number) {
    std::string problem = Assignment(rule, text) + " is not a whole number";
    if (!rule.unit.empty()) problem += " of " + std::string(rule.unit);
    return {std::nullopt, problem};
  }
  if (*number >= rule.low && *number <= rule.high) return {SettingValue{std::string(text), *number}, ""};
  const bool below = *number < rule.low;
  const std::string range = std::to_string(rule.low) + " to " + std::to_string(rule.high);
  switch (rule.outOfRange) {
    // Gives no value, only the reason: Duration at -5 yields "Duration=-5 is below 0".
    case OutOfRange::Refuse:
      return {std::nullopt, Assignment(rule, text) + (below ? " is below " + std::to_string(rule.low)
                                                             : " is above " + std::to_string(rule.high))};
    case OutOfRange::LowBits: {
      // Port 70000 becomes 70000 - 65536 = 4464. The value's text stays "70000" as written; only
      // its number changes.
      const int64_t lowBits = *number & 0xFFFF;
      return {SettingValue{std::string(text), lowBits},
              Assignment(rule, text) + " is outside " + range + ": its low 16 bits, " + std::to_string(lowBits) +
                  ", are used"};
    }
    case OutOfRange::Limit:
      break;
  }
  // Here text and number both become the nearer bound: ReconnectPause at 90000 is stored as
  // "60000" and 60000.
  const int64_t limit = below ? rule.low : rule.high;
  return {SettingValue{std::to_string(limit), limit},
          Assignment(rule, text) + " is outside " + range + ": " + std::to_string(limit) + " is used"};
}

}  // namespace

std::span<const SettingRule> SettingRules() { return kRules; }

// The pointer leads into the constant table, so it stays valid for the whole program; null means
// that no rule has this key.
const SettingRule* FindSettingRule(std::string_view key) {
  for (const SettingRule& rule : kRules) {
    if (SameIniName(rule.key, key)) return &rule;
  }
  return nullptr;
}

std::string_view NearestSettingKey(std::string_view key) {
  const SettingRule* nearest = &kRules[0];
  size_t fewest = std::numeric_limits<size_t>::max();
  for (const SettingRule& rule : kRules) {
    const size_t distance = EditDistance(key, rule.key);
    // Strictly less, so among equally close names the earliest in the table wins.
    if (distance < fewest) {
      fewest = distance;
      nearest = &rule;
    }
  }
  return nearest->key;
}

SettingConversion ConvertSetting(const SettingRule& rule, std::string_view text) {
  switch (rule.type) {
    case SettingType::Text:
      return {SettingValue{IniText(text), 0}, ""};
    case SettingType::Integer:
      return Integer(rule, text);
    case SettingType::Protocol:
      if (SameIniName(text, "raw")) return {SettingValue{"raw", 0}, ""};
      if (SameIniName(text, "ssh")) return {SettingValue{"ssh", 1}, ""};
      return {std::nullopt, Assignment(rule, text) + " is neither raw nor ssh"};
    case SettingType::Servers:
      if (const std::optional<ServerChoice> choice = ParseServerChoice(text)) {
        // The number is how many ids were named: "1,2,2" gives "1,2" and 2. For "all" it is 0,
        // since no ids are listed, so 0 must not be read as no server.
        return {SettingValue{choice->Text(), static_cast<int64_t>(choice->ids.size())}, ""};
      }
      return {std::nullopt, Assignment(rule, text) +
                                " is neither a virtual server id of 1 or more, nor ids separated by commas, nor all"};
  }
  return {};
}

}  // namespace korvane::tool
