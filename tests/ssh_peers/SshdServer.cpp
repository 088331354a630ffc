#include "ssh_peers/SshdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace korvane::test_util {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";  // sshd insists on being started by its absolute path
constexpr const char* kPrivilegeSeparationDir = "/run/sshd";

// A port of 127.0.0.1 that was free a moment ago.
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string Config(uint16_t port, const TestKey& hostKey, const std::string& authorizedKeys,
                   const std::string& forcedCommand) {
  return "ListenAddress 127.0.0.1\n"
         "Port " + std::to_string(port) + "\n"
         "HostKey " + hostKey.privateKeyFile + "\n"
         "PidFile none\n"
         "AuthorizedKeysFile " + authorizedKeys + "\n"
         // The test's folder lies in /tmp, which everybody may write to.
         "StrictModes no\n"
         "UsePAM no\n"
         "PermitRootLogin yes\n"
         "PubkeyAuthentication yes\n"
         "PasswordAuthentication yes\n"
         "KbdInteractiveAuthentication no\n"
         "PermitTTY no\n"
         "AllowTcpForwarding no\n"
         "X11Forwarding no\n"
         "LogLevel VERBOSE\n"
         // sshd runs the command through the user's login shell; bash reads
         // ~/.bashrc first unless it is a nested shell, and a developer's
         // set-up there (pyenv and the like) can take longer than the whole
         // handshake. A query port's session starts at once.
         "SetEnv SHLVL=1\n"
         "ForceCommand " + forcedCommand + "\n";
}

}  // namespace

std::string SshdServer::Unavailable() {
  if (::access(kSshd, X_OK) != 0) {
    return std::string(kSshd) + " is not installed (Debian package openssh-server; scripts/install-deps installs it)";
  }
  if (::geteuid() == 0 && ::mkdir(kPrivilegeSeparationDir, 0755) != 0 && errno != EEXIST) {
    return std::string("sshd's privilege-separation directory ") + kPrivilegeSeparationDir +
           " cannot be made: " + std::strerror(errno);
  }
  return "";
}

std::string SshdServer::User() {
  const passwd* user = ::getpwuid(::geteuid());
  return user ? user->pw_name : "root";
}

SshdServer::SshdServer(const TempFolder& folder, const std::string& forcedCommand)
    : folder_(folder),
      hostKey_(MakeTestKey(folder, "sshd-host-key")),
      clientKey_(MakeTestKey(folder, "client-key")) {
  const std::string authorizedKeys = folder.Write("authorized_keys", clientKey_.publicKey + "\n");
  // Another program may take the free port first: then try another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreePort();
    const std::string config = folder.Write("sshd_config", Config(port_, hostKey_, authorizedKeys, forcedCommand));
    process_ = std::make_unique<ChildProcess>(kSshd, std::vector<std::string>{"-D", "-e", "-f", config},
                                              folder.PathOf("sshd-log.txt"));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string log;
    while (std::chrono::steady_clock::now() < deadline) {
      log = Log();
      if (log.find("Server listening on") != std::string::npos) {
        knownHostsFile_ = folder.Write("known_hosts", KnownHostsLine(port_, hostKey_));
        return;
      }
      if (log.find("Bind to port") != std::string::npos) break;  // taken: try another
      if (log.find("fatal") != std::string::npos) throw std::runtime_error("sshd did not start: " + log);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    process_.reset();
    if (log.find("Bind to port") == std::string::npos) throw std::runtime_error("sshd did not start: " + log);
  }
  throw std::runtime_error("sshd found no free port");
}

std::string SshdServer::Log() const { return TempFolder::Read(folder_.PathOf("sshd-log.txt")); }

}  // namespace korvane::test_util
