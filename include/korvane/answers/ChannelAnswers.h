// Answer records: channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// "channellist": one element per channel. The lists of an option the call
// did not ask for keep the caller's content.
struct TChannelListResponse {
  std::vector<int64_t> cid;
  std::vector<int64_t> pid;
  std::vector<int64_t> channel_order;
  std::vector<std::string> channel_name;
  std::vector<std::string> channel_topic;              // topic
  std::vector<bool> channel_flag_default;              // flags
  std::vector<bool> channel_flag_password;             // flags
  std::vector<bool> channel_flag_permanent;            // flags
  std::vector<bool> channel_flag_semi_permanent;       // flags
  std::vector<uint8_t> channel_codec;                  // voice
  std::vector<uint8_t> channel_codec_quality;          // voice
  std::vector<int64_t> channel_needed_talk_power;      // voice
  std::vector<int64_t> channel_icon_id;                // icon
  std::vector<int64_t> seconds_empty;                  // secondsempty
  std::vector<int64_t> total_clients_family;           // limits
  std::vector<int64_t> channel_maxclients;             // limits
  std::vector<int64_t> channel_maxfamilyclients;       // limits
  std::vector<int64_t> total_clients;
  std::vector<int64_t> channel_needed_subscribe_power;
};

// "channelinfo"
struct TChannelInfoResponse {
  int64_t pid = 0;
  std::string channel_name;
  std::string channel_topic;
  std::string channel_description;
  std::string channel_password;
  uint8_t channel_codec = 0;
  uint8_t channel_codec_quality = 0;
  int64_t channel_maxclients = 0;
  int64_t channel_maxfamilyclients = 0;
  int64_t channel_order = 0;
  bool channel_flag_permanent = false;
  bool channel_flag_semi_permanent = false;
  bool channel_flag_default = false;
  bool channel_flag_password = false;
  uint8_t channel_codec_latency_factor = 0;
  bool channel_codec_is_unencrypted = false;
  std::string channel_security_salt;
  int64_t channel_delete_delay = 0;
  bool channel_flag_maxclients_unlimited = false;
  bool channel_flag_maxfamilyclients_unlimited = false;
  bool channel_flag_maxfamilyclients_inherited = false;
  std::string channel_filepath;
  int64_t channel_needed_talk_power = 0;
  bool channel_forced_silence = false;
  std::string channel_name_phonetic;
  int64_t channel_icon_id = 0;
  bool channel_flag_private = false;
  int64_t seconds_empty = 0;
};

// "channelfind": the name comes under the key "channelname".
struct TChannelFindResponse {
  std::vector<int64_t> cid;
  std::vector<std::string> channelname;
};

}  // namespace korvane
