// Event records: the notifications a query server sends on its own, each
// read into a plain struct, as command answers are (korvane/KorvaneTS3A.h).
//
// A record is named after its notification ("notifyclientleftview" gives
// TClientLeftViewEvent) and its fields after the keys the line carries;
// keys the record does not know are passed over. A server leaves out what
// does not apply (a client that left on its own has no invoker, an edit
// carries only the properties it changed): a field whose key the line left
// out holds what the answer readers give for a missing key, -1 for a number,
// false, an empty text or list. A line of several "|"-separated entries
// gives one event per entry; a key that a later entry leaves out is the
// first entry's (the channels and the reason a group of clients shares).
//
// TThreadedKorvaneTS3 calls a handler per record type (OnClientEnterView,
// OnTextMessage, ...; see korvane/KorvaneTS3P.h) once the client has
// registered for the event's kind (ServerNotifyRegisterServer(), ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// "notifycliententerview": a client came into view (connected, or moved
// into view). reasonid 0 for a client that connected.
struct TClientEnterViewEvent {
  int64_t cfid = 0;  // the channel it came from (0: it connected)
  int64_t ctid = 0;  // the channel it is in now
  int64_t reasonid = 0;
  int64_t clid = 0;
  std::string client_unique_identifier;
  std::string client_nickname;
  bool client_input_muted = false;
  bool client_output_muted = false;
  bool client_outputonly_muted = false;
  bool client_input_hardware = false;
  bool client_output_hardware = false;
  std::string client_meta_data;
  bool client_is_recording = false;
  int64_t client_database_id = 0;
  int64_t client_channel_group_id = 0;
  std::vector<int64_t> client_servergroups;
  bool client_away = false;
  std::string client_away_message;
  bool client_type = false;  // true: a query client
  std::string client_flag_avatar;
  int64_t client_talk_power = 0;
  bool client_talk_request = false;
  std::string client_talk_request_msg;
  std::string client_description;
  bool client_is_talker = false;
  bool client_is_priority_speaker = false;
  int64_t client_unread_messages = 0;
  std::string client_nickname_phonetic;
  int64_t client_needed_serverquery_view_power = 0;
  int64_t client_icon_id = 0;
  bool client_is_channel_commander = false;
  std::string client_country;
  int64_t client_channel_group_inherited_channel_id = 0;
  std::string client_badges;
};

// "notifyclientleftview": a client left view. reasonid 8 for a client that
// left on its own (reasonmsg its farewell), 3 for a lost connection, 5 for a
// kick and 6 for a ban (with the invoker, and bantime in seconds).
struct TClientLeftViewEvent {
  int64_t cfid = 0;
  int64_t ctid = 0;  // 0: it left the server
  int64_t reasonid = 0;
  std::string reasonmsg;
  int64_t clid = 0;
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
  int64_t bantime = 0;
};

// "notifyclientmoved": a client moved to channel ctid, on its own
// (reasonid 0) or moved by the invoker (1).
struct TClientMovedEvent {
  int64_t ctid = 0;
  int64_t reasonid = 0;
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
  int64_t clid = 0;
};

// "notifytextmessage": targetmode 1 a private message (target: the client it
// went to), 2 to the channel, 3 to the virtual server.
struct TTextMessageEvent {
  int64_t targetmode = 0;
  std::string msg;
  int64_t target = 0;
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
};

// "notifyserveredited": the virtual server's settings changed; only the
// changed properties are sent.
struct TServerEditedEvent {
  int64_t reasonid = 0;
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
  std::string virtualserver_name;
  std::string virtualserver_name_phonetic;
  int64_t virtualserver_codec_encryption_mode = 0;
  int64_t virtualserver_default_server_group = 0;
  int64_t virtualserver_default_channel_group = 0;
  std::string virtualserver_hostbanner_url;
  std::string virtualserver_hostbanner_gfx_url;
  int64_t virtualserver_hostbanner_gfx_interval = 0;
  int64_t virtualserver_hostbanner_mode = 0;
  double virtualserver_priority_speaker_dimm_modificator = 0;
  std::string virtualserver_hostbutton_tooltip;
  std::string virtualserver_hostbutton_url;
  std::string virtualserver_hostbutton_gfx_url;
  int64_t virtualserver_icon_id = 0;
  int64_t virtualserver_channel_temp_delete_delay_default = 0;
};

// The properties a created channel reports and an edited one reports as far
// as they changed.
struct TChannelProperties {
  std::string channel_name;
  std::string channel_topic;
  int64_t channel_codec = 0;
  int64_t channel_codec_quality = 0;
  int64_t channel_maxclients = 0;
  int64_t channel_maxfamilyclients = 0;
  int64_t channel_order = 0;
  bool channel_flag_permanent = false;
  bool channel_flag_semi_permanent = false;
  bool channel_flag_default = false;
  bool channel_flag_password = false;
  int64_t channel_codec_latency_factor = 0;
  bool channel_codec_is_unencrypted = false;
  int64_t channel_delete_delay = 0;
  bool channel_flag_maxclients_unlimited = false;
  bool channel_flag_maxfamilyclients_unlimited = false;
  bool channel_flag_maxfamilyclients_inherited = false;
  int64_t channel_needed_talk_power = 0;
  std::string channel_name_phonetic;
  int64_t channel_icon_id = 0;
};

// "notifychanneledited": only the changed properties are sent.
struct TChannelEditedEvent : TChannelProperties {
  int64_t cid = 0;
  int64_t reasonid = 0;
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
};

// "notifychanneldescriptionchanged": the description itself is not sent
// ("channelinfo" reads it).
struct TChannelDescriptionChangedEvent {
  int64_t cid = 0;
};

// "notifychannelcreated"
struct TChannelCreatedEvent : TChannelProperties {
  int64_t cid = 0;
  int64_t cpid = 0;  // the parent channel (0: at the top)
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
};

// "notifychanneldeleted"
struct TChannelDeletedEvent {
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
  int64_t cid = 0;
};

// "notifychannelmoved": the channel is now below cpid, after the channel
// order (0: first).
struct TChannelMovedEvent {
  int64_t cid = 0;
  int64_t cpid = 0;
  int64_t order = 0;
  int64_t reasonid = 0;
  int64_t invokerid = 0;
  std::string invokername;
  std::string invokeruid;
};

// "notifychannelpasswordchanged": the password itself is not sent.
struct TChannelPasswordChangedEvent {
  int64_t cid = 0;
};

// "notifytokenused": a client used a privilege key. token1 is the group
// the key granted, token2 the channel of a channel group (0 otherwise).
struct TTokenUsedEvent {
  int64_t clid = 0;
  int64_t cldbid = 0;
  std::string cluid;
  std::string token;
  std::string tokencustomset;
  int64_t token1 = 0;
  int64_t token2 = 0;
};

}  // namespace korvane
