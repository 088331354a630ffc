// Opening a TCP connection: shared by the query connection (TcpClient) and
// the data connections of file transfers (TcpStream).
#pragma once

#include <cstdint>
#include <string>

namespace korvane::platform {

// True for a host text in brackets, "[::1]": an IPv6 literal.
bool IsBracketed(const std::string& host);

// Resolves the host and connects to the first of its addresses that answers;
// a bracketed host is an IPv6 literal, and only IPv6 is tried for it. Returns
// the connected descriptor (close-on-exec, Nagle's delay off: every write is
// either a whole command or a large block). Throws TSocketError.
int ConnectTcp(const std::string& host, uint16_t port);

}  // namespace korvane::platform
