#include "simulated_server/QueryState.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <ostream>

namespace korvane::simulated {
namespace {

using testing::Reply;

// The error ids and texts a query server answers with.
Reply Error(int64_t id, const std::string& message) { return Reply().Error(id, Escape(message)); }
Reply CommandNotFound() { return Error(256, "command not found"); }
Reply NotLoggedIn() { return Error(518, "not logged in"); }
Reply InvalidLogin() { return Error(520, "invalid loginname or password"); }
Reply InvalidServerId() { return Error(1024, "invalid serverID"); }
Reply EmptyResult() { return Error(1281, "database empty result set"); }
Reply InvalidParameter() { return Error(1538, "invalid parameter"); }
Reply ConvertError() { return Error(1540, "convert error"); }

std::optional<int64_t> ToInteger(const std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "key=value" with the value escaped; the key alone when the value is empty.
std::string Field(const std::string& key, const std::string& value) {
  return value.empty() ? key : key + "=" + Escape(value);
}

std::string BanListEntry(const Ban& ban) {
  return Field("banid", std::to_string(ban.banid)) + " " + Field("ip", ban.ip) + " " + Field("name", ban.name) +
         " " + Field("uid", ban.uid) + " lastnickname " + Field("created", std::to_string(ban.created)) + " " +
         Field("duration", std::to_string(ban.duration)) +
         " invokername=serveradmin invokercldbid=1 invokeruid=serveradmin " + Field("reason", ban.reason) +
         " enforcements=0";
}

}  // namespace

QueryState::QueryState(ServerConfig config, std::ostream& log) : config_(std::move(config)), log_(log) {}

Reply QueryState::Answer(const std::string& line, size_t connection) {
  std::lock_guard lock(mutex_);
  if (session_.connection != connection) session_ = Session{connection};

  // An empty line keeps the connection alive and gets no answer.
  if (line.empty()) return Reply().Silence();
  const QueryCommand command = ParseCommand(line);

  struct Known {
    const char* word;
    bool needsServer;  // a virtual server must be selected
    Reply (QueryState::*answer)(const QueryCommand&);
  };
  static constexpr Known kCommands[] = {
      {"use", false, &QueryState::Use},
      {"banadd", true, &QueryState::BanAdd},
      {"banlist", true, &QueryState::BanList},
      {"bandel", true, &QueryState::BanDel},
      {"bandelall", true, &QueryState::BanDelAll},
  };
  if (command.word == "quit") return Reply().Ok().Close();
  if (command.word == "login") return Login(command);
  for (const Known& known : kCommands) {
    if (command.word != known.word) continue;
    if (!session_.loggedIn) return NotLoggedIn();
    if (known.needsServer && session_.selected == 0) return InvalidServerId();
    return (this->*known.answer)(command);
  }
  return CommandNotFound();
}

Reply QueryState::Login(const QueryCommand& command) {
  const std::string user = command.Param("client_login_name").value_or("");
  session_.loggedIn = user == config_.user && command.Param("client_login_password") == config_.password;
  log_ << "login as \"" << user << "\" " << (session_.loggedIn ? "accepted" : "refused") << std::endl;
  return session_.loggedIn ? Reply().Ok() : InvalidLogin();
}

Reply QueryState::Use(const QueryCommand& command) {
  const std::optional<int64_t> sid = ToInteger(command.Param("sid").value_or(""));
  if (!sid || config_.servers.count(*sid) == 0) return InvalidServerId();
  session_.selected = *sid;
  return Reply().Ok();
}

Reply QueryState::BanAdd(const QueryCommand& command) {
  Ban ban;
  ban.sid = session_.selected;
  ban.ip = command.Param("ip").value_or("");
  ban.name = command.Param("name").value_or("");
  ban.uid = command.Param("uid").value_or("");
  ban.reason = command.Param("banreason").value_or("");
  if (ban.ip.empty() && ban.name.empty() && ban.uid.empty()) return InvalidParameter();
  const std::optional<int64_t> duration = ToInteger(command.Param("time").value_or("0"));
  if (!duration) return ConvertError();
  ban.duration = *duration;
  ban.created = static_cast<int64_t>(std::time(nullptr));
  ban.banid = nextBanid_++;
  bans_.push_back(ban);
  log_ << "ban " << ban.banid << " on server " << ban.sid << ": ip=\"" << ban.ip << "\" time=" << ban.duration
       << " reason=\"" << ban.reason << "\"" << std::endl;
  return Reply().Line("banid=" + std::to_string(ban.banid)).Ok();
}

Reply QueryState::BanList(const QueryCommand&) {
  std::string line;
  for (const Ban& ban : bans_) {
    if (ban.sid != session_.selected) continue;
    if (!line.empty()) line += '|';
    line += BanListEntry(ban);
  }
  if (line.empty()) return EmptyResult();
  return Reply().Line(line).Ok();
}

Reply QueryState::BanDel(const QueryCommand& command) {
  const std::optional<int64_t> banid = ToInteger(command.Param("banid").value_or(""));
  if (!banid) return ConvertError();
  const auto found = std::find_if(bans_.begin(), bans_.end(), [&](const Ban& ban) {
    return ban.sid == session_.selected && ban.banid == *banid;
  });
  if (found == bans_.end()) return EmptyResult();
  bans_.erase(found);
  return Reply().Ok();
}

Reply QueryState::BanDelAll(const QueryCommand&) {
  std::erase_if(bans_, [&](const Ban& ban) { return ban.sid == session_.selected; });
  return Reply().Ok();
}

std::vector<Ban> QueryState::Bans() const {
  std::lock_guard lock(mutex_);
  return bans_;
}

}  // namespace korvane::simulated
