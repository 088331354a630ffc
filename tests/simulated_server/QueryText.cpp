/*
 * Turns received text into commands and puts values into the escaped form the query interface
 * uses. ParseCommand cuts a line at its raw blanks and bars first and unescapes each value only
 * afterwards, so an escaped blank or bar inside a value does not split it. Escape and Unescape
 * read the same table in opposite directions, and nothing is kept between calls.
 */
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
    // A backslash that ends the text has no letter after it and is kept; the test also keeps
    // text[++i] below within the text.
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

std::vector<std::string> QueryCommand::All(const std::string& key) const {
  std::vector<std::string> values;
  for (const QueryEntry& entry : entries) {
    for (const auto& [k, value] : entry) {
      if (k == key) values.push_back(value);
    }
  }
  return values;
}

QueryCommand ParseCommand(std::string_view line) {
  QueryCommand command;
  bool first = true;
  // Even an empty line yields one entry, so callers may use entries.front() unchecked.
  command.entries.emplace_back();
  while (!line.empty()) {
    const size_t blank = line.find(' ');
    const std::string_view token = line.substr(0, blank);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    if (token.empty()) continue;
    if (first) {
      // The first token is the word whatever it contains: "next=7" is not split at its "=".
      command.word = std::string(token);
      first = false;
    } else if (token.front() == '-') {
      command.switches.emplace(token.substr(1));
    } else {
      // "a=1|b=2": a bar ends one entry and starts the next.
      size_t start = 0;
      while (true) {
        const size_t bar = token.find('|', start);
        const std::string_view pair = token.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (!pair.empty()) {
          // Only the first "=" separates: "uid=ab=" gives the key "uid" and the value "ab=".
          const size_t equals = pair.find('=');
          std::string key(pair.substr(0, equals));
          std::string value = equals == std::string_view::npos ? "" : Unescape(pair.substr(equals + 1));
          // Must copy before the next line moves both strings away. For "clid=3|clid=7" params
          // holds only 3, while All finds 3 and 7.
          if (command.entries.size() == 1) command.params.try_emplace(key, value);
          command.entries.back().emplace_back(std::move(key), std::move(value));
        }
        if (bar == std::string_view::npos) break;
        // The new entry stays open across blanks: in "a=1|b=2 c=3" the pair c=3 joins b=2.
        command.entries.emplace_back();
        start = bar + 1;
      }
    }
  }
  return command;
}

}  // namespace korvane::simulated
