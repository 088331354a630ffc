// The plainest possible query client: one blocking POSIX socket that writes a
// command line and reads until the answer's error line. It does nothing else
// (no decoding, no field reading, no threads), so its rate is the ceiling the
// library's clients are measured against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::bench {

class RawQueryClient {
 public:
  // Connects to 127.0.0.1:port with TCP_NODELAY, as the library does.
  explicit RawQueryClient(uint16_t port);
  // Talks over a socket that is already connected to a query session (one
  // end of a socket pair whose other end is another program's input and
  // output, say), and closes it at the end.
  struct ConnectedSocket {
    int fd;
  };
  explicit RawQueryClient(ConnectedSocket socket);
  ~RawQueryClient();
  RawQueryClient(const RawQueryClient&) = delete;
  RawQueryClient& operator=(const RawQueryClient&) = delete;

  // Writes bytes (a line with its LF CR end) and reads the answer up to the
  // end of its error line. Throws std::runtime_error when the socket fails.
  void RoundTrip(std::string_view bytes);

  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string pending_;  // received bytes not yet framed
};

}  // namespace korvane::bench
