// The keys of ostrak's settings file (section "Settings"): what each one
// holds, its default and the values it takes. A new key is one row of the
// table in SettingRules.cpp and an accessor in OstrakSettings.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::tool {

enum class SettingType {
  Text,
  Integer,   // decimal, or hexadecimal after "$" or "0x"
  Protocol,  // "raw" or "ssh", in any case
  Servers,   // virtual server ids separated by commas, or "all"
};

// What becomes of an integer outside its range.
enum class OutOfRange {
  Limit,    // a warning, and the nearer end of the range is used
  Refuse,   // an error: no value near it would be what was meant
  LowBits,  // a warning, and its low 16 bits are used (a port)
};

struct SettingRule {
  std::string_view key;
  SettingType type;
  std::string_view fallback;  // the default, as the file would write it
  int64_t low = std::numeric_limits<int64_t>::min();
  int64_t high = std::numeric_limits<int64_t>::max();
  OutOfRange outOfRange = OutOfRange::Limit;
  std::string_view unit = "";  // what the number counts, e.g. "seconds"
};

struct SettingValue {
  std::string text;    // Text: the value; Protocol: "raw" or "ssh"; Servers: "1,2,7" or "all"
  int64_t number = 0;  // Integer: the value as used; Protocol: 1 for ssh; Servers: how many (0: all)
  bool operator==(const SettingValue&) const = default;
};

// A value of the file converted by its rule: the value, or no value and why
// (an error); a value with a problem is one the rule changed (a warning).
struct SettingConversion {
  std::optional<SettingValue> value;
  std::string problem;
};

std::span<const SettingRule> SettingRules();
// The rule of the key, matched without regard to case; null for an unknown key.
const SettingRule* FindSettingRule(std::string_view key);
// The known key most like the given one (fewest letters to change).
std::string_view NearestSettingKey(std::string_view key);
SettingConversion ConvertSetting(const SettingRule& rule, std::string_view text);

}  // namespace korvane::tool
