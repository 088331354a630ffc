// Field listings of the session, instance and virtual-server records: each field once, its
// query key and the member that receives its value (see query/RecordReader.h).
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"
#include "query/commands/ConnectionFields.h"

namespace korvane {

using detail::OnlyWith;

// Lists, per answer record, which query key fills which member, by calling a visitor once for each
// field in the order written. The record's type picks the overload, so the same listing serves the
// reader and anything else that walks the fields, such as a test dump. A field may carry an
// OnlyWith condition, whose parts the command that asks for the answer has to switch on.
template <class Visit>
void DescribeFields(TVersionResponse& r, Visit&& field) {
  FIELD(version);
  FIELD(build);
  FIELD(platform);
}

template <class Visit>
void DescribeFields(THostInfoResponse& r, Visit&& field) {
  FIELD(instance_uptime);
  FIELD(host_timestamp_utc);
  FIELD(virtualservers_running_total);
  FIELD(virtualservers_total_maxclients);
  FIELD(virtualservers_total_clients_online);
  FIELD(virtualservers_total_channels_online);
  // The cast picks the overload for the base part; without it this function would call itself
  // without end. It is a reference cast, so the values still land in r. The visitor is passed on
  // as an lvalue because it is used repeatedly.
  DescribeFields(static_cast<TServerConnectionTotals&>(r), field);
}

template <class Visit>
void DescribeFields(TInstanceInfoResponse& r, Visit&& field) {
  FIELD(serverinstance_database_version);
  FIELD(serverinstance_filetransfer_port);
  FIELD(serverinstance_max_download_total_bandwidth);
  FIELD(serverinstance_max_upload_total_bandwidth);
  FIELD(serverinstance_guest_serverquery_group);
  FIELD(serverinstance_serverquery_flood_commands);
  FIELD(serverinstance_serverquery_flood_time);
  FIELD(serverinstance_serverquery_ban_time);
  FIELD(serverinstance_template_serveradmin_group);
  FIELD(serverinstance_template_serverdefault_group);
  FIELD(serverinstance_template_channeladmin_group);
  FIELD(serverinstance_template_channeldefault_group);
  FIELD(serverinstance_permissions_version);
  FIELD(serverinstance_pending_connections_per_ip);
}

template <class Visit>
void DescribeFields(TBindingListResponse& r, Visit&& field) {
  FIELD(ip);
}

// Which lists a "serverlist" answer carries besides id, port and status.
namespace ServerListPart {
// Each part has a bit of its own so that they combine: a long list with -uid has 1 | 2 = 3, a long
// one without it 1, a short one 0.
constexpr unsigned Details = 1u << 0;  // everything but the short form
constexpr unsigned Uid = 1u << 1;      // the unique identifier (-uid, not -short)
}  // namespace ServerListPart

template <class Visit>
void DescribeFields(TServerListResponse& r, Visit&& field) {
  using namespace ServerListPart;
  FIELD(virtualserver_id);
  FIELD(virtualserver_port);
  FIELD(virtualserver_status);
  // From here on a field needs its part enabled by ServerList; the three above come in either
  // form.
  FIELD(virtualserver_clientsonline, OnlyWith{Details});
  FIELD(virtualserver_queryclientsonline, OnlyWith{Details});
  FIELD(virtualserver_maxclients, OnlyWith{Details});
  FIELD(virtualserver_uptime, OnlyWith{Details});
  FIELD(virtualserver_name, OnlyWith{Details});
  FIELD(virtualserver_autostart, OnlyWith{Details});
  FIELD(virtualserver_machine_id, OnlyWith{Details});
  // Depends on Uid alone, since a long list asked for without -uid has the details but no
  // identifier.
  FIELD(virtualserver_unique_identifier, OnlyWith{Uid});
}

template <class Visit>
void DescribeFields(TServerIDGetByPortResponse& r, Visit&& field) {
  FIELD(server_id);
}

template <class Visit>
void DescribeFields(TServerCreateResponse& r, Visit&& field) {
  // The new server's id comes under sid here, but under virtualserver_id in a server list and
  // server_id in a lookup by port.
  FIELD(sid);
  FIELD(virtualserver_port);
  FIELD(token);
}

}  // namespace korvane
