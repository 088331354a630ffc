// Answer records: file transfer (setting transfers up, listing transfers and
// files). The records carry what a data connection of the application needs;
// the client itself opens none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// "ftinitupload": connect to ip:port and send ftkey, then the file from
// seekpos on.
struct TFtInitUploadResponse {
  int64_t clientftfid = 0;
  int64_t serverftfid = 0;
  std::string ftkey;
  uint16_t port = 0;  // low 16 bits of the answer's value; 65535 when it names none
  std::string ip;
  int64_t seekpos = 0;
};

// "ftinitdownload": connect to ip:port, send ftkey, then read size bytes.
struct TFtInitDownloadResponse {
  int64_t clientftfid = 0;
  int64_t serverftfid = 0;
  std::string ftkey;
  uint16_t port = 0;  // low 16 bits of the answer's value; 65535 when it names none
  std::string ip;
  int64_t size = 0;
};

// "ftlist": one entry per transfer in progress.
struct TFtListResponse {
  std::vector<int64_t> clid;
  std::vector<int64_t> cldbid;
  std::vector<std::string> path;
  std::vector<std::string> name;
  std::vector<int64_t> size;
  std::vector<int64_t> sizedone;
  std::vector<int64_t> clientftfid;
  std::vector<int64_t> serverftfid;
  std::vector<bool> sender;
  std::vector<uint8_t> status;
  std::vector<double> current_speed;
  std::vector<double> average_speed;
  std::vector<int64_t> runtime;
};

// "ftgetfilelist": the channel and directory listed, then one entry per file
// or directory in it (type false: a directory).
struct TFtGetFileListResponse {
  int64_t cid = 0;
  std::string path;
  std::vector<std::string> name;
  std::vector<int64_t> size;
  std::vector<int64_t> datetime;
  std::vector<bool> type;
  std::vector<int64_t> incompletesize;
};

// "ftgetfileinfo": one entry per file asked for.
struct TFtGetFileInfoResponse {
  std::vector<int64_t> cid;
  std::vector<std::string> name;
  std::vector<int64_t> size;
  std::vector<int64_t> datetime;
};

}  // namespace korvane
