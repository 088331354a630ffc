// Field listings of the file-transfer records: each field once, its
// query key and the member that receives its value (see query/RecordReader.h).
#pragma once

#include "korvane/KorvaneTS3A.h"
#include "query/RecordReader.h"

namespace korvane {

// What both set-up answers carry before their last field.
template <class Record, class Visit>
void DescribeTransferSetUp(Record& r, Visit& field) {
  FIELD(clientftfid);
  FIELD(serverftfid);
  FIELD(ftkey);
  FIELD(port);  // the low 16 bits; an absent port reads -1, so 65535
  FIELD(ip);
}

template <class Visit>
void DescribeFields(TFtInitUploadResponse& r, Visit&& field) {
  DescribeTransferSetUp(r, field);
  FIELD(seekpos);
}

template <class Visit>
void DescribeFields(TFtInitDownloadResponse& r, Visit&& field) {
  DescribeTransferSetUp(r, field);
  FIELD(size);
}

template <class Visit>
void DescribeFields(TFtListResponse& r, Visit&& field) {
  FIELD(clid);
  FIELD(cldbid);
  FIELD(path);
  FIELD(name);
  FIELD(size);
  FIELD(sizedone);
  FIELD(clientftfid);
  FIELD(serverftfid);
  FIELD(sender);
  FIELD(status);  // the low 8 bits
  FIELD(current_speed);
  FIELD(average_speed);
  FIELD(runtime);
}

template <class Visit>
void DescribeFields(TFtGetFileListResponse& r, Visit&& field) {
  FIELD(cid);   // head values: from the first entry that carries them
  FIELD(path);
  FIELD(name);
  FIELD(size);
  FIELD(datetime);
  FIELD(type);
  FIELD(incompletesize);
}

template <class Visit>
void DescribeFields(TFtGetFileInfoResponse& r, Visit&& field) {
  FIELD(cid);
  FIELD(name);
  FIELD(size);
  FIELD(datetime);
}

}  // namespace korvane
