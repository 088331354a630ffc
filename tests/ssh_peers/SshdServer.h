// A real OpenSSH server on 127.0.0.1, made for one test in its folder: a
// host key, an authorized client key and a configuration of its own, logins
// by key or password for the user the test runs as, and a forced command
// that every session runs instead of a shell (the simulated query server on
// standard input and output, say), so that the client meets sshd as it
// meets a server's SSH query port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "ssh_peers/TestKey.h"

namespace korvane::test_util {

class SshdServer {
 public:
  // Why sshd cannot run on this machine at all; empty when it can. As root
  // this makes sshd's privilege-separation directory when it is missing.
  static std::string Unavailable();
  // The user sshd logs in: the one the test runs as.
  static std::string User();

  // Starts sshd on a free port; throws when it does not come up.
  SshdServer(const TempFolder& folder, const std::string& forcedCommand);

  uint16_t Port() const { return port_; }
  const TestKey& HostKey() const { return hostKey_; }
  const TestKey& ClientKey() const { return clientKey_; }
  // A known-hosts file that lists this server's host key.
  const std::string& KnownHostsFile() const { return knownHostsFile_; }
  // What sshd logged so far.
  std::string Log() const;

 private:
  const TempFolder& folder_;
  TestKey hostKey_;
  TestKey clientKey_;
  std::string knownHostsFile_;
  uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace korvane::test_util
