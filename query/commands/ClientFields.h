// Field listings of the client and client-database records: each field once,
// its query key and the member that receives its value (see
// query/RecordReader.h).
#pragma once

#include <string_view>

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"
#include "query/commands/ConnectionFields.h"

namespace korvane {

// The options of "clientlist": the lists each switch makes the server send.
namespace ClientListPart {
// Each part has a bit of its own, so any mix of switches fits in one unsigned: Uid | Groups is 1 +
// 16 = 17. A new part needs a bit not yet taken, next 1u << 10, because a shared bit would make
// one switch claim the fields of another.
constexpr unsigned Uid = 1u << 0;
constexpr unsigned Away = 1u << 1;
constexpr unsigned Voice = 1u << 2;
constexpr unsigned Times = 1u << 3;
constexpr unsigned Groups = 1u << 4;
constexpr unsigned Info = 1u << 5;
constexpr unsigned Icon = 1u << 6;
constexpr unsigned Country = 1u << 7;
constexpr unsigned Ip = 1u << 8;
constexpr unsigned Badges = 1u << 9;
}  // namespace ClientListPart

// Fields that read the same in the list and in the information on one
// client: the server groups as ids, the country cut to its two letters and
// the Overwolf flag from inside the badges ("overwolf=1:badges=<ids>").
namespace ClientFieldReading {
// These readings are inline, so the sources that include this header share one object of each. The
// list and the single-client record both name them, so a change here changes how both are read.
inline constexpr detail::CommaIds kGroupIds{};
inline constexpr detail::CutTo kCountryCode{2};
// The server sends no parameter called overwolf at the top level. The reading looks inside the
// value of client_badges, whose items are parted by ':', and takes 1 from
// "overwolf=1:badges=<ids>".
inline constexpr detail::InsideOf kInsideBadges{"client_badges", ':'};
}  // namespace ClientFieldReading

// The visitor is a template parameter, so one listing serves whatever is run over the fields.
// FIELD is given only the member's name, which doubles as the query key, and finds the record and
// the visitor by the parameter names r and field. Renaming either parameter breaks the listing.
template <class Visit>
void DescribeFields(TClientListResponse& r, Visit&& field) {
  using namespace ClientListPart;
  using namespace ClientFieldReading;
  using detail::OnlyWith;
  // The fields without OnlyWith belong to the answer whatever switches were given.
  FIELD(clid);
  FIELD(cid);
  FIELD(client_database_id);
  FIELD(client_nickname);
  FIELD(client_type);
  // OnlyWith ties a field to the switch that makes the server send it. With Away alone, the two
  // away fields join the unconditional ones, while the Voice, Times and other groups stay out.
  FIELD(client_away, OnlyWith{Away});
  FIELD(client_away_message, OnlyWith{Away});
  FIELD(client_flag_talking, OnlyWith{Voice});
  FIELD(client_input_muted, OnlyWith{Voice});
  FIELD(client_output_muted, OnlyWith{Voice});
  FIELD(client_input_hardware, OnlyWith{Voice});
  FIELD(client_output_hardware, OnlyWith{Voice});
  FIELD(client_talk_power, OnlyWith{Voice});
  FIELD(client_is_talker, OnlyWith{Voice});
  FIELD(client_is_priority_speaker, OnlyWith{Voice});
  FIELD(client_is_recording, OnlyWith{Voice});
  FIELD(client_is_channel_commander, OnlyWith{Voice});
  FIELD(client_unique_identifier, OnlyWith{Uid});
  // A field can carry both a way of reading and a condition: the value is taken as comma-separated
  // ids, and only when Groups was asked for. The channel group fields below share that switch but
  // hold single values.
  FIELD(client_servergroups, kGroupIds, OnlyWith{Groups});
  FIELD(client_channel_group_id, OnlyWith{Groups});
  FIELD(client_channel_group_inherited_channel_id, OnlyWith{Groups});
  FIELD(client_version, OnlyWith{Info});
  FIELD(client_platform, OnlyWith{Info});
  FIELD(client_idle_time, OnlyWith{Times});
  FIELD(client_created, OnlyWith{Times});
  FIELD(client_lastconnected, OnlyWith{Times});
  FIELD(client_icon_id, OnlyWith{Icon});
  FIELD(client_country, kCountryCode, OnlyWith{Country});
  FIELD(connection_client_ip, OnlyWith{Ip});
  // Tied to Badges because the text it is cut from, client_badges, is what that switch asks for.
  FIELD(overwolf, kInsideBadges, OnlyWith{Badges});
}

// The information on one client has no switches, so no field here carries a condition. Several
// fields also stand in the clientlist listing, and a change to how one of them reads has to be
// made in both unless it goes through ClientFieldReading.
template <class Visit>
void DescribeFields(TClientInfoResponse& r, Visit&& field) {
  using namespace ClientFieldReading;
  FIELD(cid);
  FIELD(client_idle_time);
  FIELD(client_unique_identifier);
  FIELD(client_nickname);
  FIELD(client_version);
  FIELD(client_platform);
  FIELD(client_input_muted);
  FIELD(client_output_muted);
  FIELD(client_outputonly_muted);
  FIELD(client_input_hardware);
  FIELD(client_output_hardware);
  FIELD(client_default_channel);
  FIELD(client_meta_data);
  FIELD(client_is_recording);
  FIELD(client_version_sign);
  FIELD(client_security_hash);
  FIELD(client_login_name);
  FIELD(client_database_id);
  FIELD(client_channel_group_id);
  FIELD(client_servergroups, kGroupIds);
  FIELD(client_created);
  FIELD(client_lastconnected);
  FIELD(client_totalconnections);
  FIELD(client_away);
  FIELD(client_away_message);
  FIELD(client_type);
  FIELD(client_flag_avatar);
  FIELD(client_talk_power);
  FIELD(client_talk_request);
  FIELD(client_talk_request_msg);
  FIELD(client_description);
  FIELD(client_is_talker);
  FIELD(client_month_bytes_uploaded);
  FIELD(client_month_bytes_downloaded);
  FIELD(client_total_bytes_uploaded);
  FIELD(client_total_bytes_downloaded);
  FIELD(client_is_priority_speaker);
  FIELD(client_unread_messages);
  FIELD(client_nickname_phonetic);
  FIELD(client_needed_serverquery_view_power);
  FIELD(client_default_token);
  FIELD(client_icon_id);
  FIELD(client_is_channel_commander);
  FIELD(client_country, kCountryCode);
  FIELD(client_channel_group_inherited_channel_id);
  FIELD(overwolf, kInsideBadges);
  // Keeps at most the first 40 characters. The database record further down lists the same key
  // without a cut.
  FIELD(client_base64HashClientUID, detail::CutTo{40});
  // The cast picks the overload for the shared totals; with r itself, this same function would be
  // chosen and call itself without end. The visitor is passed on as an lvalue, so it is still
  // usable for the two fields that follow.
  DescribeFields(static_cast<TConnectionTotals&>(r), field);
  FIELD(connection_connected_time);
  FIELD(connection_client_ip);
}

// A record of its own that shares no base listing with TClientInfoResponse, although many keys are
// the same. A key added to one is not picked up by the other.
template <class Visit>
void DescribeFields(TClientDBInfoResponse& r, Visit&& field) {
  FIELD(client_unique_identifier);
  FIELD(client_nickname);
  FIELD(client_database_id);
  FIELD(client_created);
  FIELD(client_lastconnected);
  FIELD(client_totalconnections);
  FIELD(client_description);
  FIELD(client_month_bytes_uploaded);
  FIELD(client_month_bytes_downloaded);
  FIELD(client_total_bytes_uploaded);
  FIELD(client_total_bytes_downloaded);
  FIELD(client_icon_id);
  FIELD(client_base64HashClientUID);
  FIELD(client_lastip);
}

template <class Visit>
void DescribeFields(TClientDBListResponse& r, Visit&& field) {
  FIELD(count);
  // The database id goes by cldbid here and by client_database_id in the client information. The
  // member has to follow the key the command answers with, since one name serves as both.
  FIELD(cldbid);
  FIELD(client_unique_identifier);
  FIELD(client_nickname);
  FIELD(client_created);
  FIELD(client_lastconnected);
  FIELD(client_totalconnections);
  FIELD(client_description);
  FIELD(client_lastip);
}

template <class Visit>
void DescribeFields(TClientFindResponse& r, Visit&& field) {
  FIELD(clid);
  FIELD(client_nickname);
}

template <class Visit>
void DescribeFields(TClientDBFindResponse& r, Visit&& field) {
  FIELD(cldbid);
}

// Ties a unique identifier to a database id and a name. The two records below use the same keys,
// each with just the fields its own command returns.
template <class Visit>
void DescribeFields(TClientGetIDsResponse& r, Visit&& field) {
  FIELD(cluid);
  FIELD(cldbid);
  FIELD(name);
}

template <class Visit>
void DescribeFields(TClientGetDBIDFromUIDResponse& r, Visit&& field) {
  FIELD(cluid);
  FIELD(cldbid);
}

template <class Visit>
void DescribeFields(TClientGetNameResponse& r, Visit&& field) {
  FIELD(cluid);
  FIELD(cldbid);
  FIELD(name);
}

// The answer's single field is the login password, so this record is the place where the caller
// receives it.
template <class Visit>
void DescribeFields(TClientSetServerQueryLoginResponse& r, Visit&& field) {
  FIELD(client_login_password);
}

// The first entry of a "|"-separated answer line: a search that matches
// several clients answers with one entry each.
inline std::string_view FirstEntry(std::string_view line) { return line.substr(0, line.find('|')); }

}  // namespace korvane
