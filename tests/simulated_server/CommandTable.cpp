/*
 * Keeps the one table from command word to handler and builds the error replies and text
 * conversions shared by the code that answers lines. CommandGroup constructors fill the table, and
 * FindCommand hands out pointers into it. Entries are never removed, so such a pointer stays valid
 * until the table is destroyed at exit.
 */
#include "simulated_server/CommandTable.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace korvane::simulated {
namespace {

// Filled by the static CommandGroup objects of the command sources, before main.
std::map<std::string, SimulatedCommand, std::less<>>& Registry() {
  // Built on the first call, so a CommandGroup in another source can register whatever order the
  // static objects are initialised in.
  static std::map<std::string, SimulatedCommand, std::less<>> registry;
  return registry;
}

}  // namespace

CommandGroup::CommandGroup(std::initializer_list<SimulatedCommand> commands) {
  // emplace leaves an existing entry alone: of two commands with the same word, the one registered
  // first stays.
  for (const SimulatedCommand& command : commands) Registry().emplace(command.word, command);
}

const SimulatedCommand* FindCommand(std::string_view word) {
  const auto found = Registry().find(word);
  return found == Registry().end() ? nullptr : &found->second;
}

std::vector<std::string> KnownCommandWords() {
  std::vector<std::string> words;
  for (const auto& [word, command] : Registry()) words.push_back(word);
  return words;
}

Reply ErrorReply(int64_t id, const std::string& message) { return Reply().Error(id, Escape(message)); }
Reply CommandNotFound() { return ErrorReply(256, "command not found"); }
Reply NotLoggedIn() { return ErrorReply(518, "not logged in"); }
int64_t LoginDatabaseId(const ServerConfig& config, const std::string& name, const std::string& password) {
  if (name == config.user && password == config.password) return 1;
  for (size_t i = 0; i < config.otherLogins.size(); ++i) {
    // The first login has id 1, so index 0 here becomes 2 and index 1 becomes 3.
    if (config.otherLogins[i] == std::pair(name, password)) return static_cast<int64_t>(i) + 2;
  }
  return 0;
}

Reply InvalidLogin() { return ErrorReply(520, "invalid loginname or password"); }
Reply InvalidServerId() { return ErrorReply(1024, "invalid serverID"); }
Reply EmptyResult() { return ErrorReply(1281, "database empty result set"); }
Reply InvalidParameter() { return ErrorReply(1538, "invalid parameter"); }
Reply ConvertError() { return ErrorReply(1540, "convert error"); }
Reply Flooding(int64_t waitSeconds) {
  return Reply().Line("error id=524 msg=client\\sis\\sflooding extra_msg=please\\swait\\s" +
                      std::to_string(waitSeconds) + "\\sseconds");
}

std::string Field(const std::string& key, const std::string& value) {
  return value.empty() ? key : key + "=" + Escape(value);
}

std::optional<int64_t> ToInteger(const std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x" stops early and "" has no digits, so both give
  // nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace korvane::simulated
