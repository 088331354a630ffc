// Channel commands: the exact line each sends and how each fills its record,
// on the plain and the threaded client; the record listings against the keys
// and types of the answers.
#include <gtest/gtest.h>

#include "SimulatedServerProcess.h"
#include "commands/CommandCases.h"
#include "commands/RecordListing.h"
#include "query/commands/ChannelFields.h"

namespace korvane {
namespace {

using namespace test_util;
using Ids = std::vector<int64_t>;
using Bools = std::vector<bool>;

// The rows are compared in the order in which the record lists its fields, since this ListingOf
// does not sort. Moving a field in the listing means moving its row here.
TEST(ChannelRecords, ListTheKeysAndTypesOfTheirAnswers) {
  using namespace ChannelListPart;
  // The third column is the option that a field depends on. A row without one has 0, so the field
  // is read whatever options are set. One option can cover several keys: Limits governs
  // total_clients_family, channel_maxclients and channel_maxfamilyclients, but not total_clients.
  EXPECT_EQ(ListingOf<TChannelListResponse>(), (Listing{
                                                   {"cid", "list of int64"},
                                                   {"pid", "list of int64"},
                                                   {"channel_order", "list of int64"},
                                                   {"channel_name", "list of text"},
                                                   {"channel_topic", "list of text", Topic},
                                                   {"channel_flag_default", "list of bool", Flags},
                                                   {"channel_flag_password", "list of bool", Flags},
                                                   {"channel_flag_permanent", "list of bool", Flags},
                                                   {"channel_flag_semi_permanent", "list of bool", Flags},
                                                   {"channel_codec", "list of uint8", Voice},
                                                   {"channel_codec_quality", "list of uint8", Voice},
                                                   {"channel_needed_talk_power", "list of int64", Voice},
                                                   {"channel_icon_id", "list of int64", Icon},
                                                   {"seconds_empty", "list of int64", SecondsEmpty},
                                                   {"total_clients_family", "list of int64", Limits},
                                                   {"channel_maxclients", "list of int64", Limits},
                                                   {"channel_maxfamilyclients", "list of int64", Limits},
                                                   {"total_clients", "list of int64"},
                                                   {"channel_needed_subscribe_power", "list of int64"},
                                               }));
  // One channel is described here, so the types are single values and not lists, and no field
  // depends on an option.
  EXPECT_EQ(ListingOf<TChannelInfoResponse>(), (Listing{
                                                   {"pid", "int64"},
                                                   {"channel_name", "text"},
                                                   {"channel_topic", "text"},
                                                   {"channel_description", "text"},
                                                   {"channel_password", "text"},
                                                   {"channel_codec", "uint8"},
                                                   {"channel_codec_quality", "uint8"},
                                                   {"channel_maxclients", "int64"},
                                                   {"channel_maxfamilyclients", "int64"},
                                                   {"channel_order", "int64"},
                                                   {"channel_flag_permanent", "bool"},
                                                   {"channel_flag_semi_permanent", "bool"},
                                                   {"channel_flag_default", "bool"},
                                                   {"channel_flag_password", "bool"},
                                                   {"channel_codec_latency_factor", "uint8"},
                                                   {"channel_codec_is_unencrypted", "bool"},
                                                   {"channel_security_salt", "text"},
                                                   {"channel_delete_delay", "int64"},
                                                   {"channel_flag_maxclients_unlimited", "bool"},
                                                   {"channel_flag_maxfamilyclients_unlimited", "bool"},
                                                   {"channel_flag_maxfamilyclients_inherited", "bool"},
                                                   {"channel_filepath", "text"},
                                                   {"channel_needed_talk_power", "int64"},
                                                   {"channel_forced_silence", "bool"},
                                                   {"channel_name_phonetic", "text"},
                                                   {"channel_icon_id", "int64"},
                                                   {"channel_flag_private", "bool"},
                                                   {"seconds_empty", "int64"},
                                               }));
  // The key is "channelname", without the underscore used by the list and info answers.
  EXPECT_EQ(ListingOf<TChannelFindResponse>(),
            (Listing{{"cid", "list of int64"}, {"channelname", "list of text"}}));
}

// Two channels as a server lists them with every option.
const char* const kFullChannelList =
    "cid=1 pid=0 channel_order=0 channel_name=Default\\sChannel channel_topic=Welcome\\p\\/info "
    "channel_flag_default=1 channel_flag_password=0 channel_flag_permanent=1 channel_flag_semi_permanent=0 "
    "channel_codec=4 channel_codec_quality=6 channel_needed_talk_power=0 channel_icon_id=0 seconds_empty=-1 "
    "total_clients_family=3 channel_maxclients=-1 channel_maxfamilyclients=-1 total_clients=1 "
    "channel_needed_subscribe_power=0"
    "|cid=2 pid=1 channel_order=1 channel_name=AFK channel_topic channel_flag_default=0 channel_flag_password=1 "
    "channel_flag_permanent=0 channel_flag_semi_permanent=1 channel_codec=256 channel_codec_quality=10 "
    "channel_needed_talk_power=25 channel_icon_id=3001 seconds_empty=7200 total_clients_family=2 "
    "channel_maxclients=10 channel_maxfamilyclients=20 total_clients=2 channel_needed_subscribe_power=50";

// The channellist cases share one answer that carries every key. What ends up in the record
// therefore depends on the options asked for and not on what the server happened to send.
std::vector<CommandCase> ChannelCases() {
  return {
      {"channellist with every option",
       [](TKorvaneTS3& c) {
         TChannelListResponse r;
         // The flags stand for topic, flags, voice, limits, icon and secondsempty, in that order,
         // which is also the order of the options on the line.
         c.ChannelList(true, true, true, true, true, true, r);
         EXPECT_EQ(r.cid, (Ids{1, 2}));
         EXPECT_EQ(r.pid, (Ids{0, 1}));
         EXPECT_EQ(r.channel_order, (Ids{0, 1}));
         EXPECT_EQ(r.channel_name, (Texts{"Default Channel", "AFK"}));
         // The escapes are undone, so "Welcome\p\/info" reads as "Welcome|/info". The second
         // channel sends the bare key without "=", which gives an empty text and keeps the list at
         // two elements.
         EXPECT_EQ(r.channel_topic, (Texts{"Welcome|/info", ""}));
         EXPECT_EQ(r.channel_flag_default, (Bools{true, false}));
         EXPECT_EQ(r.channel_flag_password, (Bools{false, true}));
         EXPECT_EQ(r.channel_flag_permanent, (Bools{true, false}));
         EXPECT_EQ(r.channel_flag_semi_permanent, (Bools{false, true}));
         EXPECT_EQ(r.channel_codec, (std::vector<uint8_t>{4, 0}));  // the low 8 bits of 256
         EXPECT_EQ(r.channel_codec_quality, (std::vector<uint8_t>{6, 10}));
         EXPECT_EQ(r.channel_needed_talk_power, (Ids{0, 25}));
         EXPECT_EQ(r.channel_icon_id, (Ids{0, 3001}));
         // -1 must survive as a signed number; for seconds_empty and the two client limits the
         // first channel sends exactly that.
         EXPECT_EQ(r.seconds_empty, (Ids{-1, 7200}));
         EXPECT_EQ(r.total_clients_family, (Ids{3, 2}));
         EXPECT_EQ(r.channel_maxclients, (Ids{-1, 10}));
         EXPECT_EQ(r.channel_maxfamilyclients, (Ids{-1, 20}));
         EXPECT_EQ(r.total_clients, (Ids{1, 2}));
         EXPECT_EQ(r.channel_needed_subscribe_power, (Ids{0, 50}));
       },
       "channellist -topic -flags -voice -limits -icon -secondsempty", Reply().Line(kFullChannelList).Ok()},
      {"channellist without options fills only what is always sent",
       [](TKorvaneTS3& c) {
         TChannelListResponse r;
         // These lists are filled with lengths that do not fit the two channels, three flags for
         // example. Any clearing, resizing or filling of a field whose option is off would show.
         r.channel_topic = {"kept"};
         r.channel_flag_default = {true, true, true};
         r.channel_codec = {9};
         r.channel_icon_id = {7};
         r.seconds_empty = {8};
         r.channel_maxclients = {5, 5};
         c.ChannelList(false, false, false, false, false, false, r);
         EXPECT_EQ(r.cid, (Ids{1, 2}));
         EXPECT_EQ(r.channel_name, (Texts{"Default Channel", "AFK"}));
         EXPECT_EQ(r.total_clients, (Ids{1, 2}));
         // The answer does contain topics, flags and the rest, yet they are ignored because their
         // options were not requested.
         EXPECT_EQ(r.channel_topic, (Texts{"kept"}));
         EXPECT_EQ(r.channel_flag_default, (Bools{true, true, true}));
         EXPECT_EQ(r.channel_codec, (std::vector<uint8_t>{9}));
         EXPECT_EQ(r.channel_icon_id, (Ids{7}));
         EXPECT_EQ(r.seconds_empty, (Ids{8}));
         EXPECT_EQ(r.channel_maxclients, (Ids{5, 5}));
       },
       "channellist", Reply().Line(kFullChannelList).Ok()},
      {"channellist with some options keeps the others and their order on the line",
       [](TKorvaneTS3& c) {
         TChannelListResponse r;
         r.channel_topic = {"kept"};
         // Only the third and fifth flags are set, voice and icon. Swapped parameters would change
         // the line sent as well as the fields filled.
         c.ChannelList(false, false, true, false, true, false, r);
         EXPECT_EQ(r.channel_codec, (std::vector<uint8_t>{4, 0}));
         EXPECT_EQ(r.channel_icon_id, (Ids{0, 3001}));
         EXPECT_EQ(r.channel_topic, (Texts{"kept"}));
         // A list that starts empty stays empty when its option is off; it does not gain one
         // default value per channel.
         EXPECT_TRUE(r.channel_flag_default.empty());
       },
       "channellist -voice -icon", Reply().Line(kFullChannelList).Ok()},
      {"channellist with named options",
       [](TKorvaneTS3& c) {
         TChannelListResponse r;
         // Options not named here stay off. C++ requires the named ones to follow the order in
         // which the struct declares them.
         c.ChannelList({.topic = true, .secondsempty = true}, r);
         EXPECT_EQ(r.channel_topic, (Texts{"Welcome|/info", ""}));
         EXPECT_EQ(r.seconds_empty, (Ids{-1, 7200}));
         EXPECT_TRUE(r.channel_codec.empty());
       },
       "channellist -topic -secondsempty", Reply().Line(kFullChannelList).Ok()},
      {"channelinfo",
       [](TKorvaneTS3& c) {
         TChannelInfoResponse r;
         // The answer also holds keys the record has no field for, such as
         // channel_unique_identifier and channel_banner_mode. They must be skipped without
         // shifting the values around them, because fields are found by key and not by position.
         c.ChannelInfo(2, r);
         EXPECT_EQ(r.pid, 1);
         EXPECT_EQ(r.channel_name, "Lobby | AFK");
         EXPECT_EQ(r.channel_topic, "");
         // "\n" in the answer turns into a real line break and "\/" into a plain slash, while the
         // square brackets pass through unescaped.
         EXPECT_EQ(r.channel_description, "[b]Rules[/b]\nbe nice");
         EXPECT_EQ(r.channel_password, "");
         EXPECT_EQ(r.channel_codec, 4);
         EXPECT_EQ(r.channel_codec_quality, 6);
         EXPECT_EQ(r.channel_maxclients, -1);
         EXPECT_EQ(r.channel_maxfamilyclients, -1);
         EXPECT_EQ(r.channel_order, 1);
         EXPECT_TRUE(r.channel_flag_permanent);
         EXPECT_FALSE(r.channel_flag_semi_permanent);
         EXPECT_FALSE(r.channel_flag_default);
         EXPECT_FALSE(r.channel_flag_password);
         EXPECT_EQ(r.channel_codec_latency_factor, 1);
         EXPECT_TRUE(r.channel_codec_is_unencrypted);
         // The key is sent with no value, as are the topic and the password; all three read as
         // empty text.
         EXPECT_EQ(r.channel_security_salt, "");
         EXPECT_EQ(r.channel_delete_delay, 0);
         EXPECT_TRUE(r.channel_flag_maxclients_unlimited);
         EXPECT_TRUE(r.channel_flag_maxfamilyclients_unlimited);
         EXPECT_FALSE(r.channel_flag_maxfamilyclients_inherited);
         EXPECT_EQ(r.channel_filepath, "files/virtualserver_1/channel_2");
         EXPECT_EQ(r.channel_needed_talk_power, 0);
         EXPECT_FALSE(r.channel_forced_silence);
         EXPECT_EQ(r.channel_name_phonetic, "lobby");
         EXPECT_EQ(r.channel_icon_id, 0);
         EXPECT_FALSE(r.channel_flag_private);  // 2 is not 1
         // The last value on the line, so this also shows that reading reaches its end.
         EXPECT_EQ(r.seconds_empty, -1);
       },
       "channelinfo cid=2",
       Reply()
           .Line("pid=1 channel_name=Lobby\\s\\p\\sAFK channel_topic channel_description=[b]Rules[\\/b]\\nbe\\snice "
                 "channel_password channel_codec=4 channel_codec_quality=6 channel_maxclients=-1 "
                 "channel_maxfamilyclients=-1 channel_order=1 channel_flag_permanent=1 channel_flag_semi_permanent=0 "
                 "channel_flag_default=0 channel_flag_password=0 channel_codec_latency_factor=1 "
                 "channel_codec_is_unencrypted=1 channel_security_salt channel_delete_delay=0 "
                 "channel_unique_identifier=1b3c7f2e-3a53-4b4e-8a8e-5f0c2e8b7d1a "
                 "channel_flag_maxclients_unlimited=1 channel_flag_maxfamilyclients_unlimited=1 "
                 "channel_flag_maxfamilyclients_inherited=0 channel_filepath=files\\/virtualserver_1\\/channel_2 "
                 "channel_needed_talk_power=0 channel_forced_silence=0 channel_name_phonetic=lobby channel_icon_id=0 "
                 "channel_banner_gfx_url channel_banner_mode=0 channel_flag_private=2 seconds_empty=-1")
           .Ok()},
      {"channelfind reads the key channelname",
       [](TKorvaneTS3& c) {
         TChannelFindResponse r;
         c.ChannelFind("AFK room", r);
         // The entries may differ in the keys they carry; each still gives one element to both
         // lists.
         EXPECT_EQ(r.cid, (Ids{2, 9}));
         // The second entry also carries channel_name=wrong. A reader that took that key, or
         // matched names loosely, would return "wrong" in place of "Deep AFK".
         EXPECT_EQ(r.channelname, (Texts{"AFK", "Deep AFK"}));
       },
       "channelfind pattern=AFK\\sroom",
       Reply().Line("cid=2 channelname=AFK|cid=9 channel_name=wrong channelname=Deep\\sAFK").Ok()},
      {"channelfind without a match",
       [](TKorvaneTS3& c) {
         TChannelFindResponse r;
         // Old values are set first, because a search without a match must empty both lists.
         // Otherwise the caller would take the channels of an earlier search for matches.
         r.cid = {1};
         r.channelname = {"old"};
         c.ChannelFind("x", r);
         EXPECT_TRUE(r.cid.empty());
         EXPECT_TRUE(r.channelname.empty());
       },
       "channelfind pattern=x", Reply().Line("").Ok()},
      {"channelfind refused leaves the record untouched",
       [](TKorvaneTS3& c) {
         TChannelFindResponse r;
         r.cid = {1};
         // The error has to be raised before the record is touched. An empty but successful answer
         // clears the lists, as in the case above, whereas a refused one leaves them alone.
         EXPECT_THROW(c.ChannelFind("nothing", r), TTS3Error);
         EXPECT_EQ(r.cid, (Ids{1}));
       },
       "channelfind pattern=nothing", Reply().Error(768, "invalid\\schannelID")},
      {"channelmove without an order", [](TKorvaneTS3& c) { c.ChannelMove(5, 0, 0); }, "channelmove cid=5 cpid=0"},
      {"channelmove, a negative order is no order", [](TKorvaneTS3& c) { c.ChannelMove(5, 0, -1); },
       "channelmove cid=5 cpid=0"},
      {"channelmove with an order", [](TKorvaneTS3& c) { c.ChannelMove(5, 0, 3); }, "channelmove cid=5 cpid=0 order=3"},
      {"channelcreate with properties returns the new number",
       [](TKorvaneTS3& c) {
         int64_t cid = 0;
         // The name goes first, then the pairs in the order given. Names and values are matched by
         // position: "channel_topic" takes "a b" and "channel_flag_permanent" takes "1".
         c.ChannelCreate("Team Room|2", Texts{"channel_topic", "channel_flag_permanent"}, Texts{"a b", "1"}, cid);
         EXPECT_EQ(cid, 12);
       },
       "channelcreate channel_name=Team\\sRoom\\p2 channel_topic=a\\sb channel_flag_permanent=1",
       Reply().Line("cid=12").Ok()},
      {"channelcreate with one property into a number",
       [](TKorvaneTS3& c) {
         int64_t cid = 0;
         // A single pair can be given as two plain texts, without lists, and the new number is
         // still returned.
         c.ChannelCreate("Room", "channel_password", "pw", cid);
         EXPECT_EQ(cid, 13);
       },
       "channelcreate channel_name=Room channel_password=pw", Reply().Line("cid=13").Ok()},
      {"channelcreate with one property",
       [](TKorvaneTS3& c) { c.ChannelCreate("Room", "channel_maxclients", "5"); },
       "channelcreate channel_name=Room channel_maxclients=5", Reply().Line("cid=14").Ok()},
      {"channelcreate with a name alone", [](TKorvaneTS3& c) { c.ChannelCreate("My Room"); },
       "channelcreate channel_name=My\\sRoom", Reply().Line("cid=15").Ok()},
      {"channelcreate refused leaves the number untouched",
       [](TKorvaneTS3& c) {
         // Starts at 4 so that an overwrite would show. A refused creation must not leave -1 or 0
         // in the caller's variable.
         int64_t cid = 4;
         EXPECT_THROW(c.ChannelCreate("Room", "channel_maxclients", "5", cid), TTS3Error);
         EXPECT_EQ(cid, 4);
       },
       "channelcreate channel_name=Room channel_maxclients=5",
       Reply().Error(771, "channel\\sname\\sis\\salready\\sin\\suse")},
      {"channeldelete sends force=0", [](TKorvaneTS3& c) { c.ChannelDelete(7, false); }, "channeldelete cid=7 force=0"},
      {"channeldelete forced", [](TKorvaneTS3& c) { c.ChannelDelete(7, true); }, "channeldelete cid=7 force=1"},
      {"channeledit, one pair", [](TKorvaneTS3& c) { c.ChannelEdit(3, "channel_name", "New Name"); },
       "channeledit cid=3 channel_name=New\\sName"},
      {"channeledit, lists",
       [](TKorvaneTS3& c) { c.ChannelEdit(3, Texts{"channel_topic", "channel_maxclients"}, Texts{"x|y", "-1"}); },
       "channeledit cid=3 channel_topic=x\\py channel_maxclients=-1"},
  };
}

// As with the other command tables, the alias keeps this suite's name distinct.
template <class Client>
using ChannelCommands = Commands<Client>;
TYPED_TEST_SUITE(ChannelCommands, ClientKinds);

// Each case runs on both kinds of client, with one connection per table, so a case that left part
// of an answer unread would disturb the cases after it.
TYPED_TEST(ChannelCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(ChannelCases()); }

#ifdef SIMULATED_SERVER_BINARY
// Built only where the simulated server is available. Unlike the tables above, the steps here
// build on each other: the server keeps its channels, so later results depend on the earlier
// creations, edits and deletions.
TYPED_TEST(ChannelCommands, WorkWithTheSimulatedServer) {
  // Declared before the server so that the folder outlives it; objects are destroyed in reverse
  // order.
  TempFolder folder;
  SimulatedServer server(folder);
  TypeParam client("127.0.0.1", server.Port(), false);
  client.Login("serveradmin", "secret");
  // Login and the choice of virtual server 1 come before the channel commands, which then act on
  // that server.
  client.Use(int64_t{1}, false);

  TChannelListResponse channels;
  client.ChannelList(true, true, true, true, true, true, channels);
  EXPECT_EQ(channels.cid, (Ids{1, 2, 3}));
  // Channel 3 lies under channel 2, while 1 and 2 are at the top. The deletion at the end relies
  // on this nesting.
  EXPECT_EQ(channels.pid, (Ids{0, 0, 2}));
  EXPECT_EQ(channels.channel_name, (Texts{"Default Channel", "Lobby | AFK", "Team Room"}));
  EXPECT_EQ(channels.channel_topic, (Texts{"Welcome|/info", "", ""}));
  EXPECT_EQ(channels.channel_flag_default, (Bools{true, false, false}));
  EXPECT_EQ(channels.channel_flag_password, (Bools{false, false, true}));
  EXPECT_EQ(channels.channel_codec_quality, (std::vector<uint8_t>{6, 10, 6}));
  EXPECT_EQ(channels.total_clients, (Ids{1, 2, 0}));
  // The family count includes the channels below. Channel 2 has two clients and its child 3 has
  // none, so the total stays at 2 and equals its own count.
  EXPECT_EQ(channels.total_clients_family, (Ids{1, 2, 0}));
  EXPECT_EQ(channels.channel_maxclients, (Ids{-1, 10, -1}));
  EXPECT_EQ(channels.channel_icon_id, (Ids{0, 0, 3001}));
  EXPECT_EQ(channels.seconds_empty, (Ids{-1, -1, 7200}));

  TChannelInfoResponse info;
  client.ChannelInfo(3, info);
  EXPECT_EQ(info.pid, 2);
  EXPECT_EQ(info.channel_name, "Team Room");
  EXPECT_TRUE(info.channel_flag_password);
  EXPECT_TRUE(info.channel_flag_semi_permanent);
  EXPECT_EQ(info.channel_filepath, "files/virtualserver_1/channel_3");
  // An unknown channel number is reported by the server as an error. The record is used again
  // further down, where a successful call fills it anew.
  EXPECT_EQ(ErrorIdOf([&] { client.ChannelInfo(99, info); }), 768);

  int64_t cid = 0;
  // The parent is passed as an ordinary property, cpid=3, which puts the new channel two levels
  // below channel 2.
  client.ChannelCreate("Quiet Room", Texts{"cpid", "channel_topic"}, Texts{"3", "shh, please"}, cid);
  // Channels 1 to 3 exist already, so the next number is 4.
  EXPECT_EQ(cid, 4);
  // Only the name and the limit change here. The checks after the next query show the new values
  // next to the parent and topic set at creation, so an edit leaves other properties alone.
  client.ChannelEdit(cid, Texts{"channel_name", "channel_maxclients"}, Texts{"Silent Room", "5"});
  client.ChannelInfo(cid, info);
  EXPECT_EQ(info.pid, 3);
  EXPECT_EQ(info.channel_name, "Silent Room");
  EXPECT_EQ(info.channel_topic, "shh, please");
  EXPECT_EQ(info.channel_maxclients, 5);
  // The name is already used by channel 3, so nothing is created.
  EXPECT_EQ(ErrorIdOf([&] { client.ChannelCreate("Team Room"); }), 771);
  // A property name the server does not know is sent all the same; it is the server that refuses
  // it, not the client.
  EXPECT_EQ(ErrorIdOf([&] { client.ChannelEdit(cid, "no_such_property", "1"); }), 1538);

  // A channel with clients in it goes only when forced, with the channels below it.
  EXPECT_EQ(ErrorIdOf([&] { client.ChannelDelete(2, false); }), 772);
  // Takes the whole branch: channel 3 lies under 2, and the new channel 4 lies under 3.
  client.ChannelDelete(2, true);
  // The record still holds the columns of the first, full listing. With the options off, only the
  // columns that are always sent are renewed, so just those are checked.
  client.ChannelList(false, false, false, false, false, false, channels);
  EXPECT_EQ(channels.cid, (Ids{1}));
  // The two clients of the deleted channel are not lost but counted in channel 1, next to the one
  // already there: 1 + 2 = 3.
  EXPECT_EQ(channels.total_clients, (Ids{3}));
  // Stopping the server must return 0, so a server that ended badly during the run fails the test
  // even if each answer was right.
  EXPECT_EQ(server.Stop(), 0);
}
#endif

}  // namespace
}  // namespace korvane
