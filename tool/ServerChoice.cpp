/*
 * Reads the Server setting into a list of ids or the choice of all, and writes it back in one
 * uniform form.
 */
#include "tool/ServerChoice.h"

#include <algorithm>

#include "tool/IniFile.h"

namespace korvane::tool {
namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string ServerChoice::Text() const {
  if (all) return "all";
  std::string text;
  for (const int64_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

std::optional<ServerChoice> ParseServerChoice(std::string_view text) {
  ServerChoice choice;
  if (SameIniName(Trimmed(text), "all")) {
    choice.all = true;
    return choice;
  }
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // Without a further comma the count is still huge, and substr cuts it to the rest of the text.
    const std::optional<int64_t> id = IniInteger(Trimmed(text.substr(start, comma - start)));
    if (!id || *id < 1) return std::nullopt;
    // A repeated id keeps its first place: "2,1,2" becomes 2,1.
    if (std::find(choice.ids.begin(), choice.ids.end(), *id) == choice.ids.end()) choice.ids.push_back(*id);
    if (comma == std::string_view::npos) return choice;
    start = comma + 1;
  }
}

}  // namespace korvane::tool
