// What ostrak tells on standard error before it connects: the settings in
// use (never the password) and what it made of the list.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tool/ListCheck.h"
#include "tool/OstrakSettings.h"

namespace korvane::tool {

// "never expires" for 0; else the length in days, hours, minutes and
// seconds, e.g. "1 h 30 min".
std::string DurationText(int64_t seconds);

// e.g. Duration=3600 (1 h), Reason="spam"
std::string BanSettingsText(const OstrakSettings::Ban& ban);

void WriteSettingsReport(std::ostream& out, const OstrakSettings& settings);

// The list's file, encoding, entries and skipped lines, in one line.
void WriteListReport(std::ostream& out, const std::string& path, const CheckedList& list);

}  // namespace korvane::tool
