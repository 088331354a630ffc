// Server and channel groups: "servergrouplist", "channelgrouplist",
// "servergroupsbyclientid", "servergroupaddclient", "servergroupdelclient".
#include <algorithm>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Population.h"

namespace korvane::simulated {
namespace {

// Server and channel groups share one layout and differ only in the name of the id field, which
// the caller supplies: "sgid" or "cgid".
AnswerEntry GroupEntry(const char* idKey, const SimulatedGroup& g) {
  return AnswerEntry()
      .Add(idKey, g.id)
      .Add("name", g.name)
      .Add("type", g.type)
      .Add("iconid", g.iconId)
      .Add("savedb", g.saveDb)
      .Add("sortid", g.sortId)
      .Add("namemode", g.nameMode)
      .Add("n_modifyp", g.modifyPower)
      .Add("n_member_addp", g.memberAddPower)
      .Add("n_member_removep", g.memberRemovePower);
}

Reply GroupList(const char* idKey, const std::vector<SimulatedGroup>& groups) {
  std::vector<AnswerEntry> entries;
  for (const SimulatedGroup& group : groups) entries.push_back(GroupEntry(idKey, group));
  return ListAnswer(entries);
}

Reply ServerGroupList(CommandContext& context, const QueryCommand&) {
  return GroupList("sgid", SelectedPopulation(context).serverGroups);
}

Reply ChannelGroupList(CommandContext& context, const QueryCommand&) {
  return GroupList("cgid", SelectedPopulation(context).channelGroups);
}

Reply ServerGroupsByClientId(CommandContext& context, const QueryCommand& command) {
  Population& population = SelectedPopulation(context);
  const SimulatedClient* client = population.ClientByDatabaseId(IntegerParam(command, "cldbid").value_or(-1));
  // An unknown client counts as an empty result here, while ChangeMembership answers the same case
  // with an invalid client id.
  if (client == nullptr) return EmptyResult();
  std::vector<AnswerEntry> entries;
  for (int64_t sgid : client->serverGroups) {
    // The group is dereferenced without a test, so each id in a client's serverGroups must belong
    // to a group of the same population. ChangeMembership keeps to this by looking a group up
    // before adding its id.
    entries.push_back(
        AnswerEntry().Add("name", population.ServerGroup(sgid)->name).Add("sgid", sgid).Add("cldbid", client->cldbid));
  }
  return ListAnswer(entries);
}

// Adds (or removes) the group to (from) the client's server groups.
Reply ChangeMembership(CommandContext& context, const QueryCommand& command, bool add) {
  // The group is checked before the client, so a request with both wrong reports the group.
  Population& population = SelectedPopulation(context);
  const std::optional<int64_t> sgid = IntegerParam(command, "sgid");
  if (!sgid || population.ServerGroup(*sgid) == nullptr) return InvalidGroupId();
  SimulatedClient* client = population.ClientByDatabaseId(IntegerParam(command, "cldbid").value_or(-1));
  if (client == nullptr) return InvalidClientId();
  std::vector<int64_t>& groups = client->serverGroups;
  const bool member = std::find(groups.begin(), groups.end(), *sgid) != groups.end();
  // Equal flags mean there is nothing to do: adding a member is a duplicate, removing a non-member
  // an empty result. Past this line the change is certain to have an effect.
  if (add == member) return add ? DuplicateEntry() : EmptyResult();
  if (add) {
    groups.push_back(*sgid);
    // Keeps the ids ascending whatever the order of additions: adding 7 to 6 and 9 gives 6, 7, 9.
    // Removal preserves the order by itself.
    std::sort(groups.begin(), groups.end());
  } else {
    std::erase(groups, *sgid);
  }
  return Reply().Ok();
}

// The add and remove commands share ChangeMembership; the lambdas fix its third argument, since a
// table handler takes just the context and the command.
const CommandGroup kGroupCommands({
    {"servergrouplist", Needs::Server, ServerGroupList},
    {"channelgrouplist", Needs::Server, ChannelGroupList},
    {"servergroupsbyclientid", Needs::Server, ServerGroupsByClientId},
    {"servergroupaddclient", Needs::Server,
     [](CommandContext& context, const QueryCommand& command) { return ChangeMembership(context, command, true); }},
    {"servergroupdelclient", Needs::Server,
     [](CommandContext& context, const QueryCommand& command) { return ChangeMembership(context, command, false); }},
});

}  // namespace
}  // namespace korvane::simulated
