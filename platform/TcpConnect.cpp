/*
 * Resolves and connects synchronously with Asio objects that live only for the call, then hands
 * the caller a bare descriptor, which the caller must close.
 */
#include "platform/TcpConnect.h"

#include <asio.hpp>

#include <fcntl.h>

#include "korvane/KorvaneTS3Errors.h"

namespace korvane::platform {

// The size test keeps a lone "[" from matching as both brackets, which would underflow the substr
// length in ConnectTcp.
bool IsBracketed(const std::string& host) { return host.size() >= 2 && host.front() == '[' && host.back() == ']'; }

int ConnectTcp(const std::string& host, uint16_t port) {
  const bool ipv6 = IsBracketed(host);
  const std::string name = ipv6 ? host.substr(1, host.size() - 2) : host;
  const std::string where = host + ":" + std::to_string(port);

  asio::io_context context;
  asio::ip::tcp::resolver resolver(context);
  asio::error_code error;
  const auto flags = asio::ip::resolver_base::numeric_service;
  const std::string service = std::to_string(port);
  const auto endpoints = ipv6 ? resolver.resolve(asio::ip::tcp::v6(), name, service, flags, error)
                              : resolver.resolve(name, service, flags, error);
  if (error) throw TSocketError("Verbindung zu " + where + " nicht möglich, Adresse unbekannt: " + error.message());

  asio::ip::tcp::socket socket(context);
  // Tries the endpoints in order; when all fail, error keeps the last one's reason.
  asio::connect(socket, endpoints, error);
  if (!error) {
    asio::error_code ignored;  // without it only small writes wait a little longer
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  }
  // Without release, the socket's destructor would close the descriptor on return. A failed
  // connect skips it, so its error survives for the check below.
  const int fd = error ? -1 : socket.release(error);
  if (error) throw TSocketError("Verbindung zu " + where + " nicht möglich: " + error.message());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace korvane::platform
