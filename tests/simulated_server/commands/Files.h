// The file storage of the simulated server and the transfers set up on it,
// shared by all connections and by the file-transfer port. Files are kept
// per virtual server and channel, their bytes in memory, shared by the
// store and every download that reads them. A transfer stays until its data
// connection ends or it is stopped.
//
// Everything here is used under the server's lock, except the bytes of a
// DataFlow, which only its data connection's thread writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::simulated {

// Announced in the set-up answers as the port of the data connection until
// a file-transfer port is running (a server without one keeps it).
inline constexpr uint16_t kFileTransferPort = 30033;

// Every key is this long: the data port reads exactly this many bytes first.
inline constexpr size_t kFtKeySize = 32;

using FileBytes = std::shared_ptr<const std::string>;

struct StoredFile {
  bool directory = false;
  int64_t size = 0;            // bytes held
  int64_t datetime = 0;        // last change, seconds since the epoch
  int64_t incompletesize = 0;  // size announced by an upload in progress; 0 when complete
  FileBytes bytes{};           // the bytes held; null when there are none
};

// What a data connection has moved of its transfer.
struct DataFlow {
  // An upload's file, sized at once: its data connection's thread writes
  // it, and bytes [0, done) are final.
  std::string received;
  // Bytes of the file moved so far, counted from the file's start.
  std::atomic<int64_t> done{0};
  int socket = -1;  // the data connection, shut down by "ftstop"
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
  int64_t sizedone = 0;  // where the data starts: an upload's resume point, a download's seekpos
  int64_t started = 0;   // seconds since the epoch
  std::string ftkey{};   // given when the transfer is registered
  bool claimed = false;  // a data connection has presented the key
  std::shared_ptr<DataFlow> flow{};  // once its data connection is moving bytes
};

struct FileStore {
  // By virtual server and channel, then by full path ("/dir/file.txt").
  std::map<std::pair<int64_t, int64_t>, std::map<std::string, StoredFile>> channels;
  std::vector<Transfer> transfers;
  int64_t nextServerftfid = 1;
  uint16_t dataPort = kFileTransferPort;  // announced in the set-up answers
};

// The transfer with this number, or nullptr.
Transfer* FindTransfer(FileStore& store, int64_t serverftfid);

// Ends a transfer and forgets it: an upload's bytes received so far become
// the file (complete, or incomplete for a later resume), unless deleteFile
// removes it. A thread that still writes the flow may go on: only the bytes
// it has finished are taken. takeReceived lets the flow's own thread, done
// with it, hand its bytes over instead of having them copied.
void EndTransfer(FileStore& store, int64_t serverftfid, bool deleteFile, bool takeReceived);

}  // namespace korvane::simulated
