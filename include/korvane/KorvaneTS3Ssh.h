// Reaching the query interface over SSH (port 10022 by default) instead of
// the plain query port: the password never crosses the network in clear.
//
// The SSH login is the query login: the server logs the session in as the
// SSH user, so Login is not needed. Once the shell channel is open, banner,
// commands, answers and notifications are the same as over plain TCP.
//
//   korvane::TSshOptions ssh;
//   ssh.user = "serveradmin";
//   ssh.password = password;            // or ssh.keyFile = "/home/me/.ssh/id_ed25519";
//   korvane::TKorvaneTS3 client("ts.example.org", 10022, ssh, /*logTraffic=*/false);
//   client.Use(int64_t{1}, false);
#pragma once

#include <string>

namespace korvane {

struct TSshOptions {
  // The query login name, used as the SSH user name.
  std::string user;
  // The query login password. Tried after the key when both are given, and
  // not at all when a key is given and the password is empty.
  std::string password;
  // A private key file (OpenSSH or PEM format) for public-key
  // authentication, and its passphrase when it has one. Empty: no key.
  std::string keyFile;
  std::string keyPassphrase;

  // The known-hosts file (OpenSSH format) that must list the server's host
  // key; empty means ~/.ssh/known_hosts. A key it does not list, or one
  // that differs from the listed one, is refused with THostKeyError.
  std::string knownHostsFile;
  // A host key the caller has checked and accepts although the known-hosts
  // file does not list it (or lists another one for this host): its SHA-256
  // fingerprint as `ssh-keygen -l` shows it, "SHA256:..." (THostKeyError
  // reports it). Empty: only listed keys are accepted.
  std::string acceptedHostKey;
  // Adds an accepted host key to the known-hosts file, so that the next
  // connection knows it.
  bool rememberAcceptedHostKey = false;
};

}  // namespace korvane
