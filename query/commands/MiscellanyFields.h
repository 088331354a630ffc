// Field listings of the privilege key, offline message, custom data and
// "whoami" records: each field once, its query key and the member that
// receives its value (see query/RecordReader.h).
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"

namespace korvane {

template <class Visit>
void DescribeFields(TPrivelegeKeyListResponse& r, Visit&& field) {
  FIELD(token);
  FIELD(token_type);
  FIELD(token_id1);
  FIELD(token_id2);
  FIELD(token_created);
  FIELD(token_description);
}

template <class Visit>
void DescribeFields(TPrivilegeKeyAddResponse& r, Visit&& field) {
  FIELD(token);
}

template <class Visit>
void DescribeFields(TMessageListResponse& r, Visit&& field) {
  FIELD(msgid);
  FIELD(cluid);
  FIELD(subject);
  FIELD(timestamp);
  FIELD(flag_read);
}

template <class Visit>
void DescribeFields(TMessageGetResponse& r, Visit&& field) {
  FIELD(msgid);
  FIELD(cluid);
  FIELD(subject);
  FIELD(message);
  FIELD(timestamp);
}

template <class Visit>
void DescribeFields(TCustomSearchResponse& r, Visit&& field) {
  FIELD(cldbid);
  FIELD(ident);
  FIELD(value);
}

// cldbid is a head value: it comes with the first entry.
template <class Visit>
void DescribeFields(TCustomInfoResponse& r, Visit&& field) {
  FIELD(cldbid);
  FIELD(ident);
  FIELD(value);
}

template <class Visit>
void DescribeFields(TWhoAmIResponse& r, Visit&& field) {
  FIELD(virtualserver_status);
  FIELD(virtualserver_unique_identifier);
  FIELD(virtualserver_port);
  FIELD(virtualserver_id);
  FIELD(client_id);
  FIELD(client_channel_id);
  FIELD(client_nickname);
  FIELD(client_database_id);
  FIELD(client_login_name);
  FIELD(client_unique_identifier);
  FIELD(client_origin_server_id);
}

}  // namespace korvane
