// The file storage of the simulated server and the transfers set up on it,
// shared by all connections. Files are kept per virtual server and channel;
// a transfer stays until it is stopped (no data port moves bytes yet).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvane::simulated {

// Announced in the set-up answers as the port of the data connection.
inline constexpr int64_t kFileTransferPort = 30033;

struct StoredFile {
  bool directory = false;
  int64_t size = 0;            // bytes held
  int64_t datetime = 0;        // last change, seconds since the epoch
  int64_t incompletesize = 0;  // size announced by an upload in progress; 0 when complete
};

struct Transfer {
  int64_t serverftfid = 0;
  int64_t clientftfid = 0;
  int64_t clid = 0;  // the connection that set it up
  int64_t sid = 0;
  int64_t cid = 0;
  std::string name;
  bool upload = false;  // the client sends
  int64_t size = 0;
  int64_t sizedone = 0;
  int64_t started = 0;  // seconds since the epoch
  std::string ftkey{};  // given when the transfer is registered
};

struct FileStore {
  // By virtual server and channel, then by full path ("/dir/file.txt").
  std::map<std::pair<int64_t, int64_t>, std::map<std::string, StoredFile>> channels;
  std::vector<Transfer> transfers;
  int64_t nextServerftfid = 1;
};

}  // namespace korvane::simulated
