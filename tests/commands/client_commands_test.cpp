// Client and client-database commands: the exact line each sends and how each
// fills its record, on the plain and the threaded client; the record listings
// against the keys and types of the answers.
#include <gtest/gtest.h>

#include "SimulatedServerProcess.h"
#include "commands/CommandCases.h"
#include "commands/RecordListing.h"
#include "query/commands/ClientFields.h"

namespace korvane {
namespace {

using namespace test_util;
using Ids = std::vector<int64_t>;
using Bools = std::vector<bool>;

// Expected listing text for the overwolf column of the client list. The flag has no key of its own
// in the answer: it sits inside the value of client_badges, whose parts are parted by colons. From
// overwolf=1:badges=c2368518-... the first part gives true. The info record has the same text
// without "list of", so it is spelled out there and can't share this constant.
const std::string kBadges = "list of bool inside client_badges split at :";

// Needs no client and no reply: ListingOf describes a record type by its keys and value types, and
// the test compares that with a table written by hand. A renamed key, a changed type or a column
// moved to another switch fails here by itself, even where a canned reply further down would not
// show it. Whoever adds a field to a record has to add its line here too.
TEST(ClientRecords, ListTheKeysAndTypesOfTheirAnswers) {
  using namespace ClientListPart;
  // The third entry of a line names the switch that a column belongs to. The first five columns
  // have none and are read on any call, while the others are read when their switch is set. One
  // switch can cover several columns: Groups brings the server groups, the channel group and the
  // channel it is inherited from, and Voice brings ten columns. The types in a line describe a
  // whole column, so "list of ids" is a list of lists, one inner list for each client.
  EXPECT_EQ(ListingOf<TClientListResponse>(), (Listing{
                                                  {"clid", "list of int64"},
                                                  {"cid", "list of int64"},
                                                  {"client_database_id", "list of int64"},
                                                  {"client_nickname", "list of text"},
                                                  {"client_type", "list of bool"},
                                                  {"client_away", "list of bool", Away},
                                                  {"client_away_message", "list of text", Away},
                                                  {"client_flag_talking", "list of bool", Voice},
                                                  {"client_input_muted", "list of bool", Voice},
                                                  {"client_output_muted", "list of bool", Voice},
                                                  {"client_input_hardware", "list of bool", Voice},
                                                  {"client_output_hardware", "list of bool", Voice},
                                                  {"client_talk_power", "list of int64", Voice},
                                                  {"client_is_talker", "list of bool", Voice},
                                                  {"client_is_priority_speaker", "list of bool", Voice},
                                                  {"client_is_recording", "list of bool", Voice},
                                                  {"client_is_channel_commander", "list of bool", Voice},
                                                  {"client_unique_identifier", "list of text", Uid},
                                                  {"client_servergroups", "list of ids", Groups},
                                                  {"client_channel_group_id", "list of int64", Groups},
                                                  {"client_channel_group_inherited_channel_id", "list of int64",
                                                   Groups},
                                                  {"client_version", "list of text", Info},
                                                  {"client_platform", "list of text", Info},
                                                  {"client_idle_time", "list of int64", Times},
                                                  {"client_created", "list of int64", Times},
                                                  {"client_lastconnected", "list of int64", Times},
                                                  {"client_icon_id", "list of int64", Icon},
                                                  {"client_country", "list of text of at most 2", Country},
                                                  {"connection_client_ip", "list of text", Ip},
                                                  {"overwolf", kBadges, Badges},
                                              }));
  // The same keys as in the client list mostly return here as single values, since clientinfo
  // describes one client. Two texts carry a length limit: the country at 2 characters and the hash
  // at 40. There is no clid, because the answer doesn't repeat the id that was asked for. No entry
  // depends on a switch.
  EXPECT_EQ(ListingOf<TClientInfoResponse>(), (Listing{
                                                  {"cid", "int64"},
                                                  {"client_idle_time", "int64"},
                                                  {"client_unique_identifier", "text"},
                                                  {"client_nickname", "text"},
                                                  {"client_version", "text"},
                                                  {"client_platform", "text"},
                                                  {"client_input_muted", "bool"},
                                                  {"client_output_muted", "bool"},
                                                  {"client_outputonly_muted", "bool"},
                                                  {"client_input_hardware", "bool"},
                                                  {"client_output_hardware", "bool"},
                                                  {"client_default_channel", "int64"},
                                                  {"client_meta_data", "text"},
                                                  {"client_is_recording", "bool"},
                                                  {"client_version_sign", "text"},
                                                  {"client_security_hash", "text"},
                                                  {"client_login_name", "text"},
                                                  {"client_database_id", "int64"},
                                                  {"client_channel_group_id", "int64"},
                                                  {"client_servergroups", "ids"},
                                                  {"client_created", "int64"},
                                                  {"client_lastconnected", "int64"},
                                                  {"client_totalconnections", "int64"},
                                                  {"client_away", "bool"},
                                                  {"client_away_message", "text"},
                                                  {"client_type", "bool"},
                                                  {"client_flag_avatar", "text"},
                                                  {"client_talk_power", "int64"},
                                                  {"client_talk_request", "bool"},
                                                  {"client_talk_request_msg", "text"},
                                                  {"client_description", "text"},
                                                  {"client_is_talker", "bool"},
                                                  {"client_month_bytes_uploaded", "int64"},
                                                  {"client_month_bytes_downloaded", "int64"},
                                                  {"client_total_bytes_uploaded", "int64"},
                                                  {"client_total_bytes_downloaded", "int64"},
                                                  {"client_is_priority_speaker", "bool"},
                                                  {"client_unread_messages", "int64"},
                                                  {"client_nickname_phonetic", "text"},
                                                  {"client_needed_serverquery_view_power", "int64"},
                                                  {"client_default_token", "text"},
                                                  {"client_icon_id", "int64"},
                                                  {"client_is_channel_commander", "bool"},
                                                  {"client_country", "text of at most 2"},
                                                  {"client_channel_group_inherited_channel_id", "int64"},
                                                  {"overwolf", "bool inside client_badges split at :"},
                                                  {"client_base64HashClientUID", "text of at most 40"},
                                                  {"connection_filetransfer_bandwidth_sent", "int64"},
                                                  {"connection_filetransfer_bandwidth_received", "int64"},
                                                  {"connection_packets_sent_total", "int64"},
                                                  {"connection_bytes_sent_total", "int64"},
                                                  {"connection_packets_received_total", "int64"},
                                                  {"connection_bytes_received_total", "int64"},
                                                  {"connection_bandwidth_sent_last_second_total", "int64"},
                                                  {"connection_bandwidth_sent_last_minute_total", "int64"},
                                                  {"connection_bandwidth_received_last_second_total", "int64"},
                                                  {"connection_bandwidth_received_last_minute_total", "int64"},
                                                  {"connection_connected_time", "int64"},
                                                  {"connection_client_ip", "text"},
                                              }));
  // The hash is plain text here, without the limit of 40 that the clientinfo record puts on the
  // same key. The clientdbinfo case relies on this difference with a hash of 45 characters, so the
  // two listings must not be brought into line with each other.
  EXPECT_EQ(ListingOf<TClientDBInfoResponse>(), (Listing{
                                                    {"client_unique_identifier", "text"},
                                                    {"client_nickname", "text"},
                                                    {"client_database_id", "int64"},
                                                    {"client_created", "int64"},
                                                    {"client_lastconnected", "int64"},
                                                    {"client_totalconnections", "int64"},
                                                    {"client_description", "text"},
                                                    {"client_month_bytes_uploaded", "int64"},
                                                    {"client_month_bytes_downloaded", "int64"},
                                                    {"client_total_bytes_uploaded", "int64"},
                                                    {"client_total_bytes_downloaded", "int64"},
                                                    {"client_icon_id", "int64"},
                                                    {"client_base64HashClientUID", "text"},
                                                    {"client_lastip", "text"},
                                                }));
  // The count is a single number among lists, because it describes the whole answer and not one
  // row. The other columns grow by row, so position i in each of them belongs to the same database
  // entry when each row carries the key.
  EXPECT_EQ(ListingOf<TClientDBListResponse>(), (Listing{
                                                    {"count", "int64"},
                                                    {"cldbid", "list of int64"},
                                                    {"client_unique_identifier", "list of text"},
                                                    {"client_nickname", "list of text"},
                                                    {"client_created", "list of int64"},
                                                    {"client_lastconnected", "list of int64"},
                                                    {"client_totalconnections", "list of int64"},
                                                    {"client_description", "list of text"},
                                                    {"client_lastip", "list of text"},
                                                }));
  // Single values although a search can match several clients: the record has room for one match,
  // and the first row of the answer fills it.
  EXPECT_EQ(ListingOf<TClientFindResponse>(), (Listing{{"clid", "int64"}, {"client_nickname", "text"}}));
  // Unlike the search among connected clients above, the database search keeps every match, hence
  // a list.
  EXPECT_EQ(ListingOf<TClientDBFindResponse>(), (Listing{{"cldbid", "list of int64"}}));
  // Three lists, because one identity may come back in several rows. The two lookups below return
  // a single row and use plain values for the same keys.
  EXPECT_EQ(ListingOf<TClientGetIDsResponse>(),
            (Listing{{"cluid", "list of text"}, {"cldbid", "list of int64"}, {"name", "list of text"}}));
  // The identity is part of the record although the caller has just passed it in, since the answer
  // repeats it beside the database id.
  EXPECT_EQ(ListingOf<TClientGetDBIDFromUIDResponse>(), (Listing{{"cluid", "text"}, {"cldbid", "int64"}}));
  // Shared by two commands, the lookup of a name by identity and the lookup by database id. A
  // change to this record therefore touches both cases further down.
  EXPECT_EQ(ListingOf<TClientGetNameResponse>(),
            (Listing{{"cluid", "text"}, {"cldbid", "int64"}, {"name", "text"}}));
  // The login name is sent by the caller and is not in the record; the password comes from the
  // server and is its one field.
  EXPECT_EQ(ListingOf<TClientSetServerQueryLoginResponse>(), (Listing{{"client_login_password", "text"}}));
}

// Three clients as a server lists them with all ten switches: this query
// connection, a client with a four-byte character in her nickname, in the
// server groups 6 and 8 and on Overwolf, and one more.
const char* const kThreeClients =
    "clid=1 cid=1 client_database_id=1 client_nickname=serveradmin\\sfrom\\s127.0.0.1:51234 client_type=1 "
    "client_away=0 client_away_message client_flag_talking=0 client_input_muted=0 client_output_muted=0 "
    "client_input_hardware=0 client_output_hardware=0 client_talk_power=0 client_is_talker=0 "
    "client_is_priority_speaker=0 client_is_recording=0 client_is_channel_commander=0 "
    "client_unique_identifier=serveradmin client_servergroups=2 client_channel_group_id=8 "
    "client_channel_group_inherited_channel_id=1 client_version=ServerQuery client_platform=ServerQuery "
    "client_idle_time=0 client_created=0 client_lastconnected=0 client_icon_id=0 client_country "
    "client_estimated_location connection_client_ip=127.0.0.1 client_badges"
    "|clid=5 cid=2 client_database_id=3 client_nickname=Zoë\\s🎧 client_type=0 client_away=1 "
    "client_away_message=back\\sin\\s5\\p10 client_flag_talking=1 client_input_muted=0 client_output_muted=1 "
    "client_input_hardware=1 client_output_hardware=1 client_talk_power=75 client_is_talker=1 "
    "client_is_priority_speaker=1 client_is_recording=0 client_is_channel_commander=1 "
    "client_unique_identifier=zoeUID+\\/= client_servergroups=6,8 client_channel_group_id=5 "
    "client_channel_group_inherited_channel_id=2 client_version=3.6.1\\s[Build:\\s1690193193] "
    "client_platform=Windows client_idle_time=52311 client_created=1600000000 client_lastconnected=1700000000 "
    "client_icon_id=2500001 client_country=DE client_estimated_location connection_client_ip=192.0.2.5 "
    "client_badges=overwolf=1:badges=c2368518-3728-4260-bcd1-8b85e9f8984c"
    "|clid=7 cid=2 client_database_id=9 client_nickname=Bob client_type=0 client_away=0 client_away_message "
    "client_flag_talking=0 client_input_muted=1 client_output_muted=0 client_input_hardware=1 "
    "client_output_hardware=0 client_talk_power=2 client_is_talker=0 client_is_priority_speaker=0 "
    "client_is_recording=1 client_is_channel_commander=0 client_unique_identifier=bobUID= client_servergroups=8 "
    "client_channel_group_id=8 client_channel_group_inherited_channel_id=2 "
    "client_version=3.5.6\\s[Build:\\s1606312422] client_platform=Linux client_idle_time=100 "
    "client_created=1500000000 client_lastconnected=1690000000 client_icon_id=0 client_country=US "
    "client_estimated_location connection_client_ip=2001:db8::7 client_badges=overwolf=0:badges=";

// A full clientinfo answer in one row, for the client with clid 5 above. Keys without an equals
// sign, such as client_meta_data, stand for empty text. Some keys have no field in the record, for
// example client_integrations and client_signed_badges, so the reader has to pass over them. The
// counters have values that differ within their group, such as 81, 92, 83 and 94 for the
// bandwidths, so that two swapped fields can't go unnoticed. Each string piece ends with a space,
// because the compiler joins the pieces without adding one.
const char* const kClientInfo =
    "cid=2 client_idle_time=52311 client_unique_identifier=zoeUID+\\/= client_nickname=Zoë\\s🎧 "
    "client_version=3.6.1\\s[Build:\\s1690193193] client_platform=Windows client_input_muted=0 "
    "client_output_muted=1 client_outputonly_muted=0 client_input_hardware=1 client_output_hardware=1 "
    "client_default_channel=2 client_meta_data client_is_recording=0 client_version_sign=Yqe7nOVbtyPw+SA== "
    "client_security_hash client_login_name client_database_id=3 client_channel_group_id=5 "
    "client_servergroups=6,8 client_created=1600000000 client_lastconnected=1700000000 "
    "client_totalconnections=42 client_away=1 client_away_message=back\\sin\\s5 client_type=0 "
    "client_flag_avatar=a1b2c3 client_talk_power=75 client_talk_request=0 client_talk_request_msg "
    "client_description=Team\\slead client_is_talker=1 client_month_bytes_uploaded=100 "
    "client_month_bytes_downloaded=200 client_total_bytes_uploaded=300 client_total_bytes_downloaded=400 "
    "client_is_priority_speaker=1 client_unread_messages=2 client_nickname_phonetic=zoe "
    "client_needed_serverquery_view_power=75 client_default_token client_icon_id=2500001 "
    "client_is_channel_commander=1 client_country=DE client_channel_group_inherited_channel_id=2 "
    "client_badges=overwolf=1:badges=c2368518-3728-4260-bcd1-8b85e9f8984c client_myteamspeak_id "
    "client_integrations client_myteamspeak_avatar client_signed_badges "
    "client_base64HashClientUID=ahjmghlkfmfnecnljkmgnpkmdbmbdmmfkgkjfphp "
    "connection_filetransfer_bandwidth_sent=1 connection_filetransfer_bandwidth_received=2 "
    "connection_packets_sent_total=1234 connection_bytes_sent_total=56789 connection_packets_received_total=2345 "
    "connection_bytes_received_total=67890 connection_bandwidth_sent_last_second_total=81 "
    "connection_bandwidth_sent_last_minute_total=92 connection_bandwidth_received_last_second_total=83 "
    "connection_bandwidth_received_last_minute_total=94 connection_connected_time=3600000 "
    "connection_client_ip=192.0.2.5";

// Spells out the ten positional switches once, for the table case and for the test against the
// simulated server. As all are true, it says nothing about which position is which; the cases
// below with single switches set show that position 1 is -uid, 5 is -groups and 8 is -country. The
// record is passed through as it is and not cleared first.
void ClientListAll(TKorvaneTS3& c, TClientListResponse& r) {
  c.ClientList(true, true, true, true, true, true, true, true, true, true, r);
}

// Builds the table of cases. Each holds a name, a function that makes the call and checks the
// record, the exact line that must be sent, and, where the command returns data or the case needs
// it, the reply to feed back. The functions capture nothing and take the client by reference to
// TKorvaneTS3, so one table serves both kinds of client. Each makes its own record, so no case
// depends on another or on their order. The expected line includes its escapes: a space is \s, a
// slash \/ and a bar \p.
std::vector<CommandCase> ClientCases() {
  return {
      {"clientlist with all ten switches reads three clients",
       [](TKorvaneTS3& c) {
         // Starts from an empty record, so whatever the checks below find came from the reply.
         TClientListResponse r;
         ClientListAll(c, r);
         // The answer comes by rows and the record holds columns: the bars part the rows, and row
         // n fills position n-1 of each list. The second row has clid=5, cid=2 and
         // client_database_id=3, so position 1 of these three lists holds 5, 2 and 3.
         EXPECT_EQ(r.clid, (Ids{1, 5, 7}));
         EXPECT_EQ(r.cid, (Ids{1, 2, 2}));
         EXPECT_EQ(r.client_database_id, (Ids{1, 3, 9}));
         // Escapes are undone in the values, so \s becomes a space. The ë and the four-byte
         // character must come through unchanged as UTF-8.
         EXPECT_EQ(r.client_nickname, (Texts{"serveradmin from 127.0.0.1:51234", "Zoë 🎧", "Bob"}));
         // The type arrives as 0 or 1 and is kept as a bool; true marks the query connection, the
         // first row.
         EXPECT_EQ(r.client_type, (Bools{true, false, false}));
         EXPECT_EQ(r.client_away, (Bools{false, true, false}));
         // The middle message is sent as back\sin\s5\p10. The \p may become a bar only after the
         // rows have been split at bars; the other way round, the message would end at "back in 5"
         // and the rest would start a row of its own. The other two rows carry the key without a
         // value, which still adds an empty text and so keeps the positions aligned.
         EXPECT_EQ(r.client_away_message, (Texts{"", "back in 5|10", ""}));
         EXPECT_EQ(r.client_flag_talking, (Bools{false, true, false}));
         EXPECT_EQ(r.client_input_muted, (Bools{false, false, true}));
         EXPECT_EQ(r.client_output_muted, (Bools{false, true, false}));
         EXPECT_EQ(r.client_input_hardware, (Bools{false, true, true}));
         EXPECT_EQ(r.client_output_hardware, (Bools{false, true, false}));
         EXPECT_EQ(r.client_talk_power, (Ids{0, 75, 2}));
         EXPECT_EQ(r.client_is_talker, (Bools{false, true, false}));
         EXPECT_EQ(r.client_is_priority_speaker, (Bools{false, true, false}));
         EXPECT_EQ(r.client_is_recording, (Bools{false, false, true}));
         EXPECT_EQ(r.client_is_channel_commander, (Bools{false, true, false}));
         EXPECT_EQ(r.client_unique_identifier, (Texts{"serveradmin", "zoeUID+/=", "bobUID="}));
         // Each row gives one inner list, split at commas: 6,8 becomes {6, 8} and a lone 2 becomes
         // {2}. The outer list thus keeps one entry for each client, however many groups the
         // client is in.
         EXPECT_EQ(r.client_servergroups, (std::vector<Ids>{{2}, {6, 8}, {8}}));
         EXPECT_EQ(r.client_channel_group_id, (Ids{8, 5, 8}));
         EXPECT_EQ(r.client_channel_group_inherited_channel_id, (Ids{1, 2, 2}));
         EXPECT_EQ(r.client_version, (Texts{"ServerQuery", "3.6.1 [Build: 1690193193]", "3.5.6 [Build: 1606312422]"}));
         EXPECT_EQ(r.client_platform, (Texts{"ServerQuery", "Windows", "Linux"}));
         EXPECT_EQ(r.client_idle_time, (Ids{0, 52311, 100}));
         EXPECT_EQ(r.client_created, (Ids{0, 1600000000, 1500000000}));
         EXPECT_EQ(r.client_lastconnected, (Ids{0, 1700000000, 1690000000}));
         EXPECT_EQ(r.client_icon_id, (Ids{0, 2500001, 0}));
         EXPECT_EQ(r.client_country, (Texts{"", "DE", "US"}));
         // The last address is IPv6 and full of colons. It must stay whole: splitting at colons
         // belongs to the badges value alone.
         EXPECT_EQ(r.connection_client_ip, (Texts{"127.0.0.1", "192.0.2.5", "2001:db8::7"}));
         // The three rows cover three forms of the badges: no value at all gives false,
         // overwolf=1:badges=... gives true and overwolf=0:badges= gives false. A client without
         // badges thus still gets an entry, and the list stays as long as clid.
         EXPECT_EQ(r.overwolf, (Bools{false, true, false}));
       },
       "clientlist -uid -away -voice -times -groups -info -icon -country -ip -badges",
       Reply().Line(kThreeClients).Ok()},
      {"clientlist without switches leaves the optional lists as they were",
       [](TKorvaneTS3& c) {
         // The optional lists are filled beforehand with values that appear nowhere in the reply
         // and with lengths that don't fit three clients, such as one entry for away and two for
         // its message. If the command cleared, extended or overwrote any of them, the comparison
         // with the copy would fail.
         TClientListResponse r;
         r.client_away = {true};
         r.client_away_message = {"a", "b"};
         r.client_talk_power = {9};
         r.client_unique_identifier = {"u"};
         r.client_servergroups = {{1, 2}};
         r.client_version = {"v"};
         r.client_idle_time = {4};
         r.client_icon_id = {5};
         r.client_country = {"XX"};
         r.connection_client_ip = {"ip"};
         r.overwolf = {true, true};
         // The copy has to be taken after the lists are filled and before the call, as it is what
         // the untouched lists are compared with.
         const TClientListResponse before = r;
         // The server still answers with all keys here, as if every switch had been sent. What is
         // read is therefore decided by the switches of the call and not by the keys that happen
         // to be in the answer.
         c.ClientList(false, false, false, false, false, false, false, false, false, false, r);
         // The five columns without a switch are replaced in any case. After such a call clid has
         // three entries while client_away still has one, so a caller who reuses a record must not
         // look up an optional list by the position of a client unless its switch was set.
         EXPECT_EQ(r.clid, (Ids{1, 5, 7}));
         EXPECT_EQ(r.cid, (Ids{1, 2, 2}));
         EXPECT_EQ(r.client_database_id, (Ids{1, 3, 9}));
         EXPECT_EQ(r.client_nickname, (Texts{"serveradmin from 127.0.0.1:51234", "Zoë 🎧", "Bob"}));
         EXPECT_EQ(r.client_type, (Bools{true, false, false}));
         EXPECT_EQ(r.client_away, before.client_away);
         EXPECT_EQ(r.client_away_message, before.client_away_message);
         EXPECT_EQ(r.client_talk_power, before.client_talk_power);
         // This list belongs to the same switch as the talk power but was not filled beforehand,
         // so it must still be empty.
         EXPECT_TRUE(r.client_flag_talking.empty());
         EXPECT_EQ(r.client_unique_identifier, before.client_unique_identifier);
         EXPECT_EQ(r.client_servergroups, before.client_servergroups);
         EXPECT_EQ(r.client_version, before.client_version);
         EXPECT_EQ(r.client_idle_time, before.client_idle_time);
         EXPECT_EQ(r.client_icon_id, before.client_icon_id);
         EXPECT_EQ(r.client_country, before.client_country);
         EXPECT_EQ(r.connection_client_ip, before.connection_client_ip);
         EXPECT_EQ(r.overwolf, before.overwolf);
       },
       "clientlist", Reply().Line(kThreeClients).Ok()},
      {"clientlist sends its switches in a fixed order and reads only theirs",
       [](TKorvaneTS3& c) {
         // Two lists from switches that stay off are filled in advance, to show that setting some
         // switches doesn't disturb the columns of the others.
         TClientListResponse r;
         r.client_away = {true};
         r.client_version = {"kept"};
         // The first and the fifth position are set, and the line must read -uid -groups. This
         // ties those two positions to their switches, which the case with all ten set can't do.
         c.ClientList(true, false, false, false, true, false, false, false, false, false, r);
         EXPECT_EQ(r.client_unique_identifier, (Texts{"serveradmin", "zoeUID+/=", "bobUID="}));
         EXPECT_EQ(r.client_servergroups, (std::vector<Ids>{{2}, {6, 8}, {8}}));
         // Filled by -groups as well: one switch brings in all the columns listed under it, not
         // just the one it seems to be named after.
         EXPECT_EQ(r.client_channel_group_id, (Ids{8, 5, 8}));
         EXPECT_EQ(r.client_away, (Bools{true}));
         EXPECT_EQ(r.client_version, (Texts{"kept"}));
       },
       "clientlist -uid -groups", Reply().Line(kThreeClients).Ok()},
      {"clientlist with named options sends their switches in the same fixed order",
       [](TKorvaneTS3& c) {
         TClientListResponse r;
         // Same command, with the switches given by name in place of ten positions; the ones not
         // named stay off, as the expected line shows. C++ wants designated initializers in the
         // order in which the members are declared, so away has to stand before badges.
         c.ClientList({.away = true, .badges = true}, r);
         EXPECT_EQ(r.client_away_message, (Texts{"", "back in 5|10", ""}));
         EXPECT_EQ(r.overwolf, (Bools{false, true, false}));
         EXPECT_TRUE(r.client_unique_identifier.empty());
       },
       "clientlist -away -badges", Reply().Line(kThreeClients).Ok()},
      {"clientlist: empty groups, a country cut to two characters",
       [](TKorvaneTS3& c) {
         // The reply is cut down to the keys this case is about. Its first row has
         // client_servergroups with an equals sign and nothing after it, its third has the bare
         // key.
         TClientListResponse r;
         c.ClientList(false, false, false, false, true, false, false, true, false, false, r);
         // Both ways of writing an empty value give an empty inner list, not an error and not a
         // group 0. The outer list keeps its three entries, so the 6 stays with the second client.
         EXPECT_EQ(r.client_servergroups, (std::vector<Ids>{{}, {6}, {}}));
         // The limit of 2 counts characters and not bytes: DEU becomes DE and ÄÖÜ becomes ÄÖ. Ä
         // and Ö take two bytes each in UTF-8, so a cut after two bytes would have left just Ä.
         // The bare key gives an empty text.
         EXPECT_EQ(r.client_country, (Texts{"DE", "ÄÖ", ""}));
       },
       "clientlist -groups -country",
       Reply()
           .Line("clid=1 client_servergroups= client_country=DEU|clid=2 client_servergroups=6 client_country=ÄÖÜ"
                 "|clid=3 client_servergroups client_country")
           .Ok()},
      {"clientlist: a bad server group leaves the record untouched",
       [](TKorvaneTS3& c) {
         // The first row of the reply is good and the second has 6,,8, with an empty item between
         // two commas. An empty list is allowed, as the case above shows, but an empty item inside
         // a list is not a number and raises TConversionError.
         TClientListResponse r;
         r.clid = {99};
         r.client_servergroups = {{1}};
         const TClientListResponse before = r;
         EXPECT_THROW(c.ClientList(false, false, false, false, true, false, false, false, false, false, r),
                      TConversionError);
         // Neither the ids nor the groups of the good first row may have reached the record. The
         // command thus has to read all rows before it changes anything, and a caller who catches
         // the error still holds the old contents complete.
         EXPECT_EQ(r.clid, before.clid);
         EXPECT_EQ(r.client_servergroups, before.client_servergroups);
       },
       "clientlist -groups", Reply().Line("clid=1 client_servergroups=6,8|clid=2 client_servergroups=6,,8").Ok()},
      {"clientinfo",
       [](TKorvaneTS3& c) {
         // Checks each field against kClientInfo, so a new field needs a key there and a line
         // here. The 5 passed to the call appears as clid in the sent line and comes back in no
         // field; the 5 below is the channel group.
         TClientInfoResponse r;
         c.ClientInfo(5, r);
         EXPECT_EQ(r.cid, 2);
         EXPECT_EQ(r.client_idle_time, 52311);
         EXPECT_EQ(r.client_unique_identifier, "zoeUID+/=");
         EXPECT_EQ(r.client_nickname, "Zoë 🎧");
         EXPECT_EQ(r.client_version, "3.6.1 [Build: 1690193193]");
         EXPECT_EQ(r.client_platform, "Windows");
         EXPECT_FALSE(r.client_input_muted);
         EXPECT_TRUE(r.client_output_muted);
         EXPECT_FALSE(r.client_outputonly_muted);
         EXPECT_TRUE(r.client_input_hardware);
         EXPECT_TRUE(r.client_output_hardware);
         EXPECT_EQ(r.client_default_channel, 2);
         EXPECT_EQ(r.client_meta_data, "");
         EXPECT_FALSE(r.client_is_recording);
         // The value itself ends in two equals signs. Only the first one after a key parts it from
         // its value, so the others must survive.
         EXPECT_EQ(r.client_version_sign, "Yqe7nOVbtyPw+SA==");
         // Sent as a bare key. It reads as empty text, the same as a key with an equals sign and
         // nothing after it.
         EXPECT_EQ(r.client_security_hash, "");
         EXPECT_EQ(r.client_login_name, "");
         EXPECT_EQ(r.client_database_id, 3);
         EXPECT_EQ(r.client_channel_group_id, 5);
         // The comma list becomes one flat list here, where the client list has an inner list for
         // each client.
         EXPECT_EQ(r.client_servergroups, (Ids{6, 8}));
         EXPECT_EQ(r.client_created, 1600000000);
         EXPECT_EQ(r.client_lastconnected, 1700000000);
         EXPECT_EQ(r.client_totalconnections, 42);
         EXPECT_TRUE(r.client_away);
         EXPECT_EQ(r.client_away_message, "back in 5");
         EXPECT_FALSE(r.client_type);
         EXPECT_EQ(r.client_flag_avatar, "a1b2c3");
         EXPECT_EQ(r.client_talk_power, 75);
         EXPECT_FALSE(r.client_talk_request);
         EXPECT_EQ(r.client_talk_request_msg, "");
         EXPECT_EQ(r.client_description, "Team lead");
         EXPECT_TRUE(r.client_is_talker);
         EXPECT_EQ(r.client_month_bytes_uploaded, 100);
         EXPECT_EQ(r.client_month_bytes_downloaded, 200);
         EXPECT_EQ(r.client_total_bytes_uploaded, 300);
         EXPECT_EQ(r.client_total_bytes_downloaded, 400);
         EXPECT_TRUE(r.client_is_priority_speaker);
         EXPECT_EQ(r.client_unread_messages, 2);
         EXPECT_EQ(r.client_nickname_phonetic, "zoe");
         EXPECT_EQ(r.client_needed_serverquery_view_power, 75);
         EXPECT_EQ(r.client_default_token, "");
         EXPECT_EQ(r.client_icon_id, 2500001);
         EXPECT_TRUE(r.client_is_channel_commander);
         EXPECT_EQ(r.client_country, "DE");
         EXPECT_EQ(r.client_channel_group_inherited_channel_id, 2);
         EXPECT_TRUE(r.overwolf);
         // This hash is exactly 40 characters long, the limit of the field, so it must arrive
         // whole. The next case goes over the limit.
         EXPECT_EQ(r.client_base64HashClientUID, "ahjmghlkfmfnecnljkmgnpkmdbmbdmmfkgkjfphp");
         EXPECT_EQ(r.connection_filetransfer_bandwidth_sent, 1);
         EXPECT_EQ(r.connection_filetransfer_bandwidth_received, 2);
         EXPECT_EQ(r.connection_packets_sent_total, 1234);
         EXPECT_EQ(r.connection_bytes_sent_total, 56789);
         EXPECT_EQ(r.connection_packets_received_total, 2345);
         EXPECT_EQ(r.connection_bytes_received_total, 67890);
         EXPECT_EQ(r.connection_bandwidth_sent_last_second_total, 81);
         EXPECT_EQ(r.connection_bandwidth_sent_last_minute_total, 92);
         EXPECT_EQ(r.connection_bandwidth_received_last_second_total, 83);
         EXPECT_EQ(r.connection_bandwidth_received_last_minute_total, 94);
         EXPECT_EQ(r.connection_connected_time, 3600000);
         EXPECT_EQ(r.connection_client_ip, "192.0.2.5");
       },
       "clientinfo clid=5", Reply().Line(kClientInfo).Ok()},
      {"clientinfo cuts country and hash by characters, never inside one",
       [](TKorvaneTS3& c) {
         // The reply holds four keys in all, so the record is also read from an answer in which
         // most keys are absent; the call must not throw.
         TClientInfoResponse r;
         c.ClientInfo(5, r);
         EXPECT_EQ(r.client_country, "Ää");
         // The hash sent is 38 times a, then é€𝄞b, 42 characters in all. The first 40 are the 38
         // letters plus é and €. In UTF-8 é takes two bytes and € three, so a cut after 40 bytes
         // would already end behind é and lose the €.
         EXPECT_EQ(r.client_base64HashClientUID, std::string(38, 'a') + "é€");
         EXPECT_TRUE(r.client_servergroups.empty());
         // The badges value is overwolf=1 without any colon, so there is nothing to split. The
         // flag must be found in a value of one part just as in a longer one.
         EXPECT_TRUE(r.overwolf);
       },
       "clientinfo clid=5",
       Reply().Line("client_country=Ääx client_base64HashClientUID=" + std::string(38, 'a') +
                    "é€𝄞b client_servergroups= client_badges=overwolf=1").Ok()},
      {"clientinfo: a bad server group leaves the record untouched",
       [](TKorvaneTS3& c) {
         // The fields are set first to values the reply doesn't contain, so that a partly filled
         // record would show.
         TClientInfoResponse r;
         r.client_nickname = "kept";
         r.client_servergroups = {1};
         // Caught by hand and not with EXPECT_THROW, because the text of the error is checked as
         // well. If the call returns normally, the next line records the failure; an exception of
         // another type is not caught here.
         try {
           c.ClientInfo(5, r);
           ADD_FAILURE() << "no TConversionError";
         } catch (const TConversionError& e) {
           // The message has to quote the item that can't be read, the x out of 6,x, so that the
           // reader can find it in a long answer.
           EXPECT_NE(std::string(e.what()).find("„x“"), std::string::npos) << e.what();
         }
         // The nickname stands before the bad groups in the reply and is valid in itself. It must
         // stay "kept" all the same: nothing is stored until the whole answer has been converted.
         EXPECT_EQ(r.client_nickname, "kept");
         EXPECT_EQ(r.client_servergroups, (Ids{1}));
       },
       "clientinfo clid=5", Reply().Line("client_nickname=new client_servergroups=6,x").Ok()},
      {"clientfind reads the first of two matches",
       [](TKorvaneTS3& c) {
         // The reply has two rows, clid 5 and clid 8. The record takes the first and the second is
         // dropped without an error, so a caller can't tell from the record that there were more
         // matches.
         TClientFindResponse r;
         c.ClientFind("zo", r);
         EXPECT_EQ(r.clid, 5);
         EXPECT_EQ(r.client_nickname, "Zoë 🎧");
       },
       "clientfind pattern=zo", Reply().Line("clid=5 client_nickname=Zoë\\s🎧|clid=8 client_nickname=Zoey").Ok()},
      {"clientedit, one pair", [](TKorvaneTS3& c) { c.ClientEdit(4, "client_description", "A B"); },
       "clientedit clid=4 client_description=A\\sB"},
      {"clientedit, lists",
       [](TKorvaneTS3& c) {
         // Names and values come as two lists and are joined by position: the first name with the
         // first value, the second with the second, in the order given. The sent line must keep
         // that order.
         c.ClientEdit(4, Texts{"client_description", "client_is_talker"}, Texts{"x", "1"});
       },
       "clientedit clid=4 client_description=x client_is_talker=1"},
      {"clientdblist with count",
       [](TKorvaneTS3& c) {
         // Only the first row carries count=2, at its end, and the second row has no such key. The
         // number must be taken from there and not be lost or reset by the row that follows.
         TClientDBListResponse r;
         c.ClientDBList(0, 100, true, r);
         EXPECT_EQ(r.count, 2);
         EXPECT_EQ(r.cldbid, (Ids{1, 3}));
         EXPECT_EQ(r.client_unique_identifier, (Texts{"serveradmin", "zoeUID+/="}));
         EXPECT_EQ(r.client_nickname, (Texts{"ServerAdmin", "Zoë 🎧"}));
         EXPECT_EQ(r.client_created, (Ids{1500000000, 1600000000}));
         EXPECT_EQ(r.client_lastconnected, (Ids{1500000001, 1700000000}));
         EXPECT_EQ(r.client_totalconnections, (Ids{0, 42}));
         // The first row has a bare client_description and the second Team\slead. The empty text
         // holds the first position, so the real description stays with the entry of id 3.
         EXPECT_EQ(r.client_description, (Texts{"", "Team lead"}));
         EXPECT_EQ(r.client_lastip, (Texts{"", "192.0.2.5"}));
       },
       "clientdblist start=0 duration=100 -count",
       Reply()
           .Line("cldbid=1 client_unique_identifier=serveradmin client_nickname=ServerAdmin "
                 "client_created=1500000000 client_lastconnected=1500000001 client_totalconnections=0 "
                 "client_description client_login_name=serveradmin client_lastip count=2"
                 "|cldbid=3 client_unique_identifier=zoeUID+\\/= client_nickname=Zoë\\s🎧 client_created=1600000000 "
                 "client_lastconnected=1700000000 client_totalconnections=42 client_description=Team\\slead "
                 "client_login_name client_lastip=192.0.2.5")
           .Ok()},
      {"clientdblist without a count key",
       [](TKorvaneTS3& c) {
         // With the last argument false the line ends without -count and the reply has no such
         // key.
         TClientDBListResponse r;
         c.ClientDBList(25, 25, false, r);
         // Without the key the count is -1 and not 0, so a caller can tell "not asked for" from
         // "no entries". The length of cldbid still tells how many entries this page holds.
         EXPECT_EQ(r.count, -1);
         EXPECT_EQ(r.cldbid, (Ids{26}));
       },
       "clientdblist start=25 duration=25", Reply().Line("cldbid=26 client_nickname=X").Ok()},
      {"clientdbinfo",
       [](TKorvaneTS3& c) {
         // The reply doesn't follow the order of the listing, for example client_icon_id comes
         // last, after client_lastip. Values are found by their key and not by their place.
         // client_flag_avatar has no field in this record and is passed over.
         TClientDBInfoResponse r;
         c.ClientDBInfo(3, r);
         EXPECT_EQ(r.client_unique_identifier, "zoeUID+/=");
         EXPECT_EQ(r.client_nickname, "Zoë 🎧");
         EXPECT_EQ(r.client_database_id, 3);
         EXPECT_EQ(r.client_created, 1600000000);
         EXPECT_EQ(r.client_lastconnected, 1700000000);
         EXPECT_EQ(r.client_totalconnections, 42);
         EXPECT_EQ(r.client_description, "Team lead");
         EXPECT_EQ(r.client_month_bytes_uploaded, 1);
         EXPECT_EQ(r.client_month_bytes_downloaded, 2);
         EXPECT_EQ(r.client_total_bytes_uploaded, 3);
         EXPECT_EQ(r.client_total_bytes_downloaded, 4);
         EXPECT_EQ(r.client_icon_id, 2500001);
         // Not cut here: the database keeps the hash at any length.
         EXPECT_EQ(r.client_base64HashClientUID, std::string(45, 'b'));
         EXPECT_EQ(r.client_lastip, "192.0.2.5");
       },
       "clientdbinfo cldbid=3",
       Reply()
           .Line("client_unique_identifier=zoeUID+\\/= client_nickname=Zoë\\s🎧 client_database_id=3 "
                 "client_created=1600000000 client_lastconnected=1700000000 client_totalconnections=42 "
                 "client_flag_avatar client_description=Team\\slead client_month_bytes_uploaded=1 "
                 "client_month_bytes_downloaded=2 client_total_bytes_uploaded=3 client_total_bytes_downloaded=4 "
                 "client_base64HashClientUID=" +
                 std::string(45, 'b') + " client_lastip=192.0.2.5 client_icon_id=2500001")
           .Ok()},
      {"clientdbfind by name",
       [](TKorvaneTS3& c) {
         // Two rows give two ids in the order of the answer. With the flag false the pattern is
         // sent alone and is searched for as a name.
         TClientDBFindResponse r;
         c.ClientDBFind("Zo", false, r);
         EXPECT_EQ(r.cldbid, (Ids{3, 11}));
       },
       "clientdbfind pattern=Zo", Reply().Line("cldbid=3|cldbid=11").Ok()},
      {"clientdbfind by identity", [](TKorvaneTS3& c) {
         // The flag true adds -uid behind the pattern, so the same text is taken as an identity.
         // The slash in it goes out as \/, while the plus and the equals sign are sent as they
         // are.
         TClientDBFindResponse r;
         c.ClientDBFind("zoeUID+/=", true, r);
         EXPECT_EQ(r.cldbid, (Ids{3}));
       },
       "clientdbfind pattern=zoeUID+\\/= -uid", Reply().Line("cldbid=3").Ok()},
      {"clientdbedit, one pair", [](TKorvaneTS3& c) { c.ClientDBEdit(3, "client_description", "new"); },
       "clientdbedit cldbid=3 client_description=new"},
      {"clientdbedit, lists",
       [](TKorvaneTS3& c) { c.ClientDBEdit(3, Texts{"client_description", "client_icon_id"}, Texts{"", "0"}); },
       "clientdbedit cldbid=3 client_description= client_icon_id=0"},
      {"clientdbdelete", [](TKorvaneTS3& c) { c.ClientDBDelete(11); }, "clientdbdelete cldbid=11"},
      {"clientgetids",
       [](TKorvaneTS3& c) {
         // Both rows carry the same identity and the same database id and differ in the name
         // alone. Repeats are kept: dropping them from one list would shift it against the others.
         TClientGetIDsResponse r;
         c.ClientGetIDs("zoeUID+/=", r);
         EXPECT_EQ(r.cluid, (Texts{"zoeUID+/=", "zoeUID+/="}));
         EXPECT_EQ(r.cldbid, (Ids{3, 3}));
         EXPECT_EQ(r.name, (Texts{"Zoë 🎧", "Zoë (2)"}));
       },
       "clientgetids cluid=zoeUID+\\/=",
       Reply().Line("cluid=zoeUID+\\/= cldbid=3 name=Zoë\\s🎧|cluid=zoeUID+\\/= cldbid=3 name=Zoë\\s(2)").Ok()},
      {"clientgetdbidfromuid",
       [](TKorvaneTS3& c) {
         // The identity travels escaped both ways: the caller passes a plain slash, the line and
         // the reply have \/, and the record holds the plain slash again.
         TClientGetDBIDFromUIDResponse r;
         c.ClientGetDBIDFromUID("zoeUID+/=", r);
         EXPECT_EQ(r.cluid, "zoeUID+/=");
         EXPECT_EQ(r.cldbid, 3);
       },
       "clientgetdbidfromuid cluid=zoeUID+\\/=", Reply().Line("cluid=zoeUID+\\/= cldbid=3").Ok()},
      {"clientgetnamefromuid",
       [](TKorvaneTS3& c) {
         // Fills the same record type as the lookup by database id below; the two differ in the
         // command and the key they send.
         TClientGetNameResponse r;
         c.ClientGetNameFromUID("zoeUID+/=", r);
         EXPECT_EQ(r.cluid, "zoeUID+/=");
         EXPECT_EQ(r.cldbid, 3);
         EXPECT_EQ(r.name, "Zoë 🎧");
       },
       "clientgetnamefromuid cluid=zoeUID+\\/=", Reply().Line("cluid=zoeUID+\\/= cldbid=3 name=Zoë\\s🎧").Ok()},
      {"clientgetnamefromdbid",
       [](TKorvaneTS3& c) {
         // Asks by number and gets the same reply as the lookup by identity, so checking the name
         // is enough here.
         TClientGetNameResponse r;
         c.ClientGetNameFromDBID(3, r);
         EXPECT_EQ(r.name, "Zoë 🎧");
       },
       "clientgetnamefromdbid cldbid=3", Reply().Line("cluid=zoeUID+\\/= cldbid=3 name=Zoë\\s🎧").Ok()},
      {"clientsetserverquerylogin returns the password",
       [](TKorvaneTS3& c) {
         // The space in the login name is escaped on the way out, and the \/ in the password is
         // undone on the way in. A password left escaped would be useless for logging in.
         TClientSetServerQueryLoginResponse r;
         c.ClientSetServerQueryLogin("bot one", r);
         EXPECT_EQ(r.client_login_password, "Xy+7/ab");
       },
       "clientsetserverquerylogin client_login_name=bot\\sone", Reply().Line("client_login_password=Xy+7\\/ab").Ok()},
      {"clientupdate, one pair", [](TKorvaneTS3& c) { c.ClientUpdate("client_nickname", "Bot 1"); },
       "clientupdate client_nickname=Bot\\s1"},
      {"clientupdate, lists",
       [](TKorvaneTS3& c) { c.ClientUpdate(Texts{"client_nickname", "client_away"}, Texts{"Bot", "1"}); },
       "clientupdate client_nickname=Bot client_away=1"},
      {"clientmove, several clients without a password",
       [](TKorvaneTS3& c) { c.ClientMove(Ids{3, 7}, 5, ""); }, "clientmove cid=5 clid=3|clid=7"},
      {"clientmove, one client with a password",
       [](TKorvaneTS3& c) { c.ClientMove(3, 5, "se cret"); }, "clientmove cid=5 cpw=se\\scret clid=3"},
      {"clientmove, no clients", [](TKorvaneTS3& c) { c.ClientMove(Ids{}, 5, ""); }, "clientmove cid=5 "},
      {"clientkick, several clients", [](TKorvaneTS3& c) { c.ClientKick(Ids{1, 2}, 4, "go"); },
       "clientkick reasonid=4 reasonmsg=go clid=1|clid=2"},
      {"clientkick, one client without a message", [](TKorvaneTS3& c) { c.ClientKick(9, 5, ""); },
       "clientkick reasonid=5 clid=9"},
      {"clientpoke", [](TKorvaneTS3& c) { c.ClientPoke("hi", 3); }, "clientpoke msg=hi clid=3"},
  };
}

// An alias with a name of its own, as the typed test macros take the fixture by name and use that
// name for the suite. Commands itself is a template over the kind of client.
template <class Client>
using ClientCommands = Commands<Client>;
// Runs each TYPED_TEST of the suite once for each type in ClientKinds, with that type as
// TypeParam. It has to stand before the tests that use it.
TYPED_TEST_SUITE(ClientCommands, ClientKinds);

// RunAll is reached through this because the fixture depends on the template parameter; an
// unqualified name would not be looked up in that base class. The table is built anew for each
// kind of client.
TYPED_TEST(ClientCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(ClientCases()); }

#ifdef SIMULATED_SERVER_BINARY
// Compiled in when the build defines SIMULATED_SERVER_BINARY. Here one connection runs through a
// whole session with a server that keeps state, so unlike the table cases the steps depend on each
// other and must stay in this order.
TYPED_TEST(ClientCommands, WorkWithTheSimulatedServer) {
  // Declared in order of dependence: the server uses the folder and the client uses the server.
  // C++ destroys them the other way round, so the folder outlives both.
  TempFolder folder;
  SimulatedServer server(folder);
  TypeParam client("127.0.0.1", server.Port(), false);
  // The session logs in and selects virtual server 1 before the first client command. The braces
  // give the argument the type int64_t, where a bare 1 would be an int.
  client.Login("serveradmin", "secret");
  client.Use(int64_t{1}, false);

  TClientListResponse clients;
  // The helper takes a TKorvaneTS3 reference, so this call also relies on each kind of client
  // being usable as one. The values expected below are those of kThreeClients, so a change to the
  // clients of the simulated server or to that constant has to be made on both sides.
  ClientListAll(client, clients);
  EXPECT_EQ(clients.clid, (Ids{1, 5, 7}));
  EXPECT_EQ(clients.client_nickname, (Texts{"serveradmin from 127.0.0.1:51234", "Zoë 🎧", "Bob"}));
  EXPECT_EQ(clients.client_type, (Bools{true, false, false}));
  EXPECT_EQ(clients.client_away_message, (Texts{"", "back in 5|10", ""}));
  EXPECT_EQ(clients.client_talk_power, (Ids{0, 75, 2}));
  EXPECT_EQ(clients.client_unique_identifier, (Texts{"serveradmin", "zoeUID+/=", "bobUID="}));
  EXPECT_EQ(clients.client_servergroups, (std::vector<Ids>{{2}, {6, 8}, {8}}));
  // Position 1 is the client with clid 5, the second in the list.
  EXPECT_EQ(clients.client_version[1], "3.6.1 [Build: 1690193193]");
  EXPECT_EQ(clients.client_country, (Texts{"", "DE", "US"}));
  EXPECT_EQ(clients.connection_client_ip, (Texts{"127.0.0.1", "192.0.2.5", "2001:db8::7"}));
  EXPECT_EQ(clients.overwolf, (Bools{false, true, false}));

  TClientInfoResponse zoe;
  client.ClientInfo(5, zoe);
  EXPECT_EQ(zoe.client_nickname, "Zoë 🎧");
  EXPECT_EQ(zoe.client_database_id, 3);
  EXPECT_EQ(zoe.client_servergroups, (Ids{6, 8}));
  EXPECT_EQ(zoe.client_country, "DE");
  EXPECT_TRUE(zoe.overwolf);
  EXPECT_EQ(zoe.client_base64HashClientUID, "ahjmghlkfmfnecnljkmgnpkmdbmbdmmfkgkjfphp");
  EXPECT_EQ(zoe.connection_bytes_received_total, 67890);
  // There is no client 99, and the call must fail with the error id 512 from the server. ErrorIdOf
  // hands back that id, so the error doesn't end the test and the connection is used further.
  EXPECT_EQ(ErrorIdOf([&] { client.ClientInfo(99, zoe); }), 512);

  TClientFindResponse found;
  // A capital O finds names with a small o, so the match ignores case. With several matches the
  // first row wins, as in the table case.
  client.ClientFind("O", found);  // all three match, the first is read
  EXPECT_EQ(found.clid, 1);
  EXPECT_EQ(found.client_nickname, "serveradmin from 127.0.0.1:51234");
  // The record is used a second time, and its old values must be replaced by those of client 5.
  client.ClientFind("zo", found);
  EXPECT_EQ(found.clid, 5);
  // A search without a match is an error and not an empty result; it carries the same id as the
  // unknown client above.
  EXPECT_EQ(ErrorIdOf([&] { client.ClientFind("nobody", found); }), 512);

  // Moves clients 5 and 7 from channel 2 to channel 1, where client 1 already is. The empty
  // password leaves cpw out of the line, as the clientmove cases in the table show.
  client.ClientMove(Ids{5, 7}, 1, "");
  // The bar in the text has to go out as \p, or the server would take what follows it for another
  // item. Reading it back below checks the escaping in both directions.
  client.ClientEdit(5, "client_description", "Lead | ops");
  // Reuses the record from the first listing, without switches, so the optional lists keep their
  // earlier contents and are not checked again.
  client.ClientList(false, false, false, false, false, false, false, false, false, false, clients);
  // Before the move this was 1, 2, 2. Three entries and not six also show that a second call
  // replaces the columns and doesn't append to them.
  EXPECT_EQ(clients.cid, (Ids{1, 1, 1}));
  client.ClientInfo(5, zoe);
  EXPECT_EQ(zoe.client_description, "Lead | ops");
  // Client 5 exists but channel 99 doesn't, so the error id differs from the one for an unknown
  // client.
  EXPECT_EQ(ErrorIdOf([&] { client.ClientMove(5, 99, ""); }), 768);
  // Comes last, since all the calls above need the running server. The result 0 is checked, so a
  // server that ends badly fails the test even when each answer was right.
  EXPECT_EQ(server.Stop(), 0);
}
#endif

}  // namespace
}  // namespace korvane
