// Answer records of the query commands.
//
// Each record is a plain struct filled in place by its command method. A
// single-entry answer fills one field per key; a list answer fills parallel
// vectors, element i of each belonging to entry i. Fields are named after the
// query keys whose values they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// ---- permissions -----------------------------------------------------------

struct TPermGetResponse {
  std::string permsid;
  int64_t permid = 0;
  int64_t permvalue = 0;
};

// Shared by the permission-list commands.
struct TGenericPermListResponse {
  std::vector<int64_t> permid;
  std::vector<std::string> permsid;
  std::vector<int64_t> permvalue;
  std::vector<bool> permnegated;
  std::vector<bool> permskip;
};

// ---- session, instance and virtual servers ---------------------------------

struct TVersionResponse {
  std::string version;
  int64_t build = 0;
  std::string platform;
};

struct THostInfoResponse {
  int64_t instance_uptime = 0;
  int64_t host_timestamp_utc = 0;
  int64_t virtualservers_running_total = 0;
  int64_t virtualservers_total_maxclients = 0;
  int64_t virtualservers_total_clients_online = 0;
  int64_t virtualservers_total_channels_online = 0;
  int64_t connection_filetransfer_bandwidth_sent = 0;
  int64_t connection_filetransfer_bandwidth_received = 0;
  int64_t connection_filetransfer_bytes_sent_total = 0;
  int64_t connection_filetransfer_bytes_received_total = 0;
  int64_t connection_packets_sent_total = 0;
  int64_t connection_bytes_sent_total = 0;
  int64_t connection_packets_received_total = 0;
  int64_t connection_bytes_received_total = 0;
  int64_t connection_bandwidth_sent_last_second_total = 0;
  int64_t connection_bandwidth_sent_last_minute_total = 0;
  int64_t connection_bandwidth_received_last_second_total = 0;
  int64_t connection_bandwidth_received_last_minute_total = 0;
};

struct TInstanceInfoResponse {
  int64_t serverinstance_database_version = 0;
  int64_t serverinstance_filetransfer_port = 0;
  int64_t serverinstance_max_download_total_bandwidth = 0;
  int64_t serverinstance_max_upload_total_bandwidth = 0;
  int64_t serverinstance_guest_serverquery_group = 0;
  int64_t serverinstance_serverquery_flood_commands = 0;
  int64_t serverinstance_serverquery_flood_time = 0;
  int64_t serverinstance_serverquery_ban_time = 0;
  int64_t serverinstance_template_serveradmin_group = 0;
  int64_t serverinstance_template_serverdefault_group = 0;
  int64_t serverinstance_template_channeladmin_group = 0;
  int64_t serverinstance_template_channeldefault_group = 0;
  int64_t serverinstance_permissions_version = 0;
  int64_t serverinstance_pending_connections_per_ip = 0;
};

struct TBindingListResponse {
  std::vector<std::string> ip;
};

struct TServerListResponse {
  std::vector<int64_t> virtualserver_id;
  std::vector<int64_t> virtualserver_port;
  std::vector<std::string> virtualserver_status;
  std::vector<int64_t> virtualserver_clientsonline;
  std::vector<int64_t> virtualserver_queryclientsonline;
  std::vector<int64_t> virtualserver_maxclients;
  std::vector<int64_t> virtualserver_uptime;
  std::vector<std::string> virtualserver_name;
  std::vector<bool> virtualserver_autostart;
  std::vector<std::string> virtualserver_machine_id;
  std::vector<std::string> virtualserver_unique_identifier;
};

// The server numbers stay in the text form in which the server sent them.
struct TServerIDGetByPortResponse {
  std::vector<std::string> server_id;
};

struct TServerCreateResponse {
  int32_t sid = 0;
  int32_t virtualserver_port = 0;
  std::string token;
};

// ---- bans and complaints ---------------------------------------------------

struct TBanListResponse {
  std::vector<int64_t> banid;
  std::vector<std::string> ip;
  std::vector<std::string> name;
  std::vector<std::string> uid;
  std::vector<int64_t> created;
  std::vector<int64_t> duration;
  std::vector<std::string> invokername;
  std::vector<int64_t> invokercldbid;
  std::vector<std::string> invokeruid;
  std::vector<std::string> reason;
  std::vector<int64_t> enforcements;
};

struct TComplainListResponse {
  std::vector<int64_t> tcldbid;
  std::vector<std::string> tname;
  std::vector<int64_t> fcldbid;
  std::vector<std::string> fname;
  std::vector<std::string> message;
  std::vector<int64_t> timestamp;
};

// The two bans that "banclient" creates: the first and second "banid" the
// answer carries, -1 where there is none.
struct TBanClientResponse {
  int64_t FirstBanID = -1;
  int64_t SecondBanID = -1;
};

}  // namespace korvane
