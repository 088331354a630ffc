// Virtual server information and settings: the exact line each method sends
// and how each fills its record, on the plain and the threaded client; the
// listings of the records against the keys and types of the protocol; the
// snapshot commands' timeout and the texts refused before sending; and the
// commands against the simulated server of the demo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "SimulatedServerProcess.h"
#include "commands/CommandCases.h"
#include "commands/FieldListing.h"
#include "query/commands/ServerInfoFields.h"

namespace korvane {
namespace {

using namespace test_util;

// A "serverinfo" answer as a 3.x server sends it: every key the client reads
// (the four anti-flood thresholds of older servers included) and a few it
// does not.
const std::string kServerInfoAnswer =
    "virtualserver_unique_identifier=gNITtWtKs9+Uh3L4LKv8\\/YHsn5c= virtualserver_name=Gilde\\s\\p\\sHaupt\\sServer "
    "virtualserver_welcomemessage=Willkommen\\sauf\\s[B]unserem[\\/B]\\sServer! virtualserver_platform=Linux "
    "virtualserver_version=3.13.7\\s[Build:\\s1655727713] virtualserver_maxclients=64 virtualserver_password=ZOiS "
    "virtualserver_clientsonline=7 virtualserver_channelsonline=12 virtualserver_created=1640995200 "
    "virtualserver_uptime=86401 virtualserver_codec_encryption_mode=2 virtualserver_hostmessage=Bitte\\sfreundlich "
    "virtualserver_hostmessage_mode=1 virtualserver_filebase=files\\/virtualserver_1 "
    "virtualserver_default_server_group=8 virtualserver_default_channel_group=9 virtualserver_flag_password=2 "
    "virtualserver_default_channel_admin_group=5 virtualserver_max_download_total_bandwidth=18446744073709551615 "
    "virtualserver_max_upload_total_bandwidth=1048576 virtualserver_hostbanner_url=https:\\/\\/example.org "
    "virtualserver_hostbanner_gfx_url=https:\\/\\/example.org\\/banner.png virtualserver_hostbanner_gfx_interval=60 "
    "virtualserver_complain_autoban_count=5 virtualserver_complain_autoban_time=1200 "
    "virtualserver_complain_remove_time=3600 virtualserver_min_clients_in_channel_before_forced_silence=100 "
    "virtualserver_priority_speaker_dimm_modificator=-18.0000 virtualserver_id=1 "
    "virtualserver_antiflood_points_tick_reduce=5 virtualserver_antiflood_points_needed_warning=150 "
    "virtualserver_antiflood_points_needed_kick=250 virtualserver_antiflood_points_needed_ban=350 "
    "virtualserver_antiflood_ban_time=300 virtualserver_antiflood_points_needed_command_stop=20 "
    "virtualserver_antiflood_points_needed_ip_ban=30 virtualserver_antiflood_points_needed_command_block=150 "
    "virtualserver_antiflood_points_needed_ip_block=250 virtualserver_client_connections=1234 "
    "virtualserver_query_client_connections=567 virtualserver_hostbutton_tooltip=Unsere\\sSeite "
    "virtualserver_hostbutton_url=https:\\/\\/example.org\\/gilde virtualserver_hostbutton_gfx_url "
    "virtualserver_queryclientsonline=2 virtualserver_download_quota=18446744073709551615 "
    "virtualserver_upload_quota=5000 virtualserver_month_bytes_downloaded=1073741824 "
    "virtualserver_month_bytes_uploaded=536870912 virtualserver_total_bytes_downloaded=8589934592 "
    "virtualserver_total_bytes_uploaded=4294967296 virtualserver_port=9987 virtualserver_autostart=1 "
    "virtualserver_machine_id virtualserver_needed_identity_security_level=8 virtualserver_log_client=1 "
    "virtualserver_log_query=0 virtualserver_log_channel=1 virtualserver_log_permissions=1 "
    "virtualserver_log_server=1 virtualserver_log_filetransfer=0 virtualserver_min_client_version=1445512488 "
    "virtualserver_name_phonetic=Gilde virtualserver_icon_id=3288334456 virtualserver_reserved_slots=2 "
    "virtualserver_total_packetloss_speech=0.0125 virtualserver_total_packetloss_keepalive=0.5000 "
    "virtualserver_total_packetloss_control=0.0001 virtualserver_total_packetloss_total=0.0250 "
    "virtualserver_total_ping=23.7500 virtualserver_ip=0.0.0.0,\\s:: virtualserver_weblist_enabled=1 "
    "virtualserver_ask_for_privilegekey=0 virtualserver_hostbanner_mode=2 "
    "virtualserver_channel_temp_delete_delay_default=15 virtualserver_min_android_version=1407159763 "
    "virtualserver_nickname virtualserver_status=online "
    "connection_filetransfer_bandwidth_sent=11 connection_filetransfer_bandwidth_received=12 "
    "connection_filetransfer_bytes_sent_total=13 connection_filetransfer_bytes_received_total=14 "
    "connection_packets_sent_speech=21 connection_bytes_sent_speech=22 connection_packets_received_speech=23 "
    "connection_bytes_received_speech=24 connection_packets_sent_keepalive=31 connection_bytes_sent_keepalive=32 "
    "connection_packets_received_keepalive=33 connection_bytes_received_keepalive=34 "
    "connection_packets_sent_control=41 connection_bytes_sent_control=42 connection_packets_received_control=43 "
    "connection_bytes_received_control=44 connection_packets_sent_total=51 connection_bytes_sent_total=52 "
    "connection_packets_received_total=53 connection_bytes_received_total=54 "
    "connection_bandwidth_sent_last_second_total=61 connection_bandwidth_sent_last_minute_total=62 "
    "connection_bandwidth_received_last_second_total=63 connection_bandwidth_received_last_minute_total=64";

// What every form of the record reads from kServerInfoAnswer.
void ExpectCommonServerInfo(const TServerInfoCommon& r) {
  // The answer holds the slash as \/ and must be unescaped, while the plus and equals signs pass
  // through. The equals sign at the end also shows that a pair is split at its first one only.
  EXPECT_EQ(r.virtualserver_unique_identifier, "gNITtWtKs9+Uh3L4LKv8/YHsn5c=");
  // \p stands for a pipe inside a value. Unescaped it would separate two elements, so it may be
  // turned back only after the answer has been split.
  EXPECT_EQ(r.virtualserver_name, "Gilde | Haupt Server");
  EXPECT_EQ(r.virtualserver_welcomemessage, "Willkommen auf [B]unserem[/B] Server!");
  EXPECT_EQ(r.virtualserver_version, "3.13.7 [Build: 1655727713]");
  EXPECT_EQ(r.virtualserver_maxclients, 64);
  EXPECT_EQ(r.virtualserver_password, "ZOiS");
  EXPECT_EQ(r.virtualserver_codec_encryption_mode, 2);
  EXPECT_EQ(r.virtualserver_filebase, "files/virtualserver_1");
  EXPECT_EQ(r.virtualserver_flag_password, 2);  // a number, not a yes/no
  // 18446744073709551615 is the largest unsigned 64-bit number and does not fit into int64, which
  // is why the bandwidth limits and the quotas are read as uint64.
  EXPECT_EQ(r.virtualserver_max_download_total_bandwidth, UINT64_MAX);
  EXPECT_EQ(r.virtualserver_max_upload_total_bandwidth, 1048576u);
  EXPECT_EQ(r.virtualserver_hostbanner_gfx_url, "https://example.org/banner.png");
  // A negative number with four decimals, read as a double.
  EXPECT_EQ(r.virtualserver_priority_speaker_dimm_modificator, -18.0);
  EXPECT_EQ(r.virtualserver_id, 1);
  EXPECT_EQ(r.virtualserver_antiflood_points_tick_reduce, 5);
  EXPECT_EQ(r.virtualserver_client_connections, 1234);
  EXPECT_EQ(r.virtualserver_hostbutton_gfx_url, "");  // sent without a value
  EXPECT_EQ(r.virtualserver_download_quota, UINT64_MAX);
  EXPECT_EQ(r.virtualserver_upload_quota, 5000u);
  // 8589934592 is 2 to the power of 33, so a 32-bit step anywhere on the way would lose it.
  EXPECT_EQ(r.virtualserver_total_bytes_downloaded, 8589934592);
  EXPECT_EQ(r.virtualserver_port, 9987);
  // Autostart is read as a yes/no, whereas the log settings such as virtualserver_log_filetransfer
  // below stay numbers although the answer holds only 0 or 1 for them.
  EXPECT_TRUE(r.virtualserver_autostart);
  EXPECT_EQ(r.virtualserver_needed_identity_security_level, 8);
  EXPECT_EQ(r.virtualserver_log_filetransfer, 0);
  // Above 2147483647, so it would turn negative in a signed 32-bit number.
  EXPECT_EQ(r.virtualserver_icon_id, 3288334456);
  // 0.0125 has no exact binary form. The exact comparison holds because the text and the literal
  // must round to the same double.
  EXPECT_EQ(r.virtualserver_total_packetloss_speech, 0.0125);
  EXPECT_EQ(r.virtualserver_total_packetloss_keepalive, 0.5);
  EXPECT_EQ(r.virtualserver_total_ping, 23.75);
  // Comma and colons travel as they are; only the blank between the two addresses is escaped.
  EXPECT_EQ(r.virtualserver_ip, "0.0.0.0, ::");
  EXPECT_TRUE(r.virtualserver_weblist_enabled);
  EXPECT_FALSE(r.virtualserver_ask_for_privilegekey);
  EXPECT_EQ(r.virtualserver_hostbanner_mode, 2);
  // The answer lists virtualserver_nickname just before, a key no record reads. Unknown keys must
  // be passed over without disturbing the ones that follow.
  EXPECT_EQ(r.virtualserver_status, "online");
  // The connection values in the answer all differ, and their tens digit marks the group: 11 to 14
  // file transfer, 21 to 24 speech, 31 to 34 keepalive, 41 to 44 control, 51 to 54 totals, 61 to
  // 64 bandwidth. A field bound to the wrong key therefore shows up as a wrong number.
  EXPECT_EQ(r.connection_filetransfer_bandwidth_sent, 11);
  EXPECT_EQ(r.connection_filetransfer_bytes_received_total, 14);
  EXPECT_EQ(r.connection_bytes_received_speech, 24);
  EXPECT_EQ(r.connection_packets_sent_keepalive, 31);
  EXPECT_EQ(r.connection_bytes_received_control, 44);
  EXPECT_EQ(r.connection_packets_sent_total, 51);
  EXPECT_EQ(r.connection_bandwidth_received_last_minute_total, 64);
}

// The anti-flood thresholds as kServerInfoAnswer has them.
void ExpectKickBan(const TAntifloodKickBanThresholds& r) {
  // Warning and kick share their values, 150 and 250, with the two command block thresholds. That
  // each field is bound to its own key is settled by the listing test further down.
  EXPECT_EQ(r.virtualserver_antiflood_points_needed_warning, 150);
  EXPECT_EQ(r.virtualserver_antiflood_points_needed_kick, 250);
  EXPECT_EQ(r.virtualserver_antiflood_points_needed_ban, 350);
  EXPECT_EQ(r.virtualserver_antiflood_ban_time, 300);
}
void ExpectCommandStop(const TAntifloodCommandStopThresholds& r) {
  // The record type is a base that several answer records share, so the same check serves the full
  // record and the command stop form.
  EXPECT_EQ(r.virtualserver_antiflood_points_needed_command_stop, 20);
  EXPECT_EQ(r.virtualserver_antiflood_points_needed_ip_ban, 30);
}
void ExpectCommandBlock(const TAntifloodCommandBlockThresholds& r) {
  // Also used for the full record, which holds all three sets of thresholds at once.
  EXPECT_EQ(r.virtualserver_antiflood_points_needed_command_block, 150);
  EXPECT_EQ(r.virtualserver_antiflood_points_needed_ip_block, 250);
}

std::vector<CommandCase> ServerInfoCases() {
  // One reply for the first four cases. They all send the plain line "serverinfo"; which record is
  // passed decides only which of the answer's keys are read.
  const Reply serverInfo = Reply().Line(kServerInfoAnswer).Ok();
  return {
      {"serverinfo, every field",
       [](TKorvaneTS3& c) {
         // The full record has every set of thresholds, so it is the only form on which all the
         // helpers are called.
         TServerInfoResponse r;
         c.ServerInfo(r);
         ExpectCommonServerInfo(r);
         ExpectKickBan(r);
         ExpectCommandStop(r);
         ExpectCommandBlock(r);
         EXPECT_EQ(r.virtualserver_channel_temp_delete_delay_default, 15);
       },
       "serverinfo", serverInfo},
      {"serverinfo, kick and ban thresholds",
       [](TKorvaneTS3& c) {
         // The command stop and command block keys are in the answer too but have no field here,
         // and must be ignored without an error.
         TServerInfoKickBanResponse r;
         c.ServerInfo(r);
         ExpectCommonServerInfo(r);
         ExpectKickBan(r);
       },
       "serverinfo", serverInfo},
      {"serverinfo, command stop thresholds",
       [](TKorvaneTS3& c) {
         // This form has neither the warning to ban time thresholds nor the command block ones,
         // and no default delay for deleting temporary channels.
         TServerInfoCommandStopResponse r;
         c.ServerInfo(r);
         ExpectCommonServerInfo(r);
         ExpectCommandStop(r);
       },
       "serverinfo", serverInfo},
      {"serverinfo, command block thresholds",
       [](TKorvaneTS3& c) {
         TServerInfoCommandBlockResponse r;
         c.ServerInfo(r);
         ExpectCommonServerInfo(r);
         ExpectCommandBlock(r);
         // Of the three reduced forms only this one has the delay, so the check is missing from
         // the two before.
         EXPECT_EQ(r.virtualserver_channel_temp_delete_delay_default, 15);
       },
       "serverinfo", serverInfo},
      {"serverinfo, keys the server does not send read as absent",
       [](TKorvaneTS3& c) {
         TServerInfoResponse r;
         // Must end up empty: the answer has no name, and a field whose key is missing is reset
         // instead of keeping the value of an earlier call.
         r.virtualserver_name = "before";
         c.ServerInfo(r);
         EXPECT_EQ(r.virtualserver_antiflood_points_needed_warning, 10);
         // What a missing key reads as depends on the type: -1 for a signed number, -1.0 for a
         // double, 0 for an unsigned number, an empty text, and false for a flag. A caller can
         // thus tell a missing signed number from a zero, but not a missing quota.
         EXPECT_EQ(r.virtualserver_antiflood_points_needed_command_block, -1);
         EXPECT_EQ(r.virtualserver_name, "");
         EXPECT_EQ(r.virtualserver_download_quota, 0u);
         EXPECT_EQ(r.virtualserver_total_ping, -1.0);
         EXPECT_FALSE(r.virtualserver_autostart);  // 2 is not 1
         EXPECT_FALSE(r.virtualserver_weblist_enabled);
       },
       "serverinfo",
       Reply().Line("virtualserver_antiflood_points_needed_warning=10 virtualserver_autostart=2").Ok()},
      {"serverrequestconnectioninfo",
       [](TKorvaneTS3& c) {
         // The answer numbers its first twelve keys from 1 to 12 in order, so the checks of 1, 4,
         // 8 and 12 catch fields that have moved by a position.
         TServerRequestConnectionInfoResponse r;
         c.ServerRequestConnectionInfo(r);
         EXPECT_EQ(r.connection_filetransfer_bandwidth_sent, 1);
         EXPECT_EQ(r.connection_filetransfer_bytes_received_total, 4);
         EXPECT_EQ(r.connection_bytes_received_total, 8);
         EXPECT_EQ(r.connection_bandwidth_received_last_minute_total, 12);
         EXPECT_EQ(r.connection_connected_time, 86401);
         EXPECT_EQ(r.connection_packetloss_total, 0.0125);
         EXPECT_EQ(r.connection_ping, 12.5);
       },
       "serverrequestconnectioninfo",
       Reply().Line("connection_filetransfer_bandwidth_sent=1 connection_filetransfer_bandwidth_received=2 "
                    "connection_filetransfer_bytes_sent_total=3 connection_filetransfer_bytes_received_total=4 "
                    "connection_packets_sent_total=5 connection_bytes_sent_total=6 "
                    "connection_packets_received_total=7 connection_bytes_received_total=8 "
                    "connection_bandwidth_sent_last_second_total=9 connection_bandwidth_sent_last_minute_total=10 "
                    "connection_bandwidth_received_last_second_total=11 "
                    "connection_bandwidth_received_last_minute_total=12 connection_connected_time=86401 "
                    "connection_packetloss_total=0.0125 connection_ping=12.5000").Ok()},
      {"servertemppasswordadd sends an empty desc, leaves out an empty tcpw",
       [](TKorvaneTS3& c) { c.ServerTempPasswordAdd("x", "", 60, 0, ""); },
       "servertemppasswordadd pw=x desc= duration=60 tcid=0"},
      {"servertemppasswordadd with a channel password",
       [](TKorvaneTS3& c) { c.ServerTempPasswordAdd("geheim 1", "für Gäste", 3600, 5, "chan|pw"); },
       "servertemppasswordadd pw=geheim\\s1 desc=für\\sGäste duration=3600 tcid=5 tcpw=chan\\ppw"},
      {"servertemppassworddel", [](TKorvaneTS3& c) { c.ServerTempPasswordDel("geheim 1"); },
       "servertemppassworddel pw=geheim\\s1"},
      {"servertemppasswordlist",
       [](TKorvaneTS3& c) {
         // The three entries differ in what they leave out. Anna's has desc without a value, Ben's
         // has neither uid nor end; each list must still get three entries, so that one index
         // describes one password.
         TServerTempPasswordListResponse r;
         c.ServerTempPasswordList(r);
         EXPECT_EQ(r.nickname, (Texts{"serveradmin", "Anna", "Ben"}));
         EXPECT_EQ(r.uid, (Texts{"serveradmin", "abc=", ""}));
         // The empty text at index 1 comes from a key sent without a value, while the one in uid
         // above comes from a key that is missing. The record does not tell the two apart.
         EXPECT_EQ(r.desc, (Texts{"für Gäste", "", "x"}));
         EXPECT_EQ(r.pw_clear, (Texts{"geheim", "p|w", "q"}));
         EXPECT_EQ(r.start, (std::vector<int64_t>{1700000000, 1700000100, 1700000200}));
         // Ben's entry has no end, which reads as -1.
         EXPECT_EQ(r.end, (std::vector<int64_t>{1700003600, 1700000160, -1}));
         EXPECT_EQ(r.tcid, (std::vector<int64_t>{0, 5, 0}));
       },
       "servertemppasswordlist",
       Reply().Line("nickname=serveradmin uid=serveradmin desc=für\\sGäste pw_clear=geheim start=1700000000 "
                    "end=1700003600 tcid=0|nickname=Anna uid=abc= desc pw_clear=p\\pw start=1700000100 "
                    "end=1700000160 tcid=5|nickname=Ben desc=x pw_clear=q start=1700000200 tcid=0").Ok()},
      {"servertemppasswordlist, accepted empty answer replaces the lists",
       [](TKorvaneTS3& c) {
         TServerTempPasswordListResponse r;
         // Two lists of different length are filled beforehand; both must be emptied, and so must
         // pw_clear, which was empty from the start.
         r.nickname = {"old"};
         r.tcid = {1, 2};
         // Turns the server's error 1281 into an accepted answer without entries. It is reset
         // after the call because it would stay in force for the client.
         c.IgnoreEmptyResult = true;
         c.ServerTempPasswordList(r);
         c.IgnoreEmptyResult = false;
         EXPECT_TRUE(r.nickname.empty());
         EXPECT_TRUE(r.tcid.empty());
         EXPECT_TRUE(r.pw_clear.empty());
       },
       "servertemppasswordlist", Reply().Error(1281, "database\\sempty\\sresult\\sset")},
      {"serveredit, one pair", [](TKorvaneTS3& c) { c.ServerEdit("virtualserver_name", "Neuer Name"); },
       "serveredit virtualserver_name=Neuer\\sName"},
      {"serveredit, lists in order",
       [](TKorvaneTS3& c) {
         // Keys and values are paired by index and joined with blanks, not pipes, since they
         // describe one server: virtualserver_maxclients=32 comes first because it is first in the
         // list. Only the pipe in the second value is escaped, as \p.
         c.ServerEdit(Texts{"virtualserver_maxclients", "virtualserver_welcomemessage"}, Texts{"32", "Hallo|Welt"});
       },
       "serveredit virtualserver_maxclients=32 virtualserver_welcomemessage=Hallo\\pWelt"},
      {"serversnapshotcreate gives the data line with its escapes",
       [](TKorvaneTS3& c) {
         // The answer is handed over raw: \/ and \s stay escaped and the pipe is not taken as a
         // separator. ServerSnapshotDeploy sends its text unchanged, so a snapshot that had been
         // unescaped here could not be sent back as it came.
         std::string snapshot;
         c.ServerSnapshotCreate(false, snapshot);
         EXPECT_EQ(snapshot, "version=3 salt=YWJj data=KLUv\\/QBYzQ|extra=a\\sb");
       },
       "serversnapshotcreate", Reply().Line("version=3 salt=YWJj data=KLUv\\/QBYzQ|extra=a\\sb").Ok()},
      {"serversnapshotdeploy sends the text byte for byte",
       [](TKorvaneTS3& c) { c.ServerSnapshotDeploy("version=3 data=KLUv\\/QB\\s|x=Gäste\t", false); },
       "serversnapshotdeploy version=3 data=KLUv\\/QB\\s|x=Gäste\t"},
      {"serversnapshotdeploy keeps the blank for an empty text",
       [](TKorvaneTS3& c) { c.ServerSnapshotDeploy("", false); }, "serversnapshotdeploy "},
      {"sendtextmessage",
       [](TKorvaneTS3& c) { c.SendTextMessage(3, 1, "Hallo zusammen|alle"); },
       "sendtextmessage targetmode=3 target=1 msg=Hallo\\szusammen\\palle"},
      {"gm", [](TKorvaneTS3& c) { c.GM("Neustart in 5 Minuten"); }, "gm msg=Neustart\\sin\\s5\\sMinuten"},
      {"logview with a count only; an entry without level reads 255",
       [](TKorvaneTS3& c) {
         // The second entry has no level. In a uint8 the usual -1 for a missing number becomes
         // 255, which is how a caller recognises it.
         TLogViewResponse r;
         c.LogView(10, r);
         EXPECT_EQ(r.timestamp, (std::vector<int64_t>{1700000000, 1700000005}));
         EXPECT_EQ(r.level, (std::vector<uint8_t>{4, 255}));
         EXPECT_EQ(r.channel, (Texts{"VirtualServer", "Query"}));
         EXPECT_EQ(r.msg, (Texts{"listening on 0.0.0.0:9987", "x"}));
       },
       "logview limitcount=10",
       Reply().Line("timestamp=1700000000 level=4 channel=VirtualServer msg=listening\\son\\s0.0.0.0:9987"
                    "|timestamp=1700000005 channel=Query msg=x").Ok()},
      {"logview with a time filter",
       [](TKorvaneTS3& c) {
         // Time 0 is a valid filter and is sent; only a negative time switches the filter off.
         TLogViewResponse r;
         c.LogView(10, U'<', 0, r);
       },
       "logview limitcount=10 comparator=< timestamp=0"},
      {"logview with a negative time sends no filter",
       [](TKorvaneTS3& c) {
         // The comparator makes no sense without a time, so both pairs are left out, and the line
         // is the same as that of the call with a count only.
         TLogViewResponse r;
         c.LogView(10, U'<', -1, r);
       },
       "logview limitcount=10"},
      {"logview comparator is text, escaped",
       [](TKorvaneTS3& c) {
         // A pipe given as comparator has to be escaped, or it would split the command into two
         // elements. The count 65535 is the largest unsigned 16-bit number and must be sent in
         // full.
         TLogViewResponse r;
         c.LogView(65535, U'|', 5, r);
       },
       "logview limitcount=65535 comparator=\\p timestamp=5"},
      {"logview comparator beyond ASCII travels as UTF-8",
       [](TKorvaneTS3& c) {
         // The comparator is one code point, U+2264, and goes out as the three bytes E2 89 A4.
         TLogViewResponse r;
         c.LogView(1, U'\u2264', 5, r);
       },
       "logview limitcount=1 comparator=\u2264 timestamp=5"},
      {"logview of the raw lines",
       [](TKorvaneTS3& c) {
         TLogView301Response r;
         // Four old lines against two in the answer: the list must be replaced as a whole, not
         // overwritten from the front, which would leave "here" and "too" behind.
         r.l = {"old", "lines", "here", "too"};
         // The arguments after the count are the direction, the choice of the instance log and the
         // start position; the two flags are sent as 1 and 0.
         c.LogView(100, true, false, 0, r);
         // last_pos and file_size appear only in the first element, next to its log line. They are
         // read once for the whole answer, while l collects one entry from each element.
         EXPECT_EQ(r.last_pos, 403788);
         EXPECT_EQ(r.file_size, 411980);
         // The pipes between the columns of a log line arrive as \p and the padding as a row of
         // \s. Both must come back exactly, since the columns are told apart by them.
         EXPECT_EQ(r.l, (Texts{"2024-01-01 10:00:00.000000|INFO    |VirtualServer |1  |listening on 0.0.0.0:9987",
                               "2024-01-01 09:59:59.000000|INFO    |ServerLibPriv |   |Server Version: 3.13.7"}));
       },
       "logview lines=100 reverse=1 instance=0 begin_pos=0",
       Reply().Line("last_pos=403788 file_size=411980 l=2024-01-01\\s10:00:00.000000\\pINFO\\s\\s\\s\\s"
                    "\\pVirtualServer\\s\\p1\\s\\s\\plistening\\son\\s0.0.0.0:9987|l=2024-01-01\\s09:59:59.000000"
                    "\\pINFO\\s\\s\\s\\s\\pServerLibPriv\\s\\p\\s\\s\\s\\pServer\\sVersion:\\s3.13.7").Ok()},
      {"logview of the instance log from a position",
       [](TKorvaneTS3& c) {
         // Continues from 403788, the last_pos of the case before, which is how a caller reads on
         // through a log.
         TLogView301Response r;
         c.LogView(uint8_t{5}, false, true, int64_t{403788}, r);
         // An empty answer has no position; -1 keeps it apart from 0, which would mean the
         // beginning of the file.
         EXPECT_EQ(r.last_pos, -1);
         EXPECT_TRUE(r.l.empty());
       },
       "logview lines=5 reverse=0 instance=1 begin_pos=403788", Reply().Line("").Ok()},
      {"logadd", [](TKorvaneTS3& c) { c.LogAdd(4, "Wartung beginnt"); }, "logadd loglevel=4 logmsg=Wartung\\sbeginnt"},
  };
}

// A suite name for this file's use of the shared fixture; the tests below that need more than a
// table of cases also belong to it.
template <class Client>
using ServerInfoCommands = Commands<Client>;
TYPED_TEST_SUITE(ServerInfoCommands, ClientKinds);

TYPED_TEST(ServerInfoCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(ServerInfoCases()); }

TYPED_TEST(ServerInfoCommands, MalformedDoubleRaisesAndLeavesRecordAndClientAsTheyWere) {
  // The server and the client are set up by hand because one record has to live through two
  // answers, which a single row of a table cannot express.
  FakeQueryServer server;
  auto client = Connect<TypeParam>(server);
  TServerInfoResponse r;
  // Values that must still be there after the failed call.
  r.virtualserver_name = "kept";
  r.virtualserver_total_ping = 7;
  // The number 23.5ms has letters after its digits, so it must be refused as a whole and not read
  // as 23.5. The valid name stands before it on purpose: a client that wrote each field as it was
  // read would already have changed the record to "new".
  server.Script(Reply().Line("virtualserver_name=new virtualserver_total_ping=23.5ms virtualserver_id=1").Ok());
  // The conversion error comes from reading the answer and not from the server, which reported
  // success.
  EXPECT_THROW(client->ServerInfo(r), TConversionError);
  EXPECT_EQ(r.virtualserver_name, "kept");
  EXPECT_EQ(r.virtualserver_total_ping, 7);

  // A second command on the same connection shows that nothing of the first answer was left over;
  // otherwise this call would read the remains of it.
  server.Script(Reply().Line(kServerInfoAnswer).Ok());
  client->ServerInfo(r);
  EXPECT_EQ(r.virtualserver_total_ping, 23.75);
}

// Records every timeout the snapshot commands set.
template <class Client>
class TimeoutRecorder : public Client {
 public:
  using Client::Client;
  // The value is noted and then passed on, so the client really waits that long. The unanswered
  // case below depends on it.
  void SetTimeout(int32_t milliseconds) override {
    Timeouts.push_back(milliseconds);
    Client::SetTimeout(milliseconds);
  }
  // In the order in which they were set; a call that changes the timeout and restores it leaves
  // two entries.
  std::vector<int32_t> Timeouts;
};

// The snapshot commands wait LongTimeout when asked, and leave the timeout at
// 5000 ms however they end: answered, refused, unanswered, or refused before
// sending.
TYPED_TEST(ServerInfoCommands, SnapshotsRestoreTheDefaultTimeoutOnEveryWayOut) {
  // One client goes through all the ways in turn, so a timeout that was not restored would also
  // affect the calls after it.
  FakeQueryServer server;
  // The recorder takes over the constructors of its base class, so it can be connected like the
  // client it wraps.
  auto client = Connect<TimeoutRecorder<TypeParam>>(server);
  // Short enough that the unanswered case ends quickly, and different from 5000, so the long and
  // the default timeout can be told apart in the record.
  client->LongTimeout = 200;
  // One way for a snapshot command to end, with the timeouts it must set from start to finish.
  struct Way {
    const char* name;
    // Left empty when the call is refused before anything is sent and the server has nothing to
    // answer.
    Reply answer;
    std::function<void(TKorvaneTS3&)> call;
    // A call that asks for the long timeout gives 200 and then 5000. One that does not still gives
    // 5000, because the default is set at the end in either case.
    std::vector<int32_t> timeouts;
  };
  // Shared by two of the ways: the first overwrites it with data=x, and the refused one must leave
  // that text alone. The lambdas capture it by reference, so it has to outlive them.
  std::string snapshot = "kept";
  // In the way refused before sending, the expected 200 shows that the long timeout is already set
  // when the line end in the text is found, so the restoring must cover that exit as well.
  const std::vector<Way> ways = {
      {"answered, long", Reply().Line("data=x").Ok(), [&](TKorvaneTS3& c) { c.ServerSnapshotCreate(true, snapshot); },
       {200, 5000}},
      {"answered, short", Reply().Ok(), [](TKorvaneTS3& c) { c.ServerSnapshotDeploy("data=x", false); }, {5000}},
      {"refused by the server",
       Reply().Error(2568, "insufficient\\sclient\\spermissions"),
       [&](TKorvaneTS3& c) { EXPECT_THROW(c.ServerSnapshotCreate(true, snapshot), TTS3Error); },
       {200, 5000}},
      {"refused before sending", Reply(),
       [](TKorvaneTS3& c) { EXPECT_THROW(c.ServerSnapshotDeploy("data=x\n", true), TUsageError); }, {200, 5000}},
      // Last: the plain client closes its connection after a timeout.
      {"unanswered", Reply().Silence(),
       [](TKorvaneTS3& c) { EXPECT_THROW(c.ServerSnapshotDeploy("data=x", true), TTimeoutError); }, {200, 5000}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Nothing is scripted for the way that sends nothing, as no line would arrive to use up the
    // answer.
    if (!way.answer.Empty()) server.Script(way.answer);
    // Drops what earlier ways have recorded, so that the comparison covers this call alone.
    client->Timeouts.clear();
    way.call(*client);
    EXPECT_EQ(client->Timeouts, way.timeouts);
  }
  EXPECT_EQ(snapshot, "data=x");  // the refusal left the first snapshot
}

// Texts that would end the line, and characters that cannot travel, are
// refused before anything is sent; the client stays usable.
TYPED_TEST(ServerInfoCommands, RefusedTextsAndCharactersSendNothing) {
  // One server receives whatever the refused calls might send, and is asked at the end what
  // arrived.
  FakeQueryServer server;
  auto client = Connect<TypeParam>(server);
  TLogViewResponse log;
  // A command ends at the line end, so "data=x\nserverdelete sid=1" would reach the server as two
  // commands, and the snapshot text is not escaped on its way. The comparators mark the edges of
  // what can be encoded: code 0, 0xD800 as the first of the surrogates, and 0x110000 as the first
  // number after the last code point, 0x10FFFF.
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"snapshot with LF", [&] { client->ServerSnapshotDeploy("data=x\nserverdelete sid=1", false); }},
      {"snapshot with CR", [&] { client->ServerSnapshotDeploy("data=x\rserverdelete sid=1", true); }},
      {"snapshot ending in a line end", [&] { client->ServerSnapshotDeploy("data=x\n\r", false); }},
      {"comparator of code 0", [&] { client->LogView(10, U'\0', 0, log); }},
      {"comparator a lone surrogate", [&] { client->LogView(10, static_cast<char32_t>(0xD800), 0, log); }},
      {"comparator beyond Unicode", [&] { client->LogView(10, static_cast<char32_t>(0x110000), 0, log); }},
  };
  for (const auto& [name, call] : refused) {
    SCOPED_TRACE(name);
    // All of them raise the error for wrong use, not one that stands for an answer of the server.
    EXPECT_THROW(call(), TUsageError);
  }
  client->LogView(10, log);  // code 0 and no time: no comparator to send
  // The line has to arrive before the list is read, otherwise the comparison could run too early.
  // The list must then hold this one line, which proves that none of the six refused calls sent
  // anything.
  ASSERT_TRUE(server.WaitForLines(1));
  EXPECT_EQ(server.ReceivedLines(), (Texts{"logview limitcount=10"}));
}

// ---- the listings against the protocol's keys and types ---------------------------

// Every key the client reads from "serverinfo", in the protocol's order
// (row n of the protocol table is kServerInfoRows[n - 1]).
const Listing kServerInfoRows = {
    {"virtualserver_unique_identifier", "text"},
    {"virtualserver_name", "text"},
    {"virtualserver_welcomemessage", "text"},
    {"virtualserver_platform", "text"},
    {"virtualserver_version", "text"},
    {"virtualserver_maxclients", "int64"},
    {"virtualserver_password", "text"},
    {"virtualserver_clientsonline", "int64"},
    {"virtualserver_channelsonline", "int64"},
    {"virtualserver_created", "int64"},
    {"virtualserver_uptime", "int64"},
    {"virtualserver_codec_encryption_mode", "int64"},
    {"virtualserver_hostmessage", "text"},
    {"virtualserver_hostmessage_mode", "int64"},
    {"virtualserver_filebase", "text"},
    {"virtualserver_default_server_group", "int64"},
    {"virtualserver_default_channel_group", "int64"},
    {"virtualserver_flag_password", "int64"},
    {"virtualserver_default_channel_admin_group", "int64"},
    {"virtualserver_max_download_total_bandwidth", "uint64"},
    {"virtualserver_max_upload_total_bandwidth", "uint64"},
    {"virtualserver_hostbanner_url", "text"},
    {"virtualserver_hostbanner_gfx_url", "text"},
    {"virtualserver_hostbanner_gfx_interval", "int64"},
    {"virtualserver_complain_autoban_count", "int64"},
    {"virtualserver_complain_autoban_time", "int64"},
    {"virtualserver_complain_remove_time", "int64"},
    {"virtualserver_min_clients_in_channel_before_forced_silence", "int64"},
    {"virtualserver_priority_speaker_dimm_modificator", "double"},
    {"virtualserver_id", "int64"},
    {"virtualserver_antiflood_points_tick_reduce", "int64"},
    {"virtualserver_antiflood_points_needed_warning", "int64"},
    {"virtualserver_antiflood_points_needed_kick", "int64"},
    {"virtualserver_antiflood_points_needed_ban", "int64"},
    {"virtualserver_antiflood_ban_time", "int64"},
    {"virtualserver_antiflood_points_needed_command_stop", "int64"},
    {"virtualserver_antiflood_points_needed_ip_ban", "int64"},
    {"virtualserver_antiflood_points_needed_command_block", "int64"},
    {"virtualserver_antiflood_points_needed_ip_block", "int64"},
    {"virtualserver_client_connections", "int64"},
    {"virtualserver_query_client_connections", "int64"},
    {"virtualserver_hostbutton_tooltip", "text"},
    {"virtualserver_hostbutton_url", "text"},
    {"virtualserver_hostbutton_gfx_url", "text"},
    {"virtualserver_queryclientsonline", "int64"},
    {"virtualserver_download_quota", "uint64"},
    {"virtualserver_upload_quota", "uint64"},
    {"virtualserver_month_bytes_downloaded", "int64"},
    {"virtualserver_month_bytes_uploaded", "int64"},
    {"virtualserver_total_bytes_downloaded", "int64"},
    {"virtualserver_total_bytes_uploaded", "int64"},
    {"virtualserver_port", "int64"},
    {"virtualserver_autostart", "bool"},
    {"virtualserver_machine_id", "text"},
    {"virtualserver_needed_identity_security_level", "int64"},
    {"virtualserver_log_client", "int64"},
    {"virtualserver_log_query", "int64"},
    {"virtualserver_log_channel", "int64"},
    {"virtualserver_log_permissions", "int64"},
    {"virtualserver_log_server", "int64"},
    {"virtualserver_log_filetransfer", "int64"},
    {"virtualserver_min_client_version", "int64"},
    {"virtualserver_name_phonetic", "text"},
    {"virtualserver_icon_id", "int64"},
    {"virtualserver_reserved_slots", "int64"},
    {"virtualserver_total_packetloss_speech", "double"},
    {"virtualserver_total_packetloss_keepalive", "double"},
    {"virtualserver_total_packetloss_control", "double"},
    {"virtualserver_total_packetloss_total", "double"},
    {"virtualserver_total_ping", "double"},
    {"virtualserver_ip", "text"},
    {"virtualserver_weblist_enabled", "bool"},
    {"virtualserver_ask_for_privilegekey", "bool"},
    {"virtualserver_hostbanner_mode", "int64"},
    {"virtualserver_channel_temp_delete_delay_default", "int64"},
    {"virtualserver_status", "text"},
    {"connection_filetransfer_bandwidth_sent", "int64"},
    {"connection_filetransfer_bandwidth_received", "int64"},
    {"connection_filetransfer_bytes_sent_total", "int64"},
    {"connection_filetransfer_bytes_received_total", "int64"},
    {"connection_packets_sent_speech", "int64"},
    {"connection_bytes_sent_speech", "int64"},
    {"connection_packets_received_speech", "int64"},
    {"connection_bytes_received_speech", "int64"},
    {"connection_packets_sent_keepalive", "int64"},
    {"connection_bytes_sent_keepalive", "int64"},
    {"connection_packets_received_keepalive", "int64"},
    {"connection_bytes_received_keepalive", "int64"},
    {"connection_packets_sent_control", "int64"},
    {"connection_bytes_sent_control", "int64"},
    {"connection_packets_received_control", "int64"},
    {"connection_bytes_received_control", "int64"},
    {"connection_packets_sent_total", "int64"},
    {"connection_bytes_sent_total", "int64"},
    {"connection_packets_received_total", "int64"},
    {"connection_bytes_received_total", "int64"},
    {"connection_bandwidth_sent_last_second_total", "int64"},
    {"connection_bandwidth_sent_last_minute_total", "int64"},
    {"connection_bandwidth_received_last_second_total", "int64"},
    {"connection_bandwidth_received_last_minute_total", "int64"},
};

// The rows of kServerInfoRows without the given row numbers.
Listing ServerInfoRowsWithout(std::set<size_t> rows) {
  // Collects the rows to keep and sorts them at the end, so the result can be compared directly
  // with ListingOf.
  Listing kept;
  // Rows are counted from 1 as in the protocol table, so row 36 is kServerInfoRows[35],
  // virtualserver_antiflood_points_needed_command_stop. With an empty set all rows are kept.
  for (size_t row = 1; row <= kServerInfoRows.size(); ++row) {
    if (!rows.contains(row)) kept.push_back(kServerInfoRows[row - 1]);
  }
  return Sorted(kept);
}

TEST(ServerInfoListings, EachRecordReadsTheProtocolsKeysWithTheirTypes) {
  // The row numbers below are positions in the table. If a row were added or lost, they would
  // point at other keys, so the test stops here instead of reporting misleading differences.
  ASSERT_EQ(kServerInfoRows.size(), 100u);
  EXPECT_EQ(ListingOf<TServerInfoResponse>(), ServerInfoRowsWithout({}));
  // Without the command stop pair (36, 37), the command block pair (38, 39) and the default delete
  // delay (75), which leaves 95 keys.
  EXPECT_EQ(ListingOf<TServerInfoKickBanResponse>(), ServerInfoRowsWithout({36, 37, 38, 39, 75}));
  // Without the four kick and ban thresholds (32 to 35), the command block pair and the delay,
  // which leaves 93 keys.
  EXPECT_EQ(ListingOf<TServerInfoCommandStopResponse>(), ServerInfoRowsWithout({32, 33, 34, 35, 38, 39, 75}));
  // Without rows 32 to 37, which leaves 94 keys; row 75, the delay, stays in, unlike in the two
  // forms before.
  EXPECT_EQ(ListingOf<TServerInfoCommandBlockResponse>(), ServerInfoRowsWithout({32, 33, 34, 35, 36, 37}));

  // The traffic appears only as file transfer and totals here, without the split into speech,
  // keepalive and control that serverinfo has. The last three keys are not read from serverinfo at
  // all.
  EXPECT_EQ(ListingOf<TServerRequestConnectionInfoResponse>(),
            Sorted({{"connection_filetransfer_bandwidth_sent", "int64"},
                    {"connection_filetransfer_bandwidth_received", "int64"},
                    {"connection_filetransfer_bytes_sent_total", "int64"},
                    {"connection_filetransfer_bytes_received_total", "int64"},
                    {"connection_packets_sent_total", "int64"},
                    {"connection_bytes_sent_total", "int64"},
                    {"connection_packets_received_total", "int64"},
                    {"connection_bytes_received_total", "int64"},
                    {"connection_bandwidth_sent_last_second_total", "int64"},
                    {"connection_bandwidth_sent_last_minute_total", "int64"},
                    {"connection_bandwidth_received_last_second_total", "int64"},
                    {"connection_bandwidth_received_last_minute_total", "int64"},
                    {"connection_connected_time", "int64"},
                    {"connection_packetloss_total", "double"},
                    {"connection_ping", "double"}}));
  // Every field is a list, since the command answers with one element for each password.
  EXPECT_EQ(ListingOf<TServerTempPasswordListResponse>(),
            Sorted({{"nickname", "list of text"},
                    {"uid", "list of text"},
                    {"desc", "list of text"},
                    {"pw_clear", "list of text"},
                    {"start", "list of int64"},
                    {"end", "list of int64"},
                    {"tcid", "list of int64"}}));
  // level is the one narrow number among the fields, which is why a missing one reads 255 and not
  // -1.
  EXPECT_EQ(ListingOf<TLogViewResponse>(), Sorted({{"timestamp", "list of int64"},
                                                   {"level", "list of uint8"},
                                                   {"channel", "list of text"},
                                                   {"msg", "list of text"}}));
  // The two positions describe the answer as a whole and are single numbers beside the list of
  // lines.
  EXPECT_EQ(ListingOf<TLogView301Response>(),
            Sorted({{"last_pos", "int64"}, {"file_size", "int64"}, {"l", "list of text"}}));
}

// ---- against the simulated server of the demo ------------------------------------

#if defined(SIMULATED_SERVER_BINARY)

TEST(ServerInfoWithSimulatedServer, ShowsChangesAndLogsTheSelectedServer) {
  using ::testing::EndsWith;
  using ::testing::HasSubstr;
  // Declared before the server, so it is destroyed after it and the folder outlasts the process
  // that was given it.
  TempFolder folder;
  SimulatedServer server(folder);
  // This test uses the threaded client only; the plain one is covered by the typed tests above.
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false);
  client.Login("serveradmin", "secret");
  // Selects server 2. The id, the port 9988 and the 2 in the log lines below all follow from this.
  client.Use(int64_t{2}, false);

  // The name holds blanks and a pipe, so it comes back unchanged only if both sides escape and
  // unescape it alike.
  client.ServerEdit(Texts{"virtualserver_name", "virtualserver_maxclients"}, Texts{"Gilde | Zwei", "64"});
  // The id cannot be edited: the simulated server answers with error 1538, and the id read
  // afterwards is still 2.
  EXPECT_EQ(ErrorIdOf([&] { client.ServerEdit("virtualserver_id", "5"); }), 1538);
  TServerInfoResponse info;
  client.ServerInfo(info);
  EXPECT_EQ(info.virtualserver_id, 2);
  EXPECT_EQ(info.virtualserver_port, 9988);
  EXPECT_EQ(info.virtualserver_name, "Gilde | Zwei");
  EXPECT_EQ(info.virtualserver_maxclients, 64);
  EXPECT_EQ(info.virtualserver_status, "online");
  // The limit has not been edited, so this is the server's own value and must survive as the
  // largest unsigned number.
  EXPECT_EQ(info.virtualserver_max_download_total_bandwidth, UINT64_MAX);
  // The simulated server sends the command block thresholds but not the older warning threshold,
  // so one record shows both a value that was read and one that is missing.
  EXPECT_EQ(info.virtualserver_antiflood_points_needed_command_block, 150);
  EXPECT_EQ(info.virtualserver_antiflood_points_needed_warning, -1);  // a 3.x server does not send it
  EXPECT_EQ(info.virtualserver_priority_speaker_dimm_modificator, -18.0);
  EXPECT_EQ(info.connection_bytes_sent_total, 0);
  TServerRequestConnectionInfoResponse connection;
  client.ServerRequestConnectionInfo(connection);
  EXPECT_EQ(connection.connection_ping, 0.0);

  // The description is empty but is sent as a key without a value, and must be listed again as an
  // empty text.
  client.ServerTempPasswordAdd("gast pw", "", 3600, 0, "");
  TServerTempPasswordListResponse passwords;
  client.ServerTempPasswordList(passwords);
  // Stops the test if the list is not as expected, because the code below takes the first entry of
  // start and end.
  ASSERT_EQ(passwords.pw_clear, (Texts{"gast pw"}));
  EXPECT_EQ(passwords.desc, (Texts{""}));
  // The start depends on the clock, so only the distance is checked: it must equal the duration of
  // 3600 given above.
  EXPECT_EQ(passwords.end[0] - passwords.start[0], 3600);
  client.ServerTempPasswordDel("gast pw");
  // With the last password gone the server reports an empty result. IgnoreEmptyResult is not set
  // on this client, so that becomes an error with the id 1281.
  EXPECT_EQ(ErrorIdOf([&] { client.ServerTempPasswordList(passwords); }), 1281);

  client.SendTextMessage(3, 2, "Hallo alle");
  // No channel 99 exists on the simulated server, so the message is refused with the same id, 768,
  // that the notification test scripts for an unknown channel.
  EXPECT_EQ(ErrorIdOf([&] { client.SendTextMessage(2, 99, "x"); }), 768);
  client.GM("Wartung um 22 Uhr");

  // Level 2 is shown as WARNING in the raw line and read as the number 2 in the parsed entry
  // below.
  client.LogAdd(2, "Wartung beginnt");
  TLogView301Response newest;
  // Reads two lines backwards from the end, so the entry just added comes first.
  client.LogView(2, true, false, 0, newest);
  // Guards the access to the first line that follows.
  ASSERT_EQ(newest.l.size(), 2u);
  EXPECT_THAT(newest.l[0], EndsWith("|WARNING |Query         |2  |Wartung beginnt"));
  TLogView301Response older;  // reads on backwards from where the first read began
  // The position returned by the first read is passed in as the start of the second, so the two
  // reads join without a gap or an overlap.
  client.LogView(100, false, false, newest.last_pos, older);
  // 0 says that the beginning of the file has been reached and nothing older is left.
  EXPECT_EQ(older.last_pos, 0);
  // An unchanged size shows that reading the log does not add to it; otherwise the positions of
  // the two reads would refer to different states of the file.
  EXPECT_EQ(older.file_size, newest.file_size);
  EXPECT_THAT(older.l.front(), HasSubstr("|VirtualServer |2  |listening on 0.0.0.0:9988"));
  TLogViewResponse entries;
  // All entries are later than time 0, so the filter lets them through. The newest is the last one
  // here, whereas it was the first in the raw read with the reverse flag.
  client.LogView(10, U'>', 0, entries);
  EXPECT_EQ(entries.msg.back(), "Wartung beginnt");
  EXPECT_EQ(entries.level.back(), 2);
  EXPECT_EQ(entries.channel.back(), "Query");

  // The messages leave no trace that the client could read back, so their arrival is checked in
  // what the server process wrote. The first names server 2 as its target, the second goes to
  // every server.
  EXPECT_THAT(server.ErrorOutput(), HasSubstr("text message to every client on server 2: Hallo alle"));
  EXPECT_THAT(server.ErrorOutput(), HasSubstr("text message to every server: Wartung um 22 Uhr"));
  // Ends the process within the test, so that a bad ending is reported as a failure.
  EXPECT_EQ(server.Stop(), 0);
}

#endif  // SIMULATED_SERVER_BINARY

}  // namespace
}  // namespace korvane
