// Server groups and channel groups of the selected virtual server: list,
// create, delete, copy and rename them, list and change their members.
#include "query/commands/GroupFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

// ---- server groups ---------------------------------------------------------------

void TKorvaneTS3::ServerGroupList(TServerGroupListResponse& result) {
  QueryList(CommandLine("servergrouplist"), result);
}

void TKorvaneTS3::ServerGroupAdd(const std::string& name, uint8_t type, int64_t& sgid) {
  // QueryWith returns what the callback returns, here the id of the new group read from the
  // answer. The assignment comes last, so an exception on the way leaves the caller's sgid as it
  // was.
  sgid = QueryWith(CommandLine("servergroupadd").Add("name", name).Add("type", type), [&] { return GetInt("sgid"); });
}

void TKorvaneTS3::ServerGroupDel(int64_t sgid, bool force) {
  Query(CommandLine("servergroupdel").Add("sgid", sgid).Add("force", force));
}

// The id handed back comes from the answer's sgid, not from the tsgid that was sent. ssgid is the
// group copied from, and both ids are plain int64_t, so the compiler does not notice if they are
// swapped.
void TKorvaneTS3::ServerGroupCopy(int64_t ssgid, int64_t tsgid, const std::string& name, uint8_t type,
                                  int64_t& sgid) {
  sgid = QueryWith(
      CommandLine("servergroupcopy").Add("ssgid", ssgid).Add("tsgid", tsgid).Add("name", name).Add("type", type),
      [&] { return GetInt("sgid"); });
}

void TKorvaneTS3::ServerGroupRename(int64_t sgid, const std::string& name) {
  Query(CommandLine("servergrouprename").Add("sgid", sgid).Add("name", name));
}

// Members are named by database id (cldbid), not by the clid of a current connection. In a
// clientlist answer, that is client_database_id.
void TKorvaneTS3::ServerGroupAddClient(int64_t sgid, int64_t cldbid) {
  Query(CommandLine("servergroupaddclient").Add("sgid", sgid).Add("cldbid", cldbid));
}

void TKorvaneTS3::ServerGroupDelClient(int64_t sgid, int64_t cldbid) {
  Query(CommandLine("servergroupdelclient").Add("sgid", sgid).Add("cldbid", cldbid));
}

void TKorvaneTS3::ServerGroupClientList(int64_t sgid, bool names, TServerGroupClientListResponse& result) {
  // Switch adds -names and ties the command to the Names bit, which the record's OnlyWith{Names}
  // fields depend on. With names false, the command for group 6 is "servergroupclientlist sgid=6"
  // and only cldbid is read for each member.
  QueryList(
      CommandLine("servergroupclientlist").Add("sgid", sgid).Switch("names", names, ServerGroupClientListPart::Names),
      result);
}

void TKorvaneTS3::ServerGroupsByClientID(int64_t cldbid, TServerGroupsByClientIDResponse& result) {
  QueryList(CommandLine("servergroupsbyclientid").Add("cldbid", cldbid), result);
}

// ---- channel groups --------------------------------------------------------------

void TKorvaneTS3::ChannelGroupList(TChannelGroupListResponse& result) {
  QueryList(CommandLine("channelgrouplist"), result);
}

void TKorvaneTS3::ChannelGroupAdd(const std::string& name, uint8_t type, int64_t& cgid) {
  // As with server groups, the new id is read inside the callback and assigned only after the
  // query has succeeded.
  cgid = QueryWith(CommandLine("channelgroupadd").Add("name", name).Add("type", type), [&] { return GetInt("cgid"); });
}

void TKorvaneTS3::ChannelGroupDel(int64_t cgid, bool force) {
  Query(CommandLine("channelgroupdel").Add("cgid", cgid).Add("force", force));
}

void TKorvaneTS3::ChannelGroupCopy(int64_t scgid, int64_t tcgid, const std::string& name, uint8_t type,
                                   int64_t& cgid) {
  cgid = QueryWith(
      CommandLine("channelgroupcopy").Add("scgid", scgid).Add("tcgid", tcgid).Add("name", name).Add("type", type),
      [&] { return GetInt("cgid"); });
}

void TKorvaneTS3::ChannelGroupRename(int64_t cgid, const std::string& name) {
  Query(CommandLine("channelgrouprename").Add("cgid", cgid).Add("name", name));
}

// A filter of -1 counts as not given, which is how the shorter overloads leave filters out. With
// cid 5, cldbid -1 and cgid 8, the command asks for cid=5 cgid=8, whichever client it is.
void TKorvaneTS3::ChannelGroupClientList(int64_t cid, int64_t cldbid, int64_t cgid,
                                         TChannelGroupClientListResponse& result) {
  QueryList(CommandLine("channelgroupclientlist").Filter("cid", cid).Filter("cldbid", cldbid).Filter("cgid", cgid),
            result);
}

void TKorvaneTS3::ChannelGroupClientList(TChannelGroupClientListResponse& result) {
  ChannelGroupClientList(-1, -1, -1, result);
}

// The two ids are the channel and then the channel group; cldbid is the filter left open.
void TKorvaneTS3::ChannelGroupClientList(int64_t cid, int64_t cgid, TChannelGroupClientListResponse& result) {
  ChannelGroupClientList(cid, -1, cgid, result);
}

// A single id means a client's database id. To list by channel or by group alone, call the full
// form with -1 for the others.
void TKorvaneTS3::ChannelGroupClientList(int64_t cldbid, TChannelGroupClientListResponse& result) {
  ChannelGroupClientList(-1, cldbid, -1, result);
}

// The order is group, channel, client, unlike ChannelGroupClientList, which takes channel, client,
// group. All three are int64_t, so a mix-up compiles without complaint.
void TKorvaneTS3::SetClientChannelGroup(int64_t cgid, int64_t cid, int64_t cldbid) {
  Query(CommandLine("setclientchannelgroup").Add("cgid", cgid).Add("cid", cid).Add("cldbid", cldbid));
}

}  // namespace korvane
