// Channel commands of the selected virtual server: list, inspect, find, move,
// create, delete and edit channels.
#include "query/commands/ChannelFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

// Builds the channel commands and hands them to Query, QueryList or QueryWith, which send them and
// fill the result through the DescribeFields listings. Convenience overloads only repack their
// arguments and end in one full overload per command, so a change to a command belongs there. Here
// each switch is paired with its ChannelListPart bit, which ties what is asked of the server to
// the fields expected back.
void TKorvaneTS3::ChannelList(bool topic, bool flags, bool voice, bool limits, bool icon, bool secondsempty,
                              TChannelListResponse& result) {
  using namespace ChannelListPart;
  QueryList(CommandLine("channellist")
                .Switch("topic", topic, Topic)
                .Switch("flags", flags, Flags)
                .Switch("voice", voice, Voice)
                .Switch("limits", limits, Limits)
                .Switch("icon", icon, Icon)
                .Switch("secondsempty", secondsempty, SecondsEmpty),
            result);
}

void TKorvaneTS3::ChannelList(const TChannelListOptions& options, TChannelListResponse& result) {
  // Six bools in a row: two swapped here would still compile and ask for the wrong lists.
  ChannelList(options.topic, options.flags, options.voice, options.limits, options.icon, options.secondsempty, result);
}

void TKorvaneTS3::ChannelInfo(int64_t cid, TChannelInfoResponse& result) {
  Query(CommandLine("channelinfo").Add("cid", cid), result);
}

void TKorvaneTS3::ChannelFind(const std::string& pattern, TChannelFindResponse& result) {
  QueryList(CommandLine("channelfind").Add("pattern", pattern), result);
}

void TKorvaneTS3::ChannelMove(int64_t cid, int64_t cpid, int64_t order) {
  // Only a positive order is sent. With cid 5, cpid 2 and order 0 the line carries cid and cpid
  // alone; order 3 adds the third parameter.
  Query(CommandLine("channelmove").Add("cid", cid).Add("cpid", cpid).AddIf(order > 0, "order", order));
}

void TKorvaneTS3::ChannelCreate(const std::string& channel_name, const std::vector<std::string>& keys,
                                const std::vector<std::string>& values, int64_t& cid) {
  // The name goes ahead of the caller's pairs, and cid is assigned only once the answer has been
  // read.
  cid = QueryWith(CommandLine("channelcreate").Add("channel_name", channel_name).CallerPairs(keys, values),
                  [&] { return GetInt("cid"); });
}

void TKorvaneTS3::ChannelCreate(const std::string& channel_name, const std::string& key, const std::string& value,
                                int64_t& cid) {
  ChannelCreate(channel_name, std::vector<std::string>{key}, std::vector<std::string>{value}, cid);
}

void TKorvaneTS3::ChannelCreate(const std::string& channel_name, const std::string& key, const std::string& value) {
  // Needs no initial value: it only receives the id and is not read here.
  int64_t unused;
  ChannelCreate(channel_name, key, value, unused);
}

void TKorvaneTS3::ChannelCreate(const std::string& channel_name) {
  int64_t unused;
  // The vector type is spelled out because a bare {} would fit the std::string overload too.
  ChannelCreate(channel_name, std::vector<std::string>{}, std::vector<std::string>{}, unused);
}

void TKorvaneTS3::ChannelDelete(int64_t cid, bool force) {
  // Sent as a parameter with a value, not as a switch, so false goes out as well.
  Query(CommandLine("channeldelete").Add("cid", cid).Add("force", force));
}

void TKorvaneTS3::ChannelEdit(int64_t cid, const std::string& key, const std::string& value) {
  // Naming the vector type selects the overload below; a bare {key} could also make a std::string
  // and match this one again.
  ChannelEdit(cid, std::vector<std::string>{key}, std::vector<std::string>{value});
}

void TKorvaneTS3::ChannelEdit(int64_t cid, const std::vector<std::string>& keys,
                              const std::vector<std::string>& values) {
  Query(CommandLine("channeledit").Add("cid", cid).CallerPairs(keys, values));
}

}  // namespace korvane
