// Field listings of the virtual-server information, temporary password and
// log records: each field once, its query key and the member that receives
// its value (see query/RecordReader.h).
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"
#include "query/commands/ConnectionFields.h"

namespace korvane {

// The part common to all four "serverinfo" records. A field added here is read for each of them,
// while one that only some records have belongs in a part of its own below.
template <class Visit>
void DescribeFields(TServerInfoCommon& r, Visit&& field) {
  // A single name serves as both the query key and the member, so renaming a member also changes
  // the key looked up in the answer. FIELD is given neither the record nor the visitor, which is
  // why the parameters of every listing are called r and field.
  FIELD(virtualserver_unique_identifier);
  FIELD(virtualserver_name);
  FIELD(virtualserver_welcomemessage);
  FIELD(virtualserver_platform);
  FIELD(virtualserver_version);
  FIELD(virtualserver_maxclients);
  FIELD(virtualserver_password);
  FIELD(virtualserver_clientsonline);
  FIELD(virtualserver_channelsonline);
  FIELD(virtualserver_created);
  FIELD(virtualserver_uptime);
  FIELD(virtualserver_codec_encryption_mode);
  FIELD(virtualserver_hostmessage);
  FIELD(virtualserver_hostmessage_mode);
  FIELD(virtualserver_filebase);
  FIELD(virtualserver_default_server_group);
  FIELD(virtualserver_default_channel_group);
  FIELD(virtualserver_flag_password);
  FIELD(virtualserver_default_channel_admin_group);
  FIELD(virtualserver_max_download_total_bandwidth);
  FIELD(virtualserver_max_upload_total_bandwidth);
  FIELD(virtualserver_hostbanner_url);
  FIELD(virtualserver_hostbanner_gfx_url);
  FIELD(virtualserver_hostbanner_gfx_interval);
  FIELD(virtualserver_complain_autoban_count);
  FIELD(virtualserver_complain_autoban_time);
  FIELD(virtualserver_complain_remove_time);
  FIELD(virtualserver_min_clients_in_channel_before_forced_silence);
  FIELD(virtualserver_priority_speaker_dimm_modificator);
  FIELD(virtualserver_id);
  FIELD(virtualserver_antiflood_points_tick_reduce);
  FIELD(virtualserver_client_connections);
  FIELD(virtualserver_query_client_connections);
  FIELD(virtualserver_hostbutton_tooltip);
  FIELD(virtualserver_hostbutton_url);
  FIELD(virtualserver_hostbutton_gfx_url);
  FIELD(virtualserver_queryclientsonline);
  FIELD(virtualserver_download_quota);
  FIELD(virtualserver_upload_quota);
  FIELD(virtualserver_month_bytes_downloaded);
  FIELD(virtualserver_month_bytes_uploaded);
  FIELD(virtualserver_total_bytes_downloaded);
  FIELD(virtualserver_total_bytes_uploaded);
  FIELD(virtualserver_port);
  FIELD(virtualserver_autostart);
  FIELD(virtualserver_machine_id);
  FIELD(virtualserver_needed_identity_security_level);
  FIELD(virtualserver_log_client);
  FIELD(virtualserver_log_query);
  FIELD(virtualserver_log_channel);
  FIELD(virtualserver_log_permissions);
  FIELD(virtualserver_log_server);
  FIELD(virtualserver_log_filetransfer);
  FIELD(virtualserver_min_client_version);
  FIELD(virtualserver_name_phonetic);
  FIELD(virtualserver_icon_id);
  FIELD(virtualserver_reserved_slots);
  FIELD(virtualserver_total_packetloss_speech);
  FIELD(virtualserver_total_packetloss_keepalive);
  FIELD(virtualserver_total_packetloss_control);
  FIELD(virtualserver_total_packetloss_total);
  FIELD(virtualserver_total_ping);
  FIELD(virtualserver_ip);
  FIELD(virtualserver_weblist_enabled);
  FIELD(virtualserver_ask_for_privilegekey);
  FIELD(virtualserver_hostbanner_mode);
  FIELD(virtualserver_status);
  // Only the counters split into speech, keepalive and control are listed here. The connection
  // totals come from their own part at the end.
  FIELD(connection_packets_sent_speech);
  FIELD(connection_bytes_sent_speech);
  FIELD(connection_packets_received_speech);
  FIELD(connection_bytes_received_speech);
  FIELD(connection_packets_sent_keepalive);
  FIELD(connection_bytes_sent_keepalive);
  FIELD(connection_packets_received_keepalive);
  FIELD(connection_bytes_received_keepalive);
  FIELD(connection_packets_sent_control);
  FIELD(connection_bytes_sent_control);
  FIELD(connection_packets_received_control);
  FIELD(connection_bytes_received_control);
  // The cast selects the listing of the base part. Without it, the call would match this very
  // overload and recurse. The visitor is passed on as an lvalue because it is used again for later
  // parts.
  DescribeFields(static_cast<TServerConnectionTotals&>(r), field);
}

// Read by TServerInfoResponse and TServerInfoKickBanResponse only.
template <class Visit>
void DescribeFields(TAntifloodKickBanThresholds& r, Visit&& field) {
  FIELD(virtualserver_antiflood_points_needed_warning);
  FIELD(virtualserver_antiflood_points_needed_kick);
  FIELD(virtualserver_antiflood_points_needed_ban);
  FIELD(virtualserver_antiflood_ban_time);
}

// Read by TServerInfoResponse and TServerInfoCommandStopResponse only. The ip_ban threshold
// belongs to this part, not to the kick and ban part above.
template <class Visit>
void DescribeFields(TAntifloodCommandStopThresholds& r, Visit&& field) {
  FIELD(virtualserver_antiflood_points_needed_command_stop);
  FIELD(virtualserver_antiflood_points_needed_ip_ban);
}

// Read by TServerInfoResponse and TServerInfoCommandBlockResponse only, in both cases together
// with the channel delete delay.
template <class Visit>
void DescribeFields(TAntifloodCommandBlockThresholds& r, Visit&& field) {
  FIELD(virtualserver_antiflood_points_needed_command_block);
  FIELD(virtualserver_antiflood_points_needed_ip_block);
}

// A part of its own although it holds one field, so that the full and the command-block records
// can include it without the other records gaining it.
template <class Visit>
void DescribeFields(TChannelDeleteDelay& r, Visit&& field) {
  FIELD(virtualserver_channel_temp_delete_delay_default);
}

// A "serverinfo" record is the listings of the parts it is made of.
template <class... Parts, class Record, class Visit>
void DescribeParts(Record& r, Visit& field) {
  (DescribeFields(static_cast<Parts&>(r), field), ...);
}

// The full record, made of all five parts. They are visited from left to right as named, and each
// must be a base of the record for the cast in DescribeParts to compile. A new threshold part has
// to be added here as well as to the narrower record that uses it.
template <class Visit>
void DescribeFields(TServerInfoResponse& r, Visit&& field) {
  DescribeParts<TServerInfoCommon, TAntifloodKickBanThresholds, TAntifloodCommandStopThresholds,
                TAntifloodCommandBlockThresholds, TChannelDeleteDelay>(r, field);
}

// The three narrower records answer the same "serverinfo" command as the full one. The type the
// caller passes to ServerInfo decides which of the keys are read, not what is asked of the server.
template <class Visit>
void DescribeFields(TServerInfoKickBanResponse& r, Visit&& field) {
  DescribeParts<TServerInfoCommon, TAntifloodKickBanThresholds>(r, field);
}

template <class Visit>
void DescribeFields(TServerInfoCommandStopResponse& r, Visit&& field) {
  DescribeParts<TServerInfoCommon, TAntifloodCommandStopThresholds>(r, field);
}

// Besides its thresholds this record takes TChannelDeleteDelay, which the kick-ban and
// command-stop records lack.
template <class Visit>
void DescribeFields(TServerInfoCommandBlockResponse& r, Visit&& field) {
  DescribeParts<TServerInfoCommon, TAntifloodCommandBlockThresholds, TChannelDeleteDelay>(r, field);
}

// Reuses the totals that "serverinfo" also reports and adds three fields of its own, so a change
// to the shared totals affects both commands.
template <class Visit>
void DescribeFields(TServerRequestConnectionInfoResponse& r, Visit&& field) {
  DescribeFields(static_cast<TServerConnectionTotals&>(r), field);
  FIELD(connection_connected_time);
  FIELD(connection_packetloss_total);
  FIELD(connection_ping);
}

// Filled through QueryList, since the answer may hold several passwords.
template <class Visit>
void DescribeFields(TServerTempPasswordListResponse& r, Visit&& field) {
  FIELD(nickname);
  FIELD(uid);
  FIELD(desc);
  FIELD(pw_clear);
  FIELD(start);
  FIELD(end);
  FIELD(tcid);
}

// Serves the two LogView overloads that send "limitcount". The overload that sends "lines" fills
// TLogView301Response instead.
template <class Visit>
void DescribeFields(TLogViewResponse& r, Visit&& field) {
  FIELD(timestamp);
  FIELD(level);  // uint8_t: an entry without a level reads 255
  FIELD(channel);
  FIELD(msg);
}

// Goes with the LogView overload that sends lines, reverse, instance and begin_pos. Its keys share
// nothing with TLogViewResponse, so the two records cannot stand in for each other.
template <class Visit>
void DescribeFields(TLogView301Response& r, Visit&& field) {
  FIELD(last_pos);
  FIELD(file_size);
  FIELD(l);
}

}  // namespace korvane
