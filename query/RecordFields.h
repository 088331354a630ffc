// The fields of every answer record, each listed once: the query key and the
// member that receives its value, plus modifiers (see RecordReader.h).
// A new record needs its struct in KorvaneTS3A.h and one function here.
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"

namespace korvane {

using detail::OnlyWith;

// The readers in detail call this unqualified and find it through the record's namespace, so a
// listing must stand in korvane beside its record. It is run on an empty sample to collect the
// keys and again on the real record, where the nth call of field takes the nth key's value. The
// calls must therefore be the same, in the same order, whatever r holds; one skipped call would
// shift every later value.
template <class Visit>
void DescribeFields(TPermGetResponse& r, Visit&& field) {
  field("permsid", r.permsid);
  field("permid", r.permid);
  field("permvalue", r.permvalue);
}

// Which lists a permission-list answer carries besides value and flags.
namespace PermListPart {
// The bits count only within their own record: ServerListPart::Details is 1 as well. A caller that
// passes ById reads permid and leaves permsid alone, and the readers' default of ~0u reads both.
constexpr unsigned ById = 1u << 0;
constexpr unsigned ByName = 1u << 1;
}  // namespace PermListPart

// With one bit enabled, say ById = 1, the other field gives 2 & 1 = 0. The list reader then does
// not append values in listing order but walks each entry and looks its keys up.
template <class Visit>
void DescribeFields(TGenericPermListResponse& r, Visit&& field) {
  // A field that is switched off is neither cleared nor resized, so in a record used again it may
  // still hold ids of an earlier answer, in another number than permvalue.
  field("permid", r.permid, OnlyWith{PermListPart::ById});
  field("permsid", r.permsid, OnlyWith{PermListPart::ByName});
  field("permvalue", r.permvalue);
  field("permnegated", r.permnegated);
  field("permskip", r.permskip);
}

// ---- session, instance and virtual servers -----------------------------------

template <class Visit>
void DescribeFields(TVersionResponse& r, Visit&& field) {
  field("version", r.version);
  field("build", r.build);
  field("platform", r.platform);
}

// Key and member are written separately and the compiler does not compare them, so a misspelt key
// shows only as an absent value at run time.
template <class Visit>
void DescribeFields(THostInfoResponse& r, Visit&& field) {
  field("instance_uptime", r.instance_uptime);
  field("host_timestamp_utc", r.host_timestamp_utc);
  field("virtualservers_running_total", r.virtualservers_running_total);
  field("virtualservers_total_maxclients", r.virtualservers_total_maxclients);
  field("virtualservers_total_clients_online", r.virtualservers_total_clients_online);
  field("virtualservers_total_channels_online", r.virtualservers_total_channels_online);
  field("connection_filetransfer_bandwidth_sent", r.connection_filetransfer_bandwidth_sent);
  field("connection_filetransfer_bandwidth_received", r.connection_filetransfer_bandwidth_received);
  field("connection_filetransfer_bytes_sent_total", r.connection_filetransfer_bytes_sent_total);
  field("connection_filetransfer_bytes_received_total", r.connection_filetransfer_bytes_received_total);
  field("connection_packets_sent_total", r.connection_packets_sent_total);
  // Keys are matched whole, up to the "=", so this one is not mistaken for the filetransfer key
  // that ends alike.
  field("connection_bytes_sent_total", r.connection_bytes_sent_total);
  field("connection_packets_received_total", r.connection_packets_received_total);
  field("connection_bytes_received_total", r.connection_bytes_received_total);
  field("connection_bandwidth_sent_last_second_total", r.connection_bandwidth_sent_last_second_total);
  field("connection_bandwidth_sent_last_minute_total", r.connection_bandwidth_sent_last_minute_total);
  field("connection_bandwidth_received_last_second_total", r.connection_bandwidth_received_last_second_total);
  field("connection_bandwidth_received_last_minute_total", r.connection_bandwidth_received_last_minute_total);
}

// No field here has a modifier, so a key the answer lacks overwrites its member with the absent
// code instead of keeping the old value.
template <class Visit>
void DescribeFields(TInstanceInfoResponse& r, Visit&& field) {
  field("serverinstance_database_version", r.serverinstance_database_version);
  field("serverinstance_filetransfer_port", r.serverinstance_filetransfer_port);
  field("serverinstance_max_download_total_bandwidth", r.serverinstance_max_download_total_bandwidth);
  field("serverinstance_max_upload_total_bandwidth", r.serverinstance_max_upload_total_bandwidth);
  field("serverinstance_guest_serverquery_group", r.serverinstance_guest_serverquery_group);
  field("serverinstance_serverquery_flood_commands", r.serverinstance_serverquery_flood_commands);
  field("serverinstance_serverquery_flood_time", r.serverinstance_serverquery_flood_time);
  field("serverinstance_serverquery_ban_time", r.serverinstance_serverquery_ban_time);
  field("serverinstance_template_serveradmin_group", r.serverinstance_template_serveradmin_group);
  field("serverinstance_template_serverdefault_group", r.serverinstance_template_serverdefault_group);
  field("serverinstance_template_channeladmin_group", r.serverinstance_template_channeladmin_group);
  field("serverinstance_template_channeldefault_group", r.serverinstance_template_channeldefault_group);
  field("serverinstance_permissions_version", r.serverinstance_permissions_version);
  field("serverinstance_pending_connections_per_ip", r.serverinstance_pending_connections_per_ip);
}

template <class Visit>
void DescribeFields(TBindingListResponse& r, Visit&& field) {
  field("ip", r.ip);
}

// Which lists a "serverlist" answer carries besides id, port and status.
namespace ServerListPart {
constexpr unsigned Details = 1u << 0;  // everything but the short form
constexpr unsigned Uid = 1u << 1;      // the unique identifier (-uid, not -short)
}  // namespace ServerListPart

// Bits of 0 read the first three fields, Details = 1 adds seven more, and Details | Uid = 3 reads
// all eleven. Only with both bits does every field pass the check for appending in listing order.
template <class Visit>
void DescribeFields(TServerListResponse& r, Visit&& field) {
  using namespace ServerListPart;
  field("virtualserver_id", r.virtualserver_id);
  field("virtualserver_port", r.virtualserver_port);
  field("virtualserver_status", r.virtualserver_status);
  field("virtualserver_clientsonline", r.virtualserver_clientsonline, OnlyWith{Details});
  field("virtualserver_queryclientsonline", r.virtualserver_queryclientsonline, OnlyWith{Details});
  field("virtualserver_maxclients", r.virtualserver_maxclients, OnlyWith{Details});
  field("virtualserver_uptime", r.virtualserver_uptime, OnlyWith{Details});
  field("virtualserver_name", r.virtualserver_name, OnlyWith{Details});
  field("virtualserver_autostart", r.virtualserver_autostart, OnlyWith{Details});
  field("virtualserver_machine_id", r.virtualserver_machine_id, OnlyWith{Details});
  // A bit of its own keeps this member untouched when the identifier was not asked for; under
  // Details it would be overwritten with the absent code.
  field("virtualserver_unique_identifier", r.virtualserver_unique_identifier, OnlyWith{Uid});
}

template <class Visit>
void DescribeFields(TServerIDGetByPortResponse& r, Visit&& field) {
  field("server_id", r.server_id);
}

template <class Visit>
void DescribeFields(TServerCreateResponse& r, Visit&& field) {
  // Here the server's id is called sid, in the server list virtualserver_id and in the lookup by
  // port server_id. Each key follows its own answer, so they cannot be unified.
  field("sid", r.sid);
  field("virtualserver_port", r.virtualserver_port);
  field("token", r.token);
}

// ---- bans and complaints -----------------------------------------------------

template <class Visit>
void DescribeFields(TBanListResponse& r, Visit&& field) {
  // Where the members are vectors, an entry lacking a key still adds an element, so index i means
  // the same ban in every list.
  field("banid", r.banid);
  field("ip", r.ip);
  field("name", r.name);
  field("uid", r.uid);
  field("created", r.created);
  field("duration", r.duration);
  field("invokername", r.invokername);
  field("invokercldbid", r.invokercldbid);
  field("invokeruid", r.invokeruid);
  // Free text cannot end its field or entry early: the query protocol sends a blank as \s and a
  // bar as \p.
  field("reason", r.reason);
  field("enforcements", r.enforcements);
}

// Moving a line here does not change what is read, but entries whose keys no longer come in
// listing order lose the quicker append.
template <class Visit>
void DescribeFields(TComplainListResponse& r, Visit&& field) {
  field("tcldbid", r.tcldbid);
  field("tname", r.tname);
  field("fcldbid", r.fcldbid);
  field("fname", r.fname);
  field("message", r.message);
  field("timestamp", r.timestamp);
}

}  // namespace korvane
