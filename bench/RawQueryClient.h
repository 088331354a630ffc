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
  ~RawQueryClient();
  RawQueryClient(const RawQueryClient&) = delete;
  RawQueryClient& operator=(const RawQueryClient&) = delete;

  // Writes bytes (a line with its LF CR end) and reads the answer up to the
  // end of its error line. Throws std::runtime_error when the socket fails.
  void RoundTrip(std::string_view bytes);

 private:
  int fd_ = -1;
  std::string pending_;  // received bytes not yet framed
};

}  // namespace korvane::bench
