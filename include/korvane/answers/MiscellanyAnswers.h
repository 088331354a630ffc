// Answer records: privilege keys, offline messages, custom client data and miscellany.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// "privilegekeylist". The name keeps its historical spelling; the alias
// below is the same type.
struct TPrivelegeKeyListResponse {
  std::vector<std::string> token;
  std::vector<bool> token_type;  // false: server group, true: channel group
  std::vector<int64_t> token_id1;
  std::vector<int64_t> token_id2;
  std::vector<int64_t> token_created;
  std::vector<std::string> token_description;
};
using TPrivilegeKeyListResponse = TPrivelegeKeyListResponse;

// "privilegekeyadd": the key the server created.
struct TPrivilegeKeyAddResponse {
  std::string token;
};

// "messagelist"
struct TMessageListResponse {
  std::vector<int64_t> msgid;
  std::vector<std::string> cluid;
  std::vector<std::string> subject;
  std::vector<int64_t> timestamp;
  std::vector<bool> flag_read;
};

// "messageget"
struct TMessageGetResponse {
  int64_t msgid = 0;
  std::string cluid;
  std::string subject;
  std::string message;
  int64_t timestamp = 0;
};

// "customsearch"
struct TCustomSearchResponse {
  std::vector<int64_t> cldbid;
  std::vector<std::string> ident;
  std::vector<std::string> value;
};

// "custominfo": one client's custom data, one element per entry.
struct TCustomInfoResponse {
  int64_t cldbid = 0;
  std::vector<std::string> ident;
  std::vector<std::string> value;
};

// "whoami"
struct TWhoAmIResponse {
  std::string virtualserver_status;
  std::string virtualserver_unique_identifier;
  int64_t virtualserver_port = 0;
  int64_t virtualserver_id = 0;
  int64_t client_id = 0;
  int64_t client_channel_id = 0;
  std::string client_nickname;
  int64_t client_database_id = 0;
  std::string client_login_name;
  std::string client_unique_identifier;
  int64_t client_origin_server_id = 0;
};

}  // namespace korvane
