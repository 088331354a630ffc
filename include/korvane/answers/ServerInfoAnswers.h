// Answer records: virtual server information, settings and logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/answers/ConnectionTotals.h"

namespace korvane {

// What every form of the "serverinfo" answer holds: the server's settings
// and state, and its traffic counters by kind of packet.
struct TServerInfoCommon : TServerConnectionTotals {
  std::string virtualserver_unique_identifier;
  std::string virtualserver_name;
  std::string virtualserver_welcomemessage;
  std::string virtualserver_platform;
  std::string virtualserver_version;
  int64_t virtualserver_maxclients = 0;
  std::string virtualserver_password;
  int64_t virtualserver_clientsonline = 0;
  int64_t virtualserver_channelsonline = 0;
  int64_t virtualserver_created = 0;
  int64_t virtualserver_uptime = 0;
  int64_t virtualserver_codec_encryption_mode = 0;
  std::string virtualserver_hostmessage;
  int64_t virtualserver_hostmessage_mode = 0;
  std::string virtualserver_filebase;
  int64_t virtualserver_default_server_group = 0;
  int64_t virtualserver_default_channel_group = 0;
  int64_t virtualserver_flag_password = 0;  // the server's number as sent, not a yes/no
  int64_t virtualserver_default_channel_admin_group = 0;
  uint64_t virtualserver_max_download_total_bandwidth = 0;
  uint64_t virtualserver_max_upload_total_bandwidth = 0;
  std::string virtualserver_hostbanner_url;
  std::string virtualserver_hostbanner_gfx_url;
  int64_t virtualserver_hostbanner_gfx_interval = 0;
  int64_t virtualserver_complain_autoban_count = 0;
  int64_t virtualserver_complain_autoban_time = 0;
  int64_t virtualserver_complain_remove_time = 0;
  int64_t virtualserver_min_clients_in_channel_before_forced_silence = 0;
  double virtualserver_priority_speaker_dimm_modificator = 0;
  int64_t virtualserver_id = 0;
  int64_t virtualserver_antiflood_points_tick_reduce = 0;
  int64_t virtualserver_client_connections = 0;
  int64_t virtualserver_query_client_connections = 0;
  std::string virtualserver_hostbutton_tooltip;
  std::string virtualserver_hostbutton_url;
  std::string virtualserver_hostbutton_gfx_url;
  int64_t virtualserver_queryclientsonline = 0;
  uint64_t virtualserver_download_quota = 0;
  uint64_t virtualserver_upload_quota = 0;
  int64_t virtualserver_month_bytes_downloaded = 0;
  int64_t virtualserver_month_bytes_uploaded = 0;
  int64_t virtualserver_total_bytes_downloaded = 0;
  int64_t virtualserver_total_bytes_uploaded = 0;
  int64_t virtualserver_port = 0;
  bool virtualserver_autostart = false;
  std::string virtualserver_machine_id;
  int64_t virtualserver_needed_identity_security_level = 0;
  int64_t virtualserver_log_client = 0;
  int64_t virtualserver_log_query = 0;
  int64_t virtualserver_log_channel = 0;
  int64_t virtualserver_log_permissions = 0;
  int64_t virtualserver_log_server = 0;
  int64_t virtualserver_log_filetransfer = 0;
  int64_t virtualserver_min_client_version = 0;
  std::string virtualserver_name_phonetic;
  int64_t virtualserver_icon_id = 0;
  int64_t virtualserver_reserved_slots = 0;
  double virtualserver_total_packetloss_speech = 0;
  double virtualserver_total_packetloss_keepalive = 0;
  double virtualserver_total_packetloss_control = 0;
  double virtualserver_total_packetloss_total = 0;
  double virtualserver_total_ping = 0;
  std::string virtualserver_ip;
  bool virtualserver_weblist_enabled = false;
  bool virtualserver_ask_for_privilegekey = false;
  int64_t virtualserver_hostbanner_mode = 0;
  std::string virtualserver_status;
  int64_t connection_packets_sent_speech = 0;
  int64_t connection_bytes_sent_speech = 0;
  int64_t connection_packets_received_speech = 0;
  int64_t connection_bytes_received_speech = 0;
  int64_t connection_packets_sent_keepalive = 0;
  int64_t connection_bytes_sent_keepalive = 0;
  int64_t connection_packets_received_keepalive = 0;
  int64_t connection_bytes_received_keepalive = 0;
  int64_t connection_packets_sent_control = 0;
  int64_t connection_bytes_sent_control = 0;
  int64_t connection_packets_received_control = 0;
  int64_t connection_bytes_received_control = 0;
};

// The anti-flood thresholds of warning, kick and ban.
struct TAntifloodKickBanThresholds {
  int64_t virtualserver_antiflood_points_needed_warning = 0;
  int64_t virtualserver_antiflood_points_needed_kick = 0;
  int64_t virtualserver_antiflood_points_needed_ban = 0;
  int64_t virtualserver_antiflood_ban_time = 0;
};

// The anti-flood thresholds that stop commands and ban the address.
struct TAntifloodCommandStopThresholds {
  int64_t virtualserver_antiflood_points_needed_command_stop = 0;
  int64_t virtualserver_antiflood_points_needed_ip_ban = 0;
};

// The anti-flood thresholds that block commands and the address.
struct TAntifloodCommandBlockThresholds {
  int64_t virtualserver_antiflood_points_needed_command_block = 0;
  int64_t virtualserver_antiflood_points_needed_ip_block = 0;
};

// How long an empty temporary channel stays by default.
struct TChannelDeleteDelay {
  int64_t virtualserver_channel_temp_delete_delay_default = 0;
};

// The four forms of "serverinfo" differ only in the anti-flood thresholds
// they hold (servers of different versions send different ones) and in the
// channel deletion delay. The client never picks a form by itself.

// "serverinfo": every field.
struct TServerInfoResponse : TServerInfoCommon,
                             TAntifloodKickBanThresholds,
                             TAntifloodCommandStopThresholds,
                             TAntifloodCommandBlockThresholds,
                             TChannelDeleteDelay {};

// "serverinfo": the warning, kick and ban thresholds.
struct TServerInfoKickBanResponse : TServerInfoCommon, TAntifloodKickBanThresholds {};

// "serverinfo": the command-stop and address-ban thresholds.
struct TServerInfoCommandStopResponse : TServerInfoCommon, TAntifloodCommandStopThresholds {};

// "serverinfo": the command-block and address-block thresholds, and the
// channel deletion delay.
struct TServerInfoCommandBlockResponse : TServerInfoCommon, TAntifloodCommandBlockThresholds, TChannelDeleteDelay {};

// "serverrequestconnectioninfo"
struct TServerRequestConnectionInfoResponse : TServerConnectionTotals {
  int64_t connection_connected_time = 0;
  double connection_packetloss_total = 0;
  double connection_ping = 0;
};

// "servertemppasswordlist"
struct TServerTempPasswordListResponse {
  std::vector<std::string> nickname;
  std::vector<std::string> uid;
  std::vector<std::string> desc;
  std::vector<std::string> pw_clear;
  std::vector<int64_t> start;
  std::vector<int64_t> end;
  std::vector<int64_t> tcid;
};

// "logview limitcount=..."; an entry without a level has level 255.
struct TLogViewResponse {
  std::vector<int64_t> timestamp;
  std::vector<uint8_t> level;
  std::vector<std::string> channel;
  std::vector<std::string> msg;
};

// "logview lines=...": the raw log lines and where the next read begins.
struct TLogView301Response {
  int64_t last_pos = 0;
  int64_t file_size = 0;
  std::vector<std::string> l;
};

}  // namespace korvane
