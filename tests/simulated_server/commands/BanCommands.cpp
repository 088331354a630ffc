// Bans: "banadd", "banlist", "bandel", "bandelall".
#include <algorithm>
#include <ctime>
#include <ostream>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Bans.h"

namespace korvane::simulated {
namespace {

std::string BanListEntry(const Ban& ban) {
  return Field("banid", std::to_string(ban.banid)) + " " + Field("ip", ban.ip) + " " + Field("name", ban.name) +
         " " + Field("uid", ban.uid) + " lastnickname " + Field("created", std::to_string(ban.created)) + " " +
         Field("duration", std::to_string(ban.duration)) +
         " invokername=serveradmin invokercldbid=1 invokeruid=serveradmin " + Field("reason", ban.reason) +
         " enforcements=0";
}

Reply BanAdd(CommandContext& context, const QueryCommand& command) {
  Bans& bans = context.Data<Bans>();
  Ban ban;
  ban.sid = context.session.selected;
  ban.ip = command.Param("ip").value_or("");
  ban.name = command.Param("name").value_or("");
  ban.uid = command.Param("uid").value_or("");
  ban.reason = command.Param("banreason").value_or("");
  if (ban.ip.empty() && ban.name.empty() && ban.uid.empty()) return InvalidParameter();
  const std::optional<int64_t> duration = ToInteger(command.Param("time").value_or("0"));
  if (!duration) return ConvertError();
  ban.duration = *duration;
  ban.created = static_cast<int64_t>(std::time(nullptr));
  ban.banid = bans.nextBanid++;
  bans.held.push_back(ban);
  context.log << "ban " << ban.banid << " on server " << ban.sid << ": ip=\"" << ban.ip << "\" time=" << ban.duration
              << " reason=\"" << ban.reason << "\"" << std::endl;
  return Reply().Line("banid=" + std::to_string(ban.banid)).Ok();
}

Reply BanList(CommandContext& context, const QueryCommand&) {
  std::string line;
  for (const Ban& ban : context.Data<Bans>().held) {
    if (ban.sid != context.session.selected) continue;
    if (!line.empty()) line += '|';
    line += BanListEntry(ban);
  }
  if (line.empty()) return EmptyResult();
  return Reply().Line(line).Ok();
}

Reply BanDel(CommandContext& context, const QueryCommand& command) {
  std::vector<Ban>& held = context.Data<Bans>().held;
  const std::optional<int64_t> banid = ToInteger(command.Param("banid").value_or(""));
  if (!banid) return ConvertError();
  const auto found = std::find_if(held.begin(), held.end(), [&](const Ban& ban) {
    return ban.sid == context.session.selected && ban.banid == *banid;
  });
  if (found == held.end()) return EmptyResult();
  held.erase(found);
  return Reply().Ok();
}

Reply BanDelAll(CommandContext& context, const QueryCommand&) {
  std::erase_if(context.Data<Bans>().held, [&](const Ban& ban) { return ban.sid == context.session.selected; });
  return Reply().Ok();
}

const CommandGroup kBanCommands({
    {"banadd", Needs::Server, BanAdd},
    {"banlist", Needs::Server, BanList},
    {"bandel", Needs::Server, BanDel},
    {"bandelall", Needs::Server, BanDelAll},
});

}  // namespace
}  // namespace korvane::simulated
