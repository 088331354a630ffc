// Client and client-database commands of the selected virtual server: the
// clients online (list, inspect, find, edit, move, kick, poke), the database
// entries (list, inspect, find, edit, delete), lookups between identity,
// database id and name, and the connection's own query login and properties.
#include "query/commands/ClientFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

// Builds the client and client-database commands and passes them to Query, QueryList or QueryWith,
// which send them and read the answer into the caller's result. Overloads for one key, one client
// or an options struct repack their arguments and call the full overload, the one place where the
// command line is composed. Commands on clients online take a clid, which lasts for one
// connection, while the database commands take the lasting cldbid; the two are not
// interchangeable. As in ChannelList, each switch carries the bit of the fields it brings.
void TKorvaneTS3::ClientList(bool uid, bool away, bool voice, bool times, bool groups, bool info, bool icon,
                             bool country, bool ip, bool badges, TClientListResponse& result) {
  using namespace ClientListPart;
  QueryList(CommandLine("clientlist")
                .Switch("uid", uid, Uid)
                .Switch("away", away, Away)
                .Switch("voice", voice, Voice)
                .Switch("times", times, Times)
                .Switch("groups", groups, Groups)
                .Switch("info", info, Info)
                .Switch("icon", icon, Icon)
                .Switch("country", country, Country)
                .Switch("ip", ip, Ip)
                .Switch("badges", badges, Badges),
            result);
}

void TKorvaneTS3::ClientList(const TClientListOptions& options, TClientListResponse& result) {
  // The ten bools are matched by position alone, so this order must follow the parameter list
  // above; a swap would compile and request other fields.
  ClientList(options.uid, options.away, options.voice, options.times, options.groups, options.info, options.icon,
             options.country, options.ip, options.badges, result);
}

void TKorvaneTS3::ClientInfo(int64_t clid, TClientInfoResponse& result) {
  Query(CommandLine("clientinfo").Add("clid", clid), result);
}

void TKorvaneTS3::ClientFind(const std::string& pattern, TClientFindResponse& result) {
  // The result holds one client, while a pattern can match several. Only the first entry is read:
  // from "clid=7 ...|clid=9 ..." the caller gets client 7.
  QueryWith(CommandLine("clientfind").Add("pattern", pattern),
            [&] { detail::ReadRecord(FirstEntry(LastResponseLine()), result); });
}

void TKorvaneTS3::ClientEdit(int64_t clid, const std::string& key, const std::string& value) {
  // The explicit vector type leads to the overload below. A bare {key} could also form a
  // std::string and call this overload again.
  ClientEdit(clid, std::vector<std::string>{key}, std::vector<std::string>{value});
}

void TKorvaneTS3::ClientEdit(int64_t clid, const std::vector<std::string>& keys,
                             const std::vector<std::string>& values) {
  // The clid comes first and the caller's pairs after it, keys[i] with values[i].
  Query(CommandLine("clientedit").Add("clid", clid).CallerPairs(keys, values));
}

void TKorvaneTS3::ClientDBList(int64_t start, int64_t duration, bool count, TClientDBListResponse& result) {
  // Reads one stretch of the database: start is the offset of the first entry and duration the
  // number of entries wanted, so start 50 with duration 25 asks for the third page of 25.
  QueryList(CommandLine("clientdblist").Add("start", start).Add("duration", duration).Switch("count", count), result);
}

void TKorvaneTS3::ClientDBInfo(int64_t cldbid, TClientDBInfoResponse& result) {
  Query(CommandLine("clientdbinfo").Add("cldbid", cldbid), result);
}

void TKorvaneTS3::ClientDBFind(const std::string& pattern, bool uid, TClientDBFindResponse& result) {
  // The switch changes what the pattern is compared with: the unique identifier when set, the
  // nickname otherwise.
  QueryList(CommandLine("clientdbfind").Add("pattern", pattern).Switch("uid", uid), result);
}

void TKorvaneTS3::ClientDBEdit(int64_t cldbid, const std::string& key, const std::string& value) {
  ClientDBEdit(cldbid, std::vector<std::string>{key}, std::vector<std::string>{value});
}

void TKorvaneTS3::ClientDBEdit(int64_t cldbid, const std::vector<std::string>& keys,
                               const std::vector<std::string>& values) {
  Query(CommandLine("clientdbedit").Add("cldbid", cldbid).CallerPairs(keys, values));
}

void TKorvaneTS3::ClientDBDelete(int64_t cldbid) { Query(CommandLine("clientdbdelete").Add("cldbid", cldbid)); }

void TKorvaneTS3::ClientGetIDs(const std::string& cluid, TClientGetIDsResponse& result) {
  QueryList(CommandLine("clientgetids").Add("cluid", cluid), result);
}

void TKorvaneTS3::ClientGetDBIDFromUID(const std::string& cluid, TClientGetDBIDFromUIDResponse& result) {
  Query(CommandLine("clientgetdbidfromuid").Add("cluid", cluid), result);
}

void TKorvaneTS3::ClientGetNameFromUID(const std::string& cluid, TClientGetNameResponse& result) {
  Query(CommandLine("clientgetnamefromuid").Add("cluid", cluid), result);
}

// Shares its response type with ClientGetNameFromUID, so a change to that record's fields affects
// both lookups.
void TKorvaneTS3::ClientGetNameFromDBID(int64_t cldbid, TClientGetNameResponse& result) {
  Query(CommandLine("clientgetnamefromdbid").Add("cldbid", cldbid), result);
}

void TKorvaneTS3::ClientSetServerQueryLogin(const std::string& client_login_name,
                                            TClientSetServerQueryLoginResponse& result) {
  // The answer carries the password of the new login. TrafficLogMasker keeps its value out of the
  // raw traffic log.
  Query(CommandLine("clientsetserverquerylogin").Add("client_login_name", client_login_name), result);
}

void TKorvaneTS3::ClientUpdate(const std::string& key, const std::string& value) {
  ClientUpdate(std::vector<std::string>{key}, std::vector<std::string>{value});
}

void TKorvaneTS3::ClientUpdate(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  // No client id is sent, unlike in ClientEdit: the command acts on the connection's own client.
  Query(CommandLine("clientupdate").CallerPairs(keys, values));
}

void TKorvaneTS3::ClientMove(const std::vector<int64_t>& clid, int64_t cid, const std::string& cpw) {
  // The shared parameters must come before the entries, because "|" starts a new entry and
  // anything after it belongs to that entry alone. Clients 5 and 6 into channel 3 give "clientmove
  // cid=3 clid=5|clid=6". A cpw value is masked in the traffic log.
  Query(CommandLine("clientmove").Add("cid", cid).Optional("cpw", cpw).Entries({"clid"}, clid));
}

void TKorvaneTS3::ClientMove(int64_t clid, int64_t cid, const std::string& cpw) {
  // A list of one, so a single client takes the same path as several.
  ClientMove(std::vector<int64_t>{clid}, cid, cpw);
}

void TKorvaneTS3::ClientKick(const std::vector<int64_t>& clid, uint8_t reasonid, const std::string& reasonmsg) {
  // One reason and one message serve all the clients listed, so both stand ahead of the clid
  // entries.
  Query(CommandLine("clientkick").Add("reasonid", reasonid).Optional("reasonmsg", reasonmsg).Entries({"clid"}, clid));
}

void TKorvaneTS3::ClientKick(int64_t clid, uint8_t reasonid, const std::string& reasonmsg) {
  ClientKick(std::vector<int64_t>{clid}, reasonid, reasonmsg);
}

void TKorvaneTS3::ClientPoke(const std::string& msg, int64_t clid) {
  // Takes a single clid, with no list form as for move and kick: poking several clients takes one
  // call for each.
  Query(CommandLine("clientpoke").Add("msg", msg).Add("clid", clid));
}

}  // namespace korvane
