// Permissions: the catalogue ("permissionlist", "permidgetbyname"), the
// permissions granted to server groups, channel groups, channels, clients
// and clients in a channel (their list, add and delete commands, from one
// table), and the questions across holders ("permoverview", "permfind").
//
// Group membership is not simulated: every client counts as a member of
// every group, so an overview shows every group's grants.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {
namespace {

struct Permission {
  int64_t id;
  const char* name;
  const char* description;
};

// A small catalogue in four groups (instance, virtual server, channel,
// client); kGroupEnds holds the last id of each.
constexpr Permission kCatalogue[] = {
    {1, "b_serverinstance_help_view", "Retrieve information about ServerQuery commands"},
    {2, "b_serverinstance_version_view", "Retrieve global server version"},
    {3, "b_serverinstance_info_view", "Retrieve global server information"},
    {4, "b_serverinstance_virtualserver_list", "List virtual servers stored in the database"},
    {5, "b_serverinstance_binding_list", "List active IP bindings"},
    {6, "b_serverinstance_permission_list", "List permissions available on the instance"},
    {7, "b_serverinstance_permission_find", "Search permission assignments by name or ID"},
    {8, "b_virtualserver_create", "Create virtual servers"},
    {9, "b_virtualserver_delete", "Delete virtual servers"},
    {10, "b_virtualserver_start_any", "Start any virtual server in the instance"},
    {11, "b_virtualserver_stop_any", "Stop any virtual server in the instance"},
    {12, "b_virtualserver_change_machine_id", "Change a virtual server's machine ID"},
    {13, "b_virtualserver_change_template", "Change a virtual server's template"},
    {14, "b_channel_create_permanent", "Create permanent channels"},
    {15, "i_channel_join_power", "Channel join power"},
    {16, "i_channel_needed_join_power", "Needed channel join power"},
    {17, "i_client_talk_power", "Client talk power"},
    {18, "i_client_needed_talk_power", "Needed client talk power"},
    {19, "b_client_ignore_bans", "Ignore bans"},
};
constexpr int64_t kGroupEnds[] = {7, 13, 16, 19};

const Permission* FindPermission(const std::optional<std::string>& id, const std::optional<std::string>& name) {
  for (const Permission& permission : kCatalogue) {
    if ((id && ToInteger(*id) == permission.id) || (name && *name == permission.name)) return &permission;
  }
  return nullptr;
}

Reply InvalidPermission() { return ErrorReply(2562, "invalid permission ID"); }

// The kinds of holder: the words of their commands, the keys that name one
// holder and the type number an overview or a search reports for it.
struct HolderKind {
  const char* listWord;
  const char* addWord;
  const char* delWord;
  std::vector<std::string> targetKeys;
  int64_t type;
};

const HolderKind kServerGroup{"servergrouppermlist", "servergroupaddperm", "servergroupdelperm", {"sgid"}, 0};
const HolderKind kClient{"clientpermlist", "clientaddperm", "clientdelperm", {"cldbid"}, 1};
const HolderKind kChannel{"channelpermlist", "channeladdperm", "channeldelperm", {"cid"}, 2};
const HolderKind kChannelGroup{"channelgrouppermlist", "channelgroupaddperm", "channelgroupdelperm", {"cgid"}, 3};
const HolderKind kChannelClient{
    "channelclientpermlist", "channelclientaddperm", "channelclientdelperm", {"cid", "cldbid"}, 4};

struct Grant {
  int64_t value = 0;
  bool negated = false;
  bool skip = false;
};

// One holder on one virtual server: its type and up to two ids.
struct Holder {
  int64_t sid = 0;
  int64_t type = 0;
  int64_t id1 = 0;
  int64_t id2 = 0;
  auto operator<=>(const Holder&) const = default;
};

struct Grants {
  std::map<Holder, std::map<int64_t, Grant>> held;  // by holder, then by permission id
};

// The holder a command names with its target keys; nothing when one is not
// a number.
std::optional<Holder> TargetOf(const HolderKind& kind, CommandContext& context, const QueryCommand& command) {
  Holder holder{context.session.selected, kind.type};
  int64_t* ids[] = {&holder.id1, &holder.id2};
  for (size_t i = 0; i < kind.targetKeys.size(); ++i) {
    const std::optional<int64_t> id = ToInteger(command.Param(kind.targetKeys[i]).value_or(""));
    if (!id) return std::nullopt;
    *ids[i] = *id;
  }
  return holder;
}

std::optional<std::string> Value(const QueryEntry& entry, const std::string& key) {
  for (const auto& [k, value] : entry) {
    if (k == key) return value;
  }
  return std::nullopt;
}

std::string Flag(bool on) { return on ? "1" : "0"; }

Reply ListGrants(const HolderKind& kind, CommandContext& context, const QueryCommand& command) {
  const std::optional<Holder> holder = TargetOf(kind, context, command);
  if (!holder) return ConvertError();
  const auto found = context.Data<Grants>().held.find(*holder);
  if (found == context.Data<Grants>().held.end() || found->second.empty()) return EmptyResult();
  const bool byName = command.switches.count("permsid") > 0;
  std::string line;
  for (const auto& [permid, grant] : found->second) {
    line += line.empty() ? "" : "|";
    line += byName ? Field("permsid", FindPermission(std::to_string(permid), std::nullopt)->name)
                   : Field("permid", std::to_string(permid));
    line += " permvalue=" + std::to_string(grant.value) + " permnegated=" + Flag(grant.negated) +
            " permskip=" + Flag(grant.skip);
  }
  return Reply().Line(line).Ok();
}

// Every entry names a known permission, by number or by name, or nothing is
// changed.
Reply ChangeGrants(const HolderKind& kind, bool adding, CommandContext& context, const QueryCommand& command) {
  const std::optional<Holder> holder = TargetOf(kind, context, command);
  if (!holder) return ConvertError();
  std::map<int64_t, std::optional<Grant>> changes;  // nothing: delete
  for (const QueryEntry& entry : command.entries) {
    const Permission* permission = FindPermission(Value(entry, "permid"), Value(entry, "permsid"));
    if (permission == nullptr) return InvalidPermission();
    if (!adding) {
      changes[permission->id] = std::nullopt;
      continue;
    }
    const std::optional<int64_t> value = ToInteger(Value(entry, "permvalue").value_or(""));
    if (!value) return ConvertError();
    changes[permission->id] =
        Grant{*value, Value(entry, "permnegated") == "1", Value(entry, "permskip") == "1"};
  }
  std::map<int64_t, Grant>& granted = context.Data<Grants>().held[*holder];
  for (const auto& [permid, grant] : changes) {
    if (grant) {
      granted[permid] = *grant;
    } else {
      granted.erase(permid);
    }
  }
  return Reply().Ok();
}

// "t=.. id1=.. id2=.. p=..", with value and flags for an overview.
std::string HolderEntry(const Holder& holder, int64_t permid, const Grant* grant) {
  std::string entry = "t=" + std::to_string(holder.type) + " id1=" + std::to_string(holder.id1) +
                      " id2=" + std::to_string(holder.id2) + " p=" + std::to_string(permid);
  if (grant != nullptr) {
    entry += " v=" + std::to_string(grant->value) + " n=" + Flag(grant->negated) + " s=" + Flag(grant->skip);
  }
  return entry;
}

// The permission ids the entries of a command ask for; permission 0 asks for
// every one. Nothing when a permission is unknown.
std::optional<std::vector<int64_t>> AskedPermissions(const QueryCommand& command) {
  std::vector<int64_t> ids;
  for (const QueryEntry& entry : command.entries) {
    const std::optional<std::string> id = Value(entry, "permid");
    const std::optional<std::string> name = Value(entry, "permsid");
    if (!id && !name) continue;
    if (id == "0") {
      for (const Permission& permission : kCatalogue) ids.push_back(permission.id);
      continue;
    }
    const Permission* permission = FindPermission(id, name);
    if (permission == nullptr) return std::nullopt;
    ids.push_back(permission->id);
  }
  return ids;
}

Reply PermissionList(CommandContext&, const QueryCommand& command) {
  std::string line;
  if (command.switches.count("new") > 0) {
    for (int64_t end : kGroupEnds) line += "group_id_end=" + std::to_string(end) + "|";
  }
  for (const Permission& permission : kCatalogue) {
    line += "permid=" + std::to_string(permission.id) + " " + Field("permname", permission.name) + " " +
            Field("permdesc", permission.description) + "|";
  }
  line.pop_back();
  return Reply().Line(line).Ok();
}

Reply PermIdGetByName(CommandContext&, const QueryCommand& command) {
  std::string line;
  for (const std::string& name : command.All("permsid")) {
    const Permission* permission = FindPermission(std::nullopt, name);
    if (permission == nullptr) return InvalidPermission();
    line += (line.empty() ? "" : "|") + Field("permsid", name) + " permid=" + std::to_string(permission->id);
  }
  if (line.empty()) return InvalidParameter();
  return Reply().Line(line).Ok();
}

// The grants that reach the client cldbid in the channel cid.
Reply PermOverview(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> cid = ToInteger(command.Param("cid").value_or(""));
  const std::optional<int64_t> cldbid = ToInteger(command.Param("cldbid").value_or(""));
  const std::optional<std::vector<int64_t>> asked = AskedPermissions(command);
  if (!cid || !cldbid) return ConvertError();
  if (!asked) return InvalidPermission();
  auto reaches = [&](const Holder& holder) {
    switch (holder.type) {
      case 1: return holder.id1 == *cldbid;
      case 2: return holder.id1 == *cid;
      case 4: return holder.id1 == *cid && holder.id2 == *cldbid;
      default: return true;  // groups: every client is a member
    }
  };
  std::string line;
  for (const auto& [holder, granted] : context.Data<Grants>().held) {
    if (holder.sid != context.session.selected || !reaches(holder)) continue;
    for (int64_t permid : *asked) {
      const auto grant = granted.find(permid);
      if (grant != granted.end()) line += (line.empty() ? "" : "|") + HolderEntry(holder, permid, &grant->second);
    }
  }
  if (line.empty()) return EmptyResult();
  return Reply().Line(line).Ok();
}

// Every holder that has been granted one of the permissions.
Reply PermFind(CommandContext& context, const QueryCommand& command) {
  const std::optional<std::vector<int64_t>> asked = AskedPermissions(command);
  if (!asked) return InvalidPermission();
  std::string line;
  for (const auto& [holder, granted] : context.Data<Grants>().held) {
    if (holder.sid != context.session.selected) continue;
    for (int64_t permid : *asked) {
      if (granted.count(permid) > 0) line += (line.empty() ? "" : "|") + HolderEntry(holder, permid, nullptr);
    }
  }
  if (line.empty()) return EmptyResult();
  return Reply().Line(line).Ok();
}

// The list, add and delete command of one kind of holder.
SimulatedCommand ListCommand(const HolderKind& kind) {
  return {kind.listWord, Needs::Server,
          [&kind](CommandContext& context, const QueryCommand& command) { return ListGrants(kind, context, command); }};
}

SimulatedCommand ChangeCommand(const HolderKind& kind, bool adding) {
  return {adding ? kind.addWord : kind.delWord, Needs::Server,
          [&kind, adding](CommandContext& context, const QueryCommand& command) {
            return ChangeGrants(kind, adding, context, command);
          }};
}

const CommandGroup kPermissionCommands({
    {"permissionlist", Needs::Login, PermissionList},
    {"permidgetbyname", Needs::Login, PermIdGetByName},
    {"permoverview", Needs::Server, PermOverview},
    {"permfind", Needs::Server, PermFind},
});

const CommandGroup kGrantCommands({
    ListCommand(kServerGroup),  ChangeCommand(kServerGroup, true),  ChangeCommand(kServerGroup, false),
    ListCommand(kClient),       ChangeCommand(kClient, true),       ChangeCommand(kClient, false),
    ListCommand(kChannel),      ChangeCommand(kChannel, true),      ChangeCommand(kChannel, false),
    ListCommand(kChannelGroup), ChangeCommand(kChannelGroup, true), ChangeCommand(kChannelGroup, false),
    ListCommand(kChannelClient), ChangeCommand(kChannelClient, true), ChangeCommand(kChannelClient, false),
});

}  // namespace
}  // namespace korvane::simulated
