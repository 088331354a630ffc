// Channels: "channellist", "channelinfo", "channelcreate", "channeledit",
// "channelmove", "channeldelete", each change heard by a session registered
// for the channel's events.
#include <algorithm>
#include <map>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Population.h"
#include "simulated_server/commands/ServerEvents.h"

namespace korvane::simulated {
namespace {

// The channel and every channel below it.
std::vector<int64_t> Family(const Population& population, int64_t cid) {
  // The list grows while it is walked, level by level, so it is indexed: push_back may move the
  // storage and invalidate iterators. With channel 2 below 1 and 3 below 2, {1} becomes {1, 2} and
  // then {1, 2, 3}. The walk relies on parent links that form no circle.
  std::vector<int64_t> family{cid};
  for (size_t i = 0; i < family.size(); ++i) {
    for (const SimulatedChannel& channel : population.channels) {
      if (channel.pid == family[i]) family.push_back(channel.cid);
    }
  }
  return family;
}

bool InFamily(const std::vector<int64_t>& family, int64_t cid) {
  return std::find(family.begin(), family.end(), cid) != family.end();
}

// Counts the clients directly in one of the listed channels. Pass {cid} for a single channel, or
// the result of Family to include those below it.
int64_t ClientsIn(const Population& population, const std::vector<int64_t>& channels) {
  return std::count_if(population.clients.begin(), population.clients.end(),
                       [&](const SimulatedClient& client) { return InFamily(channels, client.cid); });
}

// Number, parent, order and name come first and the client total last in every entry; each switch
// adds its own group of fields in between, in this fixed order and not in that of the command.
AnswerEntry ChannelListEntry(const Population& population, const SimulatedChannel& c,
                             const std::set<std::string>& switches) {
  auto with = [&](const char* word) { return switches.count(word) > 0; };
  AnswerEntry entry;
  entry.Add("cid", c.cid).Add("pid", c.pid).Add("channel_order", c.order).Add("channel_name", c.name);
  if (with("topic")) entry.Add("channel_topic", c.topic);
  if (with("flags")) {
    entry.Add("channel_flag_default", c.isDefault)
        .Add("channel_flag_password", !c.password.empty())
        .Add("channel_flag_permanent", c.permanent)
        .Add("channel_flag_semi_permanent", c.semiPermanent);
  }
  if (with("voice")) {
    entry.Add("channel_codec", c.codec)
        .Add("channel_codec_quality", c.codecQuality)
        .Add("channel_needed_talk_power", c.neededTalkPower);
  }
  if (with("limits")) {
    // With 2 clients in the channel itself and 3 in a channel below it, this is 5, while
    // total_clients further down is 2.
    entry.Add("total_clients_family", ClientsIn(population, Family(population, c.cid)))
        .Add("channel_maxclients", c.maxClients)
        .Add("channel_maxfamilyclients", c.maxFamilyClients);
  }
  if (with("icon")) entry.Add("channel_icon_id", c.iconId);
  // -1 stands for a channel that has clients in it now; the stored seconds are shown only for an
  // empty one. Clients in channels below do not count.
  if (with("secondsempty")) entry.Add("seconds_empty", ClientsIn(population, {c.cid}) > 0 ? -1 : c.secondsEmpty);
  entry.Add("total_clients", ClientsIn(population, {c.cid}))
      .Add("channel_needed_subscribe_power", c.neededSubscribePower);
  return entry;
}

Reply ChannelList(CommandContext& context, const QueryCommand& command) {
  const Population& population = SelectedPopulation(context);
  std::vector<AnswerEntry> entries;
  for (const SimulatedChannel& channel : population.channels) {
    entries.push_back(ChannelListEntry(population, channel, command.switches));
  }
  return ListAnswer(entries);
}

Reply ChannelInfo(CommandContext& context, const QueryCommand& command) {
  // When the command gives no number, the lookup goes on with -1, so a missing cid and an unknown
  // one share a single error answer.
  const SimulatedChannel* c = SelectedPopulation(context).Channel(IntegerParam(command, "cid").value_or(-1));
  if (c == nullptr) return InvalidChannelId();
  AnswerEntry entry;
  // The password itself is not sent: a fixed text stands for any password, and an empty value for
  // none. The two unlimited flags follow from the sign of the limits, so maxClients = -1 sets the
  // flag and 0 does not. Several other fields are constants that no command here changes.
  entry.Add("pid", c->pid)
      .Add("channel_name", c->name)
      .Add("channel_topic", c->topic)
      .Add("channel_description", c->description)
      .Add("channel_password", c->password.empty() ? "" : "hashed+password=")
      .Add("channel_codec", c->codec)
      .Add("channel_codec_quality", c->codecQuality)
      .Add("channel_maxclients", c->maxClients)
      .Add("channel_maxfamilyclients", c->maxFamilyClients)
      .Add("channel_order", c->order)
      .Add("channel_flag_permanent", c->permanent)
      .Add("channel_flag_semi_permanent", c->semiPermanent)
      .Add("channel_flag_default", c->isDefault)
      .Add("channel_flag_password", !c->password.empty())
      .Add("channel_codec_latency_factor", int64_t{1})
      .Add("channel_codec_is_unencrypted", true)
      .Add("channel_security_salt", "")
      .Add("channel_delete_delay", int64_t{0})
      .Add("channel_unique_identifier", "1b3c7f2e-3a53-4b4e-8a8e-5f0c2e8b7d" + std::to_string(10 + c->cid))
      .Add("channel_flag_maxclients_unlimited", c->maxClients < 0)
      .Add("channel_flag_maxfamilyclients_unlimited", c->maxFamilyClients < 0)
      .Add("channel_flag_maxfamilyclients_inherited", false)
      .Add("channel_filepath",
           "files/virtualserver_" + std::to_string(context.session.selected) + "/channel_" + std::to_string(c->cid))
      .Add("channel_needed_talk_power", c->neededTalkPower)
      .Add("channel_forced_silence", false)
      .Add("channel_name_phonetic", c->phonetic)
      .Add("channel_icon_id", c->iconId)
      .Add("channel_banner_gfx_url", "")
      .Add("channel_banner_mode", int64_t{0})
      .Add("channel_flag_private", false)
      .Add("seconds_empty", c->secondsEmpty);
  return EntryAnswer(entry);
}

// The properties a channel command may set.
const std::map<std::string, std::string SimulatedChannel::*> kTextProperties = {
    {"channel_name", &SimulatedChannel::name},
    {"channel_topic", &SimulatedChannel::topic},
    {"channel_description", &SimulatedChannel::description},
    {"channel_password", &SimulatedChannel::password},
    {"channel_name_phonetic", &SimulatedChannel::phonetic},
};
// Each key leads to the member it sets, so a further property needs only a line in one of the two
// tables. A key found in neither makes ApplyProperties refuse the command.
const std::map<std::string, int64_t SimulatedChannel::*> kNumberProperties = {
    {"cpid", &SimulatedChannel::pid},
    {"channel_order", &SimulatedChannel::order},
    {"channel_maxclients", &SimulatedChannel::maxClients},
    {"channel_maxfamilyclients", &SimulatedChannel::maxFamilyClients},
    {"channel_needed_talk_power", &SimulatedChannel::neededTalkPower},
    {"channel_codec_quality", &SimulatedChannel::codecQuality},
};

// Applies the properties a command carries; false when one is not known or
// not a number where it must be.
bool ApplyProperties(SimulatedChannel& channel, const QueryCommand& command) {
  // Pairs are applied as they come, so those before a bad one are already written when this
  // returns false; callers therefore pass a channel that is not yet in the population. Only the
  // first entry counts. Of a repeated key the last value wins here, whereas Param gives the first.
  for (const auto& [key, value] : command.entries.front()) {
    // This names the channel to work on and is not a property; taking it as one would refuse each
    // "channeledit".
    if (key == "cid") continue;
    if (const auto text = kTextProperties.find(key); text != kTextProperties.end()) {
      channel.*(text->second) = value;
      continue;
    }
    const auto number = kNumberProperties.find(key);
    if (number == kNumberProperties.end() || !ToInteger(value)) return false;
    channel.*(number->second) = *ToInteger(value);
  }
  return true;
}

// Names are compared exactly and across the whole virtual server, not just among channels with the
// same parent. exceptCid lets a channel being edited keep its own name.
bool NameTaken(const Population& population, const std::string& name, int64_t exceptCid) {
  return std::any_of(population.channels.begin(), population.channels.end(),
                     [&](const SimulatedChannel& c) { return c.name == name && c.cid != exceptCid; });
}

// "notifychannelmoved": the channel is below its parent now.
std::string MovedLine(const SimulatedChannel& channel, const Invoker& invoker) {
  // Parent and order are read from the channel passed in, so callers must have set the new values
  // before they build this line.
  return "notifychannelmoved cid=" + std::to_string(channel.cid) + " cpid=" + std::to_string(channel.pid) +
         " order=" + std::to_string(channel.order) + " reasonid=1 " + invoker.Fields();
}

Reply ChannelCreate(CommandContext& context, const QueryCommand& command) {
  Population& population = SelectedPopulation(context);
  SimulatedChannel channel;
  channel.permanent = false;  // a query's channel is temporary unless told otherwise
  // All checks come before the number is taken and the channel stored, so a refused command leaves
  // the population as it was.
  if (!ApplyProperties(channel, command) || channel.name.empty()) return InvalidParameter();
  if (NameTaken(population, channel.name, 0)) return ChannelNameInUse();
  // Parent 0 means the top level and needs no channel of that number.
  if (channel.pid != 0 && population.Channel(channel.pid) == nullptr) return InvalidChannelId();
  channel.cid = population.nextCid++;
  // Stores a copy and may move the other channels in memory, so a pointer got from
  // population.Channel must not be used past this point. The lines below read the local channel
  // instead.
  population.channels.push_back(channel);
  Reply reply = EntryAnswer(AnswerEntry().Add("cid", channel.cid));
  AnswerEntry created;
  created.Add("cid", channel.cid)
      .Add("cpid", channel.pid)
      .Add("channel_name", channel.name)
      .Add("channel_topic", channel.topic)
      .Add("channel_codec", channel.codec)
      .Add("channel_codec_quality", channel.codecQuality)
      .Add("channel_maxclients", channel.maxClients)
      .Add("channel_maxfamilyclients", channel.maxFamilyClients)
      .Add("channel_order", channel.order)
      .Add("channel_flag_permanent", channel.permanent)
      .Add("channel_flag_semi_permanent", channel.semiPermanent)
      .Add("channel_flag_default", channel.isDefault)
      .Add("channel_flag_password", !channel.password.empty())
      .Add("channel_needed_talk_power", channel.neededTalkPower)
      .Add("channel_name_phonetic", channel.phonetic)
      .Add("channel_icon_id", channel.iconId);
  // Hands Notify the number of the parent, where edit, move and delete hand it the channel's own.
  Notify(context, reply, Registration::Channel,
         "notifychannelcreated " + created.Text() + " " + InvokerOf(context).Fields(), channel.pid);
  return reply;
}

// A description or a password changed is told apart from the other
// properties (without its value), a new parent as a move.
Reply ChannelEdit(CommandContext& context, const QueryCommand& command) {
  Population& population = SelectedPopulation(context);
  SimulatedChannel* channel = population.Channel(IntegerParam(command, "cid").value_or(-1));
  if (channel == nullptr) return InvalidChannelId();
  // Works on a copy, so that a command refused halfway through its properties, or for its name,
  // changes nothing.
  SimulatedChannel edited = *channel;
  if (!ApplyProperties(edited, command)) return InvalidParameter();
  if (NameTaken(population, edited.name, edited.cid)) return ChannelNameInUse();
  *channel = edited;

  Reply reply = Reply().Ok();
  const Invoker invoker = InvokerOf(context);
  const std::string cid = std::to_string(edited.cid);
  std::string changed;
  // Walks the command again instead of comparing old and new values, so a property sent with the
  // value it already had is announced too. "cid=5 channel_name=Hall channel_password=x" gives one
  // line for the password and then one "notifychanneledited" that carries only the name.
  for (const auto& [key, value] : command.entries.front()) {
    if (key == "channel_description") {
      Notify(context, reply, Registration::Channel, "notifychanneldescriptionchanged cid=" + cid, edited.cid);
    } else if (key == "channel_password") {
      Notify(context, reply, Registration::Channel, "notifychannelpasswordchanged cid=" + cid, edited.cid);
    } else if (key == "cpid") {
      // All properties are applied by now, so the line shows the final order even if channel_order
      // stands after cpid in the command.
      Notify(context, reply, Registration::Channel, MovedLine(edited, invoker), edited.cid);
    } else if (key != "cid") {
      changed += " " + Field(key, value);
    }
  }
  // Empty when only the description, the password or the parent was given; those have had their
  // own lines.
  if (!changed.empty()) {
    Notify(context, reply, Registration::Channel,
           "notifychanneledited cid=" + cid + " reasonid=10 " + invoker.Fields() + changed, edited.cid);
  }
  return reply;
}

// "channelmove cid=.. cpid=.. [order=..]"
Reply ChannelMove(CommandContext& context, const QueryCommand& command) {
  Population& population = SelectedPopulation(context);
  SimulatedChannel* channel = population.Channel(IntegerParam(command, "cid").value_or(-1));
  // Kept as an optional, because 0 is a valid parent (the top level) and must be told apart from a
  // missing cpid.
  const std::optional<int64_t> cpid = IntegerParam(command, "cpid");
  // The order of the tests matters: channel and cpid are dereferenced only after the earlier ones
  // have ruled out null and nothing. A channel cannot become its own parent.
  if (channel == nullptr || !cpid || (*cpid != 0 && population.Channel(*cpid) == nullptr) ||
      *cpid == channel->cid) {
    return InvalidChannelId();
  }
  channel->pid = *cpid;
  // Without "order" the old one is not kept: a channel with order 7 that is moved by "cid=4
  // cpid=2" ends up with order 0.
  channel->order = IntegerParam(command, "order").value_or(0);
  Reply reply = Reply().Ok();
  Notify(context, reply, Registration::Channel, MovedLine(*channel, InvokerOf(context)), channel->cid);
  return reply;
}

// A channel with clients in it goes only when forced; they move to the default channel.
Reply ChannelDelete(CommandContext& context, const QueryCommand& command) {
  Population& population = SelectedPopulation(context);
  const SimulatedChannel* channel = population.Channel(IntegerParam(command, "cid").value_or(-1));
  if (channel == nullptr) return InvalidChannelId();
  if (channel->isDefault) return InvalidParameter();
  // Collected before anything is removed, because it follows the parent links of channels that are
  // about to go.
  const std::vector<int64_t> family = Family(population, channel->cid);
  // Clients in channels below count too: an empty channel is refused when somebody is in one
  // beneath it. Only the exact value "1" forces; a missing "force" compares unequal to it.
  if (ClientsIn(population, family) > 0 && command.Param("force") != "1") return ChannelNotEmpty();
  const auto fallback = std::find_if(population.channels.begin(), population.channels.end(),
                                     [](const SimulatedChannel& c) { return c.isDefault; });
  // Clients are moved before the channels are erased, because erasing shifts the vector and would
  // leave the fallback iterator invalid.
  for (SimulatedClient& client : population.clients) {
    if (InFamily(family, client.cid)) client.cid = fallback->cid;
  }
  std::erase_if(population.channels, [&](const SimulatedChannel& c) { return InFamily(family, c.cid); });
  Reply reply = Reply().Ok();
  const Invoker invoker = InvokerOf(context);
  // One notification for each deleted channel, a parent ahead of the channels below it, as Family
  // lists them. The numbers suffice here, since the channels themselves are gone.
  for (int64_t cid : family) {
    Notify(context, reply, Registration::Channel,
           "notifychanneldeleted " + invoker.Fields() + " cid=" + std::to_string(cid), cid);
  }
  return reply;
}

// Each command is marked Needs::Server, because the functions go straight to SelectedPopulation
// without checking that a server is selected.
const CommandGroup kChannelCommands({
    {"channellist", Needs::Server, ChannelList},
    {"channelinfo", Needs::Server, ChannelInfo},
    {"channelcreate", Needs::Server, ChannelCreate},
    {"channeledit", Needs::Server, ChannelEdit},
    {"channelmove", Needs::Server, ChannelMove},
    {"channeldelete", Needs::Server, ChannelDelete},
});

}  // namespace
}  // namespace korvane::simulated
