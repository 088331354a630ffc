// A small SSH server on libssh's server side, on 127.0.0.1 at a free port:
// one session at a time, logged in by a user name and password, whose shell
// channel is relayed to a query server on 127.0.0.1 (the scriptable fake
// server, say), so that a test decides what the client meets over SSH:
//   the query server closes its connection -> the channel ends (end of file,
//                                             then closed), as when the
//                                             server's query session ends;
//   the query server resets its connection -> the SSH connection is dropped
//                                             without a goodbye, as when the
//                                             network fails;
//   PauseReading                           -> what the client sends stays
//                                             unread (the channel's window
//                                             fills), while the query
//                                             server's bytes still go out,
//                                             as with a server busy sending,
//                                             until ResumeReading.
// It stands in where sshd cannot: sshd checks passwords against the
// machine's accounts, which a test must not change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "ssh_peers/TestKey.h"

namespace korvane::test_util {

class LibsshServer {
 public:
  LibsshServer(const TempFolder& folder, std::string user, std::string password, uint16_t queryServerPort);
  ~LibsshServer();  // drops the session in progress and stops
  LibsshServer(const LibsshServer&) = delete;
  LibsshServer& operator=(const LibsshServer&) = delete;

  uint16_t Port() const;
  const TestKey& HostKey() const;
  // A known-hosts file that lists this server's host key.
  const std::string& KnownHostsFile() const;

  // Leaves what the client sends from now on unread, and passes it on to
  // the query server again.
  void PauseReading();
  void ResumeReading();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvane::test_util
