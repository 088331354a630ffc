// Answer records: session, instance and virtual servers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/answers/ConnectionTotals.h"

namespace korvane {

// "version"
struct TVersionResponse {
  std::string version;
  // Starts at 0, so a 0 here does not by itself show that a server reported that build.
  int64_t build = 0;
  std::string platform;
};

// "hostinfo"
struct THostInfoResponse : TServerConnectionTotals {
  // The inherited traffic totals come first in positional initialization: THostInfoResponse{{},
  // 60} leaves them at 0 and sets this field to 60.
  int64_t instance_uptime = 0;
  int64_t host_timestamp_utc = 0;
  int64_t virtualservers_running_total = 0;
  int64_t virtualservers_total_maxclients = 0;
  int64_t virtualservers_total_clients_online = 0;
  int64_t virtualservers_total_channels_online = 0;
};

// "instanceinfo"
struct TInstanceInfoResponse {
  int64_t serverinstance_database_version = 0;
  int64_t serverinstance_filetransfer_port = 0;
  // Signed, whereas the bandwidth limits in TServerInfoCommon are uint64_t: compared directly, a
  // -1 here converts to 18446744073709551615.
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

// "bindinglist"
struct TBindingListResponse {
  std::vector<std::string> ip;
};

// "serverlist"
struct TServerListResponse {
  // These lists run in parallel, so index i means the same server in each list that was filled;
  // check a list's own size before indexing it.
  std::vector<int64_t> virtualserver_id;
  std::vector<int64_t> virtualserver_port;
  std::vector<std::string> virtualserver_status;
  std::vector<int64_t> virtualserver_clientsonline;
  std::vector<int64_t> virtualserver_queryclientsonline;
  std::vector<int64_t> virtualserver_maxclients;
  std::vector<int64_t> virtualserver_uptime;
  std::vector<std::string> virtualserver_name;
  // std::vector<bool> packs its elements, so there is no bool& to an element and no data() array.
  std::vector<bool> virtualserver_autostart;
  std::vector<std::string> virtualserver_machine_id;
  std::vector<std::string> virtualserver_unique_identifier;
};

// "serveridgetbyport": the server numbers stay in the text form in which
// the server sent them.
struct TServerIDGetByPortResponse {
  // Text, so it needs converting before it can be compared with the int64_t virtualserver_id of
  // TServerListResponse.
  std::vector<std::string> server_id;
};

// "servercreate"
struct TServerCreateResponse {
  // Narrower than the int64_t ids of "serverlist": widening this one is lossless, but the other
  // way only values up to 2147483647 fit.
  int32_t sid = 0;
  int32_t virtualserver_port = 0;
  std::string token;
};

}  // namespace korvane
