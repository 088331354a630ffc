// Field listings of the event records: each field once, its query key and
// the member that receives its value, as for the answer records (see
// query/RecordReader.h).
//
// Required{} marks a key without which a notification is not whole: the
// keys that say what happened, and for an event whose later keys are always
// sent, a key near its end, so that a line cut short is not taken for a
// shorter one (threaded/EventReading.h). The record reader passes it over.
#pragma once

#include "korvane/KorvaneTS3Events.h"
#include "query/RecordReader.h"

namespace korvane {

namespace detail {
// Maps the record type of a notification to the query keys read into it, through one overload of
// DescribeFields per record type. Overload resolution on the record picks the listing, and the
// visitor passed in is handed the fields one after another, with the tag Required or CommaIds
// where a field has one. The channel properties have a listing of their own, which the edited and
// created events run on their own base part with the same visitor. FIELD is given only a name, so
// it takes record and visitor from the parameters r and field: keep those two names in a new
// listing.
struct Required {};
}  // namespace detail

template <class Visit>
void DescribeFields(TClientEnterViewEvent& r, Visit&& field) {
  using detail::CommaIds;
  using detail::Required;
  FIELD(cfid, Required{});
  FIELD(ctid, Required{});
  FIELD(reasonid, Required{});
  FIELD(clid, Required{});
  FIELD(client_unique_identifier, Required{});
  FIELD(client_nickname, Required{});
  FIELD(client_input_muted);
  FIELD(client_output_muted);
  FIELD(client_outputonly_muted);
  FIELD(client_input_hardware);
  FIELD(client_output_hardware);
  FIELD(client_meta_data);
  FIELD(client_is_recording);
  FIELD(client_database_id, Required{});
  FIELD(client_channel_group_id);
  // Tagged for how its value is read, not as required: a line without this key still counts as
  // whole.
  FIELD(client_servergroups, CommaIds{});
  FIELD(client_away);
  FIELD(client_away_message);
  // The last required key here. A line cut after client_nickname lacks it and is not whole, while
  // one that lacks only later keys, such as client_badges, still passes.
  FIELD(client_type, Required{});
  FIELD(client_flag_avatar);
  FIELD(client_talk_power);
  FIELD(client_talk_request);
  FIELD(client_talk_request_msg);
  FIELD(client_description);
  FIELD(client_is_talker);
  FIELD(client_is_priority_speaker);
  FIELD(client_unread_messages);
  FIELD(client_nickname_phonetic);
  FIELD(client_needed_serverquery_view_power);
  FIELD(client_icon_id);
  FIELD(client_is_channel_commander);
  FIELD(client_country);
  FIELD(client_channel_group_inherited_channel_id);
  FIELD(client_badges);
}

template <class Visit>
void DescribeFields(TClientLeftViewEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(cfid, Required{});
  FIELD(ctid, Required{});
  FIELD(reasonid, Required{});
  FIELD(reasonmsg);
  // Required although reasonmsg before it is not: a line that stops within the reason text has no
  // clid and gives no shortened record.
  FIELD(clid, Required{});
  FIELD(invokerid);
  FIELD(invokername);
  FIELD(invokeruid);
  FIELD(bantime);
}

template <class Visit>
void DescribeFields(TClientMovedEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(ctid, Required{});
  FIELD(reasonid, Required{});
  FIELD(invokerid);
  FIELD(invokername);
  FIELD(invokeruid);
  // Stands behind the optional invoker keys, so a line that breaks off among them is missing a
  // required key.
  FIELD(clid, Required{});
}

template <class Visit>
void DescribeFields(TTextMessageEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(targetmode, Required{});
  FIELD(msg, Required{});
  FIELD(target);
  FIELD(invokerid, Required{});
  FIELD(invokername, Required{});
  FIELD(invokeruid, Required{});
}

template <class Visit>
void DescribeFields(TServerEditedEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(reasonid, Required{});
  // With reasonid this is enough for a whole notification; the server properties below may be
  // absent one by one.
  FIELD(invokerid, Required{});
  FIELD(invokername);
  FIELD(invokeruid);
  FIELD(virtualserver_name);
  FIELD(virtualserver_name_phonetic);
  FIELD(virtualserver_codec_encryption_mode);
  FIELD(virtualserver_default_server_group);
  FIELD(virtualserver_default_channel_group);
  FIELD(virtualserver_hostbanner_url);
  FIELD(virtualserver_hostbanner_gfx_url);
  FIELD(virtualserver_hostbanner_gfx_interval);
  FIELD(virtualserver_hostbanner_mode);
  FIELD(virtualserver_priority_speaker_dimm_modificator);
  FIELD(virtualserver_hostbutton_tooltip);
  FIELD(virtualserver_hostbutton_url);
  FIELD(virtualserver_hostbutton_gfx_url);
  FIELD(virtualserver_icon_id);
  FIELD(virtualserver_channel_temp_delete_delay_default);
}

// Nothing is required here, since the listing serves two events; each of them marks its own keys
// around this call.
template <class Visit>
void DescribeFields(TChannelProperties& r, Visit&& field) {
  FIELD(channel_name);
  FIELD(channel_topic);
  FIELD(channel_codec);
  FIELD(channel_codec_quality);
  FIELD(channel_maxclients);
  FIELD(channel_maxfamilyclients);
  FIELD(channel_order);
  FIELD(channel_flag_permanent);
  FIELD(channel_flag_semi_permanent);
  FIELD(channel_flag_default);
  FIELD(channel_flag_password);
  FIELD(channel_codec_latency_factor);
  FIELD(channel_codec_is_unencrypted);
  FIELD(channel_delete_delay);
  FIELD(channel_flag_maxclients_unlimited);
  FIELD(channel_flag_maxfamilyclients_unlimited);
  FIELD(channel_flag_maxfamilyclients_inherited);
  FIELD(channel_needed_talk_power);
  FIELD(channel_name_phonetic);
  FIELD(channel_icon_id);
}

template <class Visit>
void DescribeFields(TChannelEditedEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(cid, Required{});
  FIELD(reasonid, Required{});
  FIELD(invokerid);
  FIELD(invokername);
  FIELD(invokeruid);
  // The cast selects the listing of the base. Without it the call would match this same overload
  // again and recurse without end.
  DescribeFields(static_cast<TChannelProperties&>(r), field);
}

template <class Visit>
void DescribeFields(TChannelDescriptionChangedEvent& r, Visit&& field) {
  FIELD(cid, detail::Required{});
}

template <class Visit>
void DescribeFields(TChannelCreatedEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(cid, Required{});
  FIELD(cpid, Required{});
  DescribeFields(static_cast<TChannelProperties&>(r), field);
  // Required after the properties, unlike in the edited event: a line with cid and cpid that ends
  // among the properties is not taken for a whole one.
  FIELD(invokerid, Required{});
  FIELD(invokername);
  FIELD(invokeruid);
}

template <class Visit>
void DescribeFields(TChannelDeletedEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(invokerid);
  FIELD(invokername);
  FIELD(invokeruid);
  // The only required key, and listed last: the invoker may be missing, the channel may not.
  FIELD(cid, Required{});
}

template <class Visit>
void DescribeFields(TChannelMovedEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(cid, Required{});
  FIELD(cpid, Required{});
  FIELD(order, Required{});
  // Optional here, whereas the client's move requires its reasonid; cid, cpid and order already
  // say what happened.
  FIELD(reasonid);
  FIELD(invokerid);
  FIELD(invokername);
  FIELD(invokeruid);
}

template <class Visit>
void DescribeFields(TChannelPasswordChangedEvent& r, Visit&& field) {
  FIELD(cid, detail::Required{});
}

template <class Visit>
void DescribeFields(TTokenUsedEvent& r, Visit&& field) {
  using detail::Required;
  FIELD(clid, Required{});
  FIELD(cldbid, Required{});
  FIELD(cluid, Required{});
  // The last key that must be present; the custom set and the two token values below may be
  // missing.
  FIELD(token, Required{});
  FIELD(tokencustomset);
  FIELD(token1);
  FIELD(token2);
}

}  // namespace korvane
