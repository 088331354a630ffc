#include "simulated_server/QueryText.h"

#include <utility>

namespace korvane::simulated {
namespace {

// Pairs of (character, escape letter).
constexpr std::pair<char, char> kEscapes[] = {
    {'\\', '\\'}, {'/', '/'},  {' ', 's'},  {'|', 'p'},  {'\a', 'a'}, {'\b', 'b'},
    {'\f', 'f'},  {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'},
};

}  // namespace

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    char letter = 0;
    for (const auto& [plain, escaped] : kEscapes) {
      if (plain == c) letter = escaped;
    }
    if (letter != 0) {
      out += '\\';
      out += letter;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char letter = text[++i];
    char plain = 0;
    for (const auto& [character, escaped] : kEscapes) {
      if (escaped == letter) plain = character;
    }
    // An unknown pair stays as it came.
    if (plain != 0) {
      out += plain;
    } else {
      out += '\\';
      out += letter;
    }
  }
  return out;
}

std::optional<std::string> QueryCommand::Param(const std::string& key) const {
  const auto found = params.find(key);
  if (found == params.end()) return std::nullopt;
  return found->second;
}

QueryCommand ParseCommand(std::string_view line) {
  QueryCommand command;
  bool first = true;
  while (!line.empty()) {
    const size_t blank = line.find(' ');
    const std::string_view token = line.substr(0, blank);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    if (token.empty()) continue;
    if (first) {
      command.word = std::string(token);
      first = false;
    } else if (token.front() == '-') {
      command.switches.emplace(token.substr(1));
    } else {
      const size_t equals = token.find('=');
      const std::string key(token.substr(0, equals));
      command.params[key] = equals == std::string_view::npos ? "" : Unescape(token.substr(equals + 1));
    }
  }
  return command;
}

}  // namespace korvane::simulated
