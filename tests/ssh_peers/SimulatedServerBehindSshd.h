// sshd made for one test in front of the simulated query server: each SSH
// session runs the server on standard input and output (servers 1 and 2),
// logged in as the SSH user. What the server logs (logins, bans, and the
// bans it held when its session ends) goes to a file of the test's folder.
#pragma once

#include <string>

#include "TempFolder.h"
#include "korvane/KorvaneTS3Ssh.h"
#include "ssh_peers/SshdServer.h"

#if defined(SIMULATED_SERVER_BINARY)

namespace korvane::test_util {

class SimulatedServerBehindSshd {
 public:
  explicit SimulatedServerBehindSshd(const TempFolder& folder)
      : logFile_(folder.PathOf("server-log.txt")),
        sshd_(folder, std::string(SIMULATED_SERVER_BINARY) + " --stdio --servers 1,2 --dump-bans-on-exit 2>>" +
                          logFile_) {}

  SshdServer& Sshd() { return sshd_; }
  std::string ServerLog() const { return TempFolder::Read(logFile_); }

  // Logged in by the test's client key, the host key checked.
  TSshOptions KeyLogin() const {
    TSshOptions ssh;
    ssh.user = SshdServer::User();
    ssh.keyFile = sshd_.ClientKey().privateKeyFile;
    ssh.knownHostsFile = sshd_.KnownHostsFile();
    return ssh;
  }

 private:
  std::string logFile_;
  SshdServer sshd_;
};

}  // namespace korvane::test_util

#endif  // SIMULATED_SERVER_BINARY
