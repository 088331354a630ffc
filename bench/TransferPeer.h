// Both ends of a plain file-transfer data connection, with no library code:
// a data port that takes an upload or serves a download of a fixed size,
// and the plain socket copy a program without the library would write. The
// library's transfers and the plain copies use the same port, in turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace korvane::bench {

// Keys the port tells apart: one takes an upload, the other serves a download.
inline const std::string kUploadKey(32, 'u');
inline const std::string kDownloadKey(32, 'd');

class TransferPort {
 public:
  // Listens on 127.0.0.1, a free port; each connection sends a key, then
  // sends an upload of as many bytes as `bytes` holds, or receives `bytes`
  // as a download, and the port closes once all of them have moved.
  explicit TransferPort(std::string bytes);
  ~TransferPort();
  TransferPort(const TransferPort&) = delete;
  TransferPort& operator=(const TransferPort&) = delete;

  uint16_t Port() const { return port_; }

 private:
  void Serve();

  const std::string bytes_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The plain socket copies, each on a connection of its own to the port.
// Throw std::runtime_error when the socket fails.
void PlainUpload(uint16_t port, const std::string& bytes);
std::string PlainDownload(uint16_t port, size_t size);

}  // namespace korvane::bench
