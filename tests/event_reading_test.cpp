// Reading notifications into event records: every key of each event as a
// server sends it, one event per entry, and the lines that give none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordDump.h"
#include "threaded/EventReading.h"

namespace korvane {
namespace {

using detail::ReadEvents;

// Each event of the data as "key: value" fields joined by blanks; "not
// whole" when the data gives none.
template <class Event>
std::vector<std::string> Read(std::string_view data) {
  // The result tests false when the data is not whole and otherwise opens to a list of events. Its
  // two outcomes stay apart in the return value: a refused line becomes the marker below, a read
  // one becomes one dump for each event.
  const auto events = ReadEvents<Event>(data);
  // The marker is a list of one string, so a case that expects events fails with "not whole"
  // printed as the actual value. No real dump can equal it as long as fields come out as "key:
  // value".
  if (!events) return {"not whole"};
  std::vector<std::string> dumps;
  // Taken by value: the list is const, while the copy is a modifiable object that DumpFields can
  // be given.
  for (Event event : *events) {
    std::string dump;
    // The blank goes before each field but the first, so "cid: 4" and "cpid: 2" join to "cid: 4
    // cpid: 2" with none at either end. The parentheses matter: without them the empty branch
    // would yield "" in place of the field, dump would stay empty, and each later field would be
    // lost the same way.
    for (const std::string& field : test_util::DumpFields(event)) dump += (dump.empty() ? "" : " ") + field;
    dumps.push_back(dump);
  }
  return dumps;
}

// One row of the table. Read is a template with one instance per event type; holding the instance
// in a std::function gives them one common type, so that rows for different events fit in the same
// vector.
struct EventCase {
  // Only a label for the failure trace. It is not passed to the reader, so it may carry a remark
  // such as ", a ban".
  const char* event;
  std::function<std::vector<std::string>(std::string_view)> read;
  // What follows the notification's name on the line, still escaped. The backslash is doubled for
  // C++ only: "\\s" here is the two bytes \s in the data and a blank once read.
  std::string data;
  // Fields stand in the order of the dump, not of the data: the ban case sends clid last, yet it
  // is expected before invokerid.
  std::string expected;  // the one event's fields
};

// Compares the whole dump as one text, so a field that is added, renamed, moved or read wrongly
// fails its row. A new field in a record therefore needs its place in the expected text here, with
// its default where the data leaves the key out.
TEST(EventRecords, ReadEveryKeyOfTheirNotificationAsAServerSendsIt) {
  // Rules the rows pin down: an optional key that is missing reads as -1, "" or false, so a
  // missing number looks the same as a sent -1. A key without a value reads as empty text. Keys
  // the record has no field for, such as client_integrations, are passed over. A value may hold
  // "=" itself, as in overwolf=1:badges=c236. Numbers keep their width: 256 and 4294967295 come
  // back unchanged. The fraction is expected as the bits of a double: -18.5 is -1.15625 * 2^4,
  // which is 0xC032800000000000, or 13849272541606051840.
  const std::vector<EventCase> cases = {
      {"notifycliententerview", Read<TClientEnterViewEvent>,
       "cfid=0 ctid=1 reasonid=0 clid=8 client_unique_identifier=zoeUID+\\/= client_nickname=Zoë\\s🎧 "
       "client_input_muted=0 client_output_muted=1 client_outputonly_muted=0 client_input_hardware=1 "
       "client_output_hardware=1 client_meta_data client_is_recording=1 client_database_id=3 "
       "client_channel_group_id=5 client_servergroups=6,8 client_away=1 client_away_message=back\\sin\\s5\\p10 "
       "client_type=0 client_flag_avatar=f0a1 client_talk_power=75 client_talk_request=0 client_talk_request_msg "
       "client_description=Team\\slead client_is_talker=0 client_is_priority_speaker=1 client_unread_messages=2 "
       "client_nickname_phonetic=zoe client_needed_serverquery_view_power=75 client_icon_id=2500001 "
       "client_is_channel_commander=1 client_country=DE client_channel_group_inherited_channel_id=1 "
       "client_badges=overwolf=1:badges=c236 client_myteamspeak_id client_integrations client_signed_badges",
       "cfid: 0 ctid: 1 reasonid: 0 clid: 8 client_unique_identifier: \"zoeUID+/=\" client_nickname: \"Zoë 🎧\" "
       "client_input_muted: false client_output_muted: true client_outputonly_muted: false "
       "client_input_hardware: true client_output_hardware: true client_meta_data: \"\" client_is_recording: true "
       "client_database_id: 3 client_channel_group_id: 5 client_servergroups: [6,8,] client_away: true "
       "client_away_message: \"back in 5|10\" client_type: false client_flag_avatar: \"f0a1\" client_talk_power: 75 "
       "client_talk_request: false client_talk_request_msg: \"\" client_description: \"Team lead\" "
       "client_is_talker: false client_is_priority_speaker: true client_unread_messages: 2 "
       "client_nickname_phonetic: \"zoe\" client_needed_serverquery_view_power: 75 client_icon_id: 2500001 "
       "client_is_channel_commander: true client_country: \"DE\" client_channel_group_inherited_channel_id: 1 "
       "client_badges: \"overwolf=1:badges=c236\""},
      {"notifyclientleftview, a ban", Read<TClientLeftViewEvent>,
       "cfid=2 ctid=0 reasonid=6 reasonmsg=spam\\sagain invokerid=1 invokername=Admin invokeruid=adminUID= "
       "bantime=600 clid=8",
       "cfid: 2 ctid: 0 reasonid: 6 reasonmsg: \"spam again\" clid: 8 invokerid: 1 invokername: \"Admin\" "
       "invokeruid: \"adminUID=\" bantime: 600"},
      {"notifyclientleftview, on its own: no invoker", Read<TClientLeftViewEvent>,
       "cfid=1 ctid=0 reasonid=8 reasonmsg=see\\syou clid=8",
       "cfid: 1 ctid: 0 reasonid: 8 reasonmsg: \"see you\" clid: 8 invokerid: -1 invokername: \"\" "
       "invokeruid: \"\" bantime: -1"},
      {"notifyclientmoved", Read<TClientMovedEvent>,
       "ctid=2 reasonid=1 invokerid=1 invokername=Admin invokeruid=adminUID= clid=8",
       "ctid: 2 reasonid: 1 invokerid: 1 invokername: \"Admin\" invokeruid: \"adminUID=\" clid: 8"},
      {"notifytextmessage", Read<TTextMessageEvent>,
       "targetmode=1 msg=a\\sb\\p target=1 invokerid=5 invokername=Zoë\\s🎧 invokeruid=zoeUID+\\/=",
       "targetmode: 1 msg: \"a b|\" target: 1 invokerid: 5 invokername: \"Zoë 🎧\" invokeruid: \"zoeUID+/=\""},
      {"notifyserveredited", Read<TServerEditedEvent>,
       "reasonid=10 invokerid=1 invokername=Admin invokeruid=adminUID= virtualserver_name=Our\\sServer "
       "virtualserver_priority_speaker_dimm_modificator=-18.5000 virtualserver_hostbanner_gfx_interval=60 "
       "virtualserver_icon_id=4294967295",
       "reasonid: 10 invokerid: 1 invokername: \"Admin\" invokeruid: \"adminUID=\" virtualserver_name: \"Our Server\" "
       "virtualserver_name_phonetic: \"\" virtualserver_codec_encryption_mode: -1 "
       "virtualserver_default_server_group: -1 virtualserver_default_channel_group: -1 "
       "virtualserver_hostbanner_url: \"\" virtualserver_hostbanner_gfx_url: \"\" "
       "virtualserver_hostbanner_gfx_interval: 60 virtualserver_hostbanner_mode: -1 "
       "virtualserver_priority_speaker_dimm_modificator: bits:13849272541606051840 "  // -18.5
       "virtualserver_hostbutton_tooltip: \"\" virtualserver_hostbutton_url: \"\" "
       "virtualserver_hostbutton_gfx_url: \"\" virtualserver_icon_id: 4294967295 "
       "virtualserver_channel_temp_delete_delay_default: -1"},
      {"notifychanneledited", Read<TChannelEditedEvent>,
       "cid=4 reasonid=10 invokerid=1 invokername=Admin invokeruid=adminUID= channel_topic=new\\stopic "
       "channel_maxclients=5 channel_flag_password=1 channel_codec=256",
       "cid: 4 reasonid: 10 invokerid: 1 invokername: \"Admin\" invokeruid: \"adminUID=\" channel_name: \"\" "
       "channel_topic: \"new topic\" channel_codec: 256 channel_codec_quality: -1 channel_maxclients: 5 "
       "channel_maxfamilyclients: -1 channel_order: -1 channel_flag_permanent: false "
       "channel_flag_semi_permanent: false channel_flag_default: false channel_flag_password: true "
       "channel_codec_latency_factor: -1 channel_codec_is_unencrypted: false channel_delete_delay: -1 "
       "channel_flag_maxclients_unlimited: false channel_flag_maxfamilyclients_unlimited: false "
       "channel_flag_maxfamilyclients_inherited: false channel_needed_talk_power: -1 "
       "channel_name_phonetic: \"\" channel_icon_id: -1"},
      {"notifychanneldescriptionchanged", Read<TChannelDescriptionChangedEvent>, "cid=4", "cid: 4"},
      {"notifychannelcreated", Read<TChannelCreatedEvent>,
       "cid=4 cpid=2 channel_name=Quiz\\sroom channel_topic channel_codec=4 channel_codec_quality=6 "
       "channel_maxclients=-1 channel_maxfamilyclients=-1 channel_order=3 channel_flag_permanent=1 "
       "channel_flag_semi_permanent=0 channel_flag_default=0 channel_flag_password=0 channel_codec_latency_factor=1 "
       "channel_codec_is_unencrypted=1 channel_delete_delay=0 channel_flag_maxclients_unlimited=1 "
       "channel_flag_maxfamilyclients_unlimited=0 channel_flag_maxfamilyclients_inherited=1 "
       "channel_needed_talk_power=25 channel_name_phonetic=quiz channel_icon_id=3001 invokerid=5 "
       "invokername=Zoë\\s🎧 invokeruid=zoeUID+\\/=",
       "cid: 4 cpid: 2 channel_name: \"Quiz room\" channel_topic: \"\" channel_codec: 4 channel_codec_quality: 6 "
       "channel_maxclients: -1 channel_maxfamilyclients: -1 channel_order: 3 channel_flag_permanent: true "
       "channel_flag_semi_permanent: false channel_flag_default: false channel_flag_password: false "
       "channel_codec_latency_factor: 1 channel_codec_is_unencrypted: true channel_delete_delay: 0 "
       "channel_flag_maxclients_unlimited: true channel_flag_maxfamilyclients_unlimited: false "
       "channel_flag_maxfamilyclients_inherited: true channel_needed_talk_power: 25 channel_name_phonetic: \"quiz\" "
       "channel_icon_id: 3001 invokerid: 5 invokername: \"Zoë 🎧\" invokeruid: \"zoeUID+/=\""},
      {"notifychanneldeleted, by the server itself", Read<TChannelDeletedEvent>,
       "invokerid=0 invokername=Server invokeruid cid=4",
       "invokerid: 0 invokername: \"Server\" invokeruid: \"\" cid: 4"},
      {"notifychannelmoved", Read<TChannelMovedEvent>,
       "cid=4 cpid=0 order=1 reasonid=1 invokerid=1 invokername=Admin invokeruid=adminUID=",
       "cid: 4 cpid: 0 order: 1 reasonid: 1 invokerid: 1 invokername: \"Admin\" invokeruid: \"adminUID=\""},
      {"notifychannelpasswordchanged", Read<TChannelPasswordChangedEvent>, "cid=4", "cid: 4"},
      {"notifytokenused", Read<TTokenUsedEvent>,
       "clid=8 cldbid=3 cluid=zoeUID+\\/= token=eKnFZQ9EK7G7MhtuQB6+N2B1PNZZ6OZL3ycDp2OW tokencustomset "
       "token1=7 token2=0",
       "clid: 8 cldbid: 3 cluid: \"zoeUID+/=\" token: \"eKnFZQ9EK7G7MhtuQB6+N2B1PNZZ6OZL3ycDp2OW\" "
       "tokencustomset: \"\" token1: 7 token2: 0"},
  };
  for (const EventCase& c : cases) {
    // Names the row in a failure message; the loop goes on after a failed EXPECT, so several rows
    // can fail in one run.
    SCOPED_TRACE(c.event);
    // Expecting a list of exactly one also catches a reader that splits an entry in two, for
    // instance at the \p in a message, which turns into "|" only after the entries are separated.
    EXPECT_EQ(c.read(c.data), std::vector<std::string>{c.expected});
  }
}

// Entries are separated by "|". The second one gives only clid=7 and takes ctid, reasonid and the
// invoker from the first; the third gives reasonid=0 itself, which wins over the shared 1. Events
// come out in the order of their entries.
TEST(EventReading, OneEventPerEntryTheLaterOnesSharingTheFirstOnesKeys) {
  // The expected vectors stand in parentheses because the macro would otherwise take the commas
  // between their braces as separators of its own arguments.
  EXPECT_EQ(Read<TClientMovedEvent>("ctid=2 reasonid=1 invokerid=1 invokername=Admin invokeruid=a clid=5|clid=7|"
                                    "clid=9 reasonid=0"),
            (std::vector<std::string>{
                "ctid: 2 reasonid: 1 invokerid: 1 invokername: \"Admin\" invokeruid: \"a\" clid: 5",
                "ctid: 2 reasonid: 1 invokerid: 1 invokername: \"Admin\" invokeruid: \"a\" clid: 7",
                "ctid: 2 reasonid: 0 invokerid: 1 invokername: \"Admin\" invokeruid: \"a\" clid: 9",
            }));
  // A key a later entry gives without a value is its own, empty.
  EXPECT_EQ(Read<TClientLeftViewEvent>("cfid=1 ctid=0 reasonid=8 reasonmsg=bye clid=5|clid=6 reasonmsg"),
            (std::vector<std::string>{
                "cfid: 1 ctid: 0 reasonid: 8 reasonmsg: \"bye\" clid: 5 invokerid: -1 invokername: \"\" "
                "invokeruid: \"\" bantime: -1",
                "cfid: 1 ctid: 0 reasonid: 8 reasonmsg: \"\" clid: 6 invokerid: -1 invokername: \"\" "
                "invokeruid: \"\" bantime: -1",
            }));
}

// One row of the table below; it asks only whether a line is accepted, not what the events hold.
struct WholenessCase {
  const char* what;
  std::function<std::vector<std::string>(std::string_view)> read;
  std::string data;
  // True when anything but the "not whole" marker comes back. The row with the unknown escape \q
  // thus shows that the line is accepted, and leaves open what text it gives.
  bool whole;
};

// A line is read completely or refused completely: in "clid=5|clid=x" the good first entry gives
// no event either. A required key may stand without a value if it is text, as msg does, but a
// number needs digits. An optional key may be missing, yet once present it must be valid, so
// invokerid=me refuses the line where leaving it out would not.
TEST(EventReading, ALineThatIsNotWholeGivesNoEventAtAll) {
  // The rows below cut this text at fixed offsets, so a change to its start must move them too.
  // "targetmode=1" is 12 bytes long, so substr(12) begins with " msg=hi"; substr(19) begins with "
  // target=1"; substr(0, 29) ends just before "invokerid", with the blank included.
  const std::string text = "targetmode=1 msg=hi target=1 invokerid=5 invokername=Zoe invokeruid=z";
  // Neighbouring rows mark the borders. One backslash at the end is half an escape and refused,
  // two are a complete one and accepted. The number of twenty nines exceeds 18446744073709551615,
  // the largest value of 64 bits. A line end inside the data refuses it, with or without a
  // backslash before it. A required key that no entry gives, here reasonid, refuses the line,
  // though the first entry alone could have supplied it for the others.
  const std::vector<WholenessCase> cases = {
      {"the line as sent", Read<TTextMessageEvent>, text, true},
      {"cut after the message: its invoker is missing", Read<TTextMessageEvent>, "targetmode=1 msg=hi", false},
      {"a key it always carries given without a value", Read<TTextMessageEvent>,
       "targetmode=1 msg target=1 invokerid=5 invokername=Zoe invokeruid=z", true},
      {"a number that is none", Read<TTextMessageEvent>, "targetmode=x" + text.substr(12), false},
      {"a number without digits", Read<TTextMessageEvent>, "targetmode=" + text.substr(12), false},
      {"a number beyond 64 bits", Read<TTextMessageEvent>,
       text.substr(0, 29) + "invokerid=99999999999999999999 invokername=Zoe invokeruid=z", false},
      {"a hexadecimal number", Read<TTextMessageEvent>, "targetmode=0x1" + text.substr(12), false},
      {"a negative number", Read<TClientMovedEvent>, "ctid=2 reasonid=-1 clid=5", true},
      {"an optional number that is none", Read<TClientMovedEvent>, "ctid=2 reasonid=1 invokerid=me clid=5", false},
      {"an escape cut at the end", Read<TTextMessageEvent>, text + "\\", false},
      {"an escape cut before the next field", Read<TTextMessageEvent>,
       "targetmode=1 msg=hi\\ target=1 invokerid=5 invokername=Zoe invokeruid=z", false},
      {"an escape cut before the next entry", Read<TClientMovedEvent>, "ctid=2 reasonid=1 clid=5 x=a\\|clid=6",
       false},
      {"an escaped backslash at the end", Read<TTextMessageEvent>, text + "\\\\", true},
      {"an escape the reader does not know", Read<TTextMessageEvent>, "targetmode=1 msg=a\\qb" + text.substr(19),
       true},
      {"two lines run together", Read<TTextMessageEvent>, text + "\n\rnotifytextmessage " + text, false},
      {"a line end behind a backslash", Read<TTextMessageEvent>, text + "\\\r" + text, false},
      {"a group id that is none", Read<TClientEnterViewEvent>,
       "cfid=0 ctid=1 reasonid=0 clid=8 client_unique_identifier=u client_nickname=n client_database_id=3 "
       "client_type=0 client_servergroups=6,x",
       false},
      {"no group at all", Read<TClientEnterViewEvent>,
       "cfid=0 ctid=1 reasonid=0 clid=8 client_unique_identifier=u client_nickname=n client_database_id=3 "
       "client_type=0 client_servergroups",
       true},
      {"a fraction that is none", Read<TServerEditedEvent>,
       "reasonid=10 invokerid=1 virtualserver_priority_speaker_dimm_modificator=-18.5x", false},
      {"one entry that is not whole spoils the line", Read<TClientMovedEvent>, "ctid=2 reasonid=1 clid=5|clid=x",
       false},
      {"a key it always carries in no entry", Read<TClientMovedEvent>, "ctid=2 clid=5|clid=6",
       false},
      {"no data", Read<TChannelDeletedEvent>, "", false},
  };
  for (const WholenessCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The comparison yields a bare bool, so a failure would say only true or false; the events are
    // printed behind it to show what was read. That second read runs only when the check fails. An
    // empty list of events would count as whole here.
    EXPECT_EQ(c.read(c.data) != std::vector<std::string>{"not whole"}, c.whole) << testing::PrintToString(c.read(c.data));
  }
}

}  // namespace
}  // namespace korvane
