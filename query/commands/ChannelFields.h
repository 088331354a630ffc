// Field listings of the channel records: each field once, its query key and
// the member that receives its value (see query/RecordReader.h).
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"

namespace korvane {

// The options of "channellist": the lists each switch makes the server send.
namespace ChannelListPart {
// Ties the switches of the channel list to the record fields they bring, and lists the fields of
// the three channel records. ChannelList passes these bits along with its switches, and the
// listing marks the fields that depend on one with OnlyWith. Each option needs a bit of its own,
// since they are combined in one mask: topic and icon together make 1 + 16 = 17. A new option
// needs a free bit here, a switch in ChannelList and the mark on its fields.
constexpr unsigned Topic = 1u << 0;
constexpr unsigned Flags = 1u << 1;
constexpr unsigned Voice = 1u << 2;
constexpr unsigned Limits = 1u << 3;
constexpr unsigned Icon = 1u << 4;
constexpr unsigned SecondsEmpty = 1u << 5;
}  // namespace ChannelListPart

template <class Visit>
void DescribeFields(TChannelListResponse& r, Visit&& field) {
  using namespace ChannelListPart;
  using detail::OnlyWith;
  FIELD(cid);
  FIELD(pid);
  FIELD(channel_order);
  FIELD(channel_name);
  // A mark has to name the switch that makes the server send the field, which the field's name
  // does not always show: the needed talk power comes with Voice, and the family client count with
  // Limits.
  FIELD(channel_topic, OnlyWith{Topic});
  FIELD(channel_flag_default, OnlyWith{Flags});
  FIELD(channel_flag_password, OnlyWith{Flags});
  FIELD(channel_flag_permanent, OnlyWith{Flags});
  FIELD(channel_flag_semi_permanent, OnlyWith{Flags});
  FIELD(channel_codec, OnlyWith{Voice});
  FIELD(channel_codec_quality, OnlyWith{Voice});
  FIELD(channel_needed_talk_power, OnlyWith{Voice});
  FIELD(channel_icon_id, OnlyWith{Icon});
  FIELD(seconds_empty, OnlyWith{SecondsEmpty});
  FIELD(total_clients_family, OnlyWith{Limits});
  FIELD(channel_maxclients, OnlyWith{Limits});
  FIELD(channel_maxfamilyclients, OnlyWith{Limits});
  // Unmarked like the first four: these two are expected whatever switches were set.
  FIELD(total_clients);
  FIELD(channel_needed_subscribe_power);
}

template <class Visit>
void DescribeFields(TChannelInfoResponse& r, Visit&& field) {
  // No marks here, since channelinfo is sent without switches. There is no cid either; the caller
  // already has it, having passed it in.
  FIELD(pid);
  FIELD(channel_name);
  FIELD(channel_topic);
  FIELD(channel_description);
  FIELD(channel_password);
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
  FIELD(channel_security_salt);
  FIELD(channel_delete_delay);
  FIELD(channel_flag_maxclients_unlimited);
  FIELD(channel_flag_maxfamilyclients_unlimited);
  FIELD(channel_flag_maxfamilyclients_inherited);
  FIELD(channel_filepath);
  FIELD(channel_needed_talk_power);
  FIELD(channel_forced_silence);
  FIELD(channel_name_phonetic);
  FIELD(channel_icon_id);
  FIELD(channel_flag_private);
  FIELD(seconds_empty);
}

template <class Visit>
void DescribeFields(TChannelFindResponse& r, Visit&& field) {
  FIELD(cid);
  // Spelled without the underscore of channel_name: the name given to FIELD is also the query key,
  // so it has to match what the server sends.
  FIELD(channelname);
}

}  // namespace korvane
