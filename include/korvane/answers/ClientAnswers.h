// Answer records: clients and the client database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/answers/ConnectionTotals.h"

namespace korvane {

// "clientlist": one element per client. The lists of a switch the call did
// not give keep the caller's content.
struct TClientListResponse {
  std::vector<int64_t> clid;
  std::vector<int64_t> cid;
  std::vector<int64_t> client_database_id;
  std::vector<std::string> client_nickname;
  std::vector<bool> client_type;  // true: a query client
  // -away
  std::vector<bool> client_away;
  std::vector<std::string> client_away_message;
  // -voice
  std::vector<bool> client_flag_talking;
  std::vector<bool> client_input_muted;
  std::vector<bool> client_output_muted;
  std::vector<bool> client_input_hardware;
  std::vector<bool> client_output_hardware;
  std::vector<int64_t> client_talk_power;
  std::vector<bool> client_is_talker;
  std::vector<bool> client_is_priority_speaker;
  std::vector<bool> client_is_recording;
  std::vector<bool> client_is_channel_commander;
  // -uid
  std::vector<std::string> client_unique_identifier;
  // -groups
  std::vector<std::vector<int64_t>> client_servergroups;
  std::vector<int64_t> client_channel_group_id;
  std::vector<int64_t> client_channel_group_inherited_channel_id;
  // -info
  std::vector<std::string> client_version;
  std::vector<std::string> client_platform;
  // -times
  std::vector<int64_t> client_idle_time;
  std::vector<int64_t> client_created;
  std::vector<int64_t> client_lastconnected;
  // -icon
  std::vector<int64_t> client_icon_id;
  // -country: at most 2 characters
  std::vector<std::string> client_country;
  // -ip
  std::vector<std::string> connection_client_ip;
  // -badges: read from inside "client_badges"
  std::vector<bool> overwolf;
};

// "clientinfo"
struct TClientInfoResponse : TConnectionTotals {
  int64_t cid = 0;
  int64_t client_idle_time = 0;
  std::string client_unique_identifier;
  std::string client_nickname;
  std::string client_version;
  std::string client_platform;
  bool client_input_muted = false;
  bool client_output_muted = false;
  bool client_outputonly_muted = false;
  bool client_input_hardware = false;
  bool client_output_hardware = false;
  int64_t client_default_channel = 0;
  std::string client_meta_data;
  bool client_is_recording = false;
  std::string client_version_sign;
  std::string client_security_hash;
  std::string client_login_name;
  int64_t client_database_id = 0;
  int64_t client_channel_group_id = 0;
  std::vector<int64_t> client_servergroups;
  int64_t client_created = 0;
  int64_t client_lastconnected = 0;
  int64_t client_totalconnections = 0;
  bool client_away = false;
  std::string client_away_message;
  bool client_type = false;  // true: a query client
  std::string client_flag_avatar;
  int64_t client_talk_power = 0;
  bool client_talk_request = false;
  std::string client_talk_request_msg;
  std::string client_description;
  bool client_is_talker = false;
  int64_t client_month_bytes_uploaded = 0;
  int64_t client_month_bytes_downloaded = 0;
  int64_t client_total_bytes_uploaded = 0;
  int64_t client_total_bytes_downloaded = 0;
  bool client_is_priority_speaker = false;
  int64_t client_unread_messages = 0;
  std::string client_nickname_phonetic;
  int64_t client_needed_serverquery_view_power = 0;
  std::string client_default_token;
  int64_t client_icon_id = 0;
  bool client_is_channel_commander = false;
  std::string client_country;  // at most 2 characters
  int64_t client_channel_group_inherited_channel_id = 0;
  bool overwolf = false;                   // read from inside "client_badges"
  std::string client_base64HashClientUID;  // at most 40 characters
  // The traffic totals of TConnectionTotals, then:
  int64_t connection_connected_time = 0;
  std::string connection_client_ip;
};

// "clientdbinfo"
struct TClientDBInfoResponse {
  std::string client_unique_identifier;
  std::string client_nickname;
  int64_t client_database_id = 0;
  int64_t client_created = 0;
  int64_t client_lastconnected = 0;
  int64_t client_totalconnections = 0;
  std::string client_description;
  int64_t client_month_bytes_uploaded = 0;
  int64_t client_month_bytes_downloaded = 0;
  int64_t client_total_bytes_uploaded = 0;
  int64_t client_total_bytes_downloaded = 0;
  int64_t client_icon_id = 0;
  std::string client_base64HashClientUID;
  std::string client_lastip;
};

// "clientdblist": count (-1 unless asked for with -count), then one element
// per database entry of the page.
struct TClientDBListResponse {
  int64_t count = 0;
  std::vector<int64_t> cldbid;
  std::vector<std::string> client_unique_identifier;
  std::vector<std::string> client_nickname;
  std::vector<int64_t> client_created;
  std::vector<int64_t> client_lastconnected;
  std::vector<int64_t> client_totalconnections;
  std::vector<std::string> client_description;
  std::vector<std::string> client_lastip;
};

// "clientfind": the first client that matches.
struct TClientFindResponse {
  int64_t clid = 0;
  std::string client_nickname;
};

// "clientdbfind"
struct TClientDBFindResponse {
  std::vector<int64_t> cldbid;
};

// "clientgetids": one element per connection of the identity.
struct TClientGetIDsResponse {
  std::vector<std::string> cluid;
  std::vector<int64_t> cldbid;
  std::vector<std::string> name;
};

// "clientgetdbidfromuid"
struct TClientGetDBIDFromUIDResponse {
  std::string cluid;
  int64_t cldbid = 0;
};

// "clientgetnamefromuid", "clientgetnamefromdbid"
struct TClientGetNameResponse {
  std::string cluid;
  int64_t cldbid = 0;
  std::string name;
};

// "clientsetserverquerylogin": the new query password. The raw traffic log
// shows it masked.
struct TClientSetServerQueryLoginResponse {
  std::string client_login_password;
};

}  // namespace korvane
