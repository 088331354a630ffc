// Sockets on 127.0.0.1 for the benchmarks' own peers (the raw client, the
// delay proxy, the file-transfer port), with Nagle off as the library has
// it. A failure throws std::runtime_error naming `who` and the reason.
#pragma once

#include <cstdint>

namespace korvane::bench {

// A connection to 127.0.0.1:port.
int ConnectLoopback(uint16_t port, const char* who);

// A socket listening on a free port of 127.0.0.1; port receives its number.
int ListenLoopback(uint16_t& port, const char* who);

}  // namespace korvane::bench
