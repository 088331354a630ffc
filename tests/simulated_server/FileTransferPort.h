// The file-transfer port of the simulated server: a client connects, sends
// the key of a transfer set up on the query port, then sends an upload's
// bytes or receives a download's. Each data connection has a thread of its
// own; the file store is shared with the commands under the server's lock.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "simulated_server/QueryState.h"

namespace korvane::simulated {

class FileTransferPort {
 public:
  // Listens on 127.0.0.1, on a free port, at once, and announces that port
  // in the set-up answers from now on. Throws std::runtime_error.
  explicit FileTransferPort(QueryState& state);
  // Ends every data connection and joins its thread.
  ~FileTransferPort();
  FileTransferPort(const FileTransferPort&) = delete;
  FileTransferPort& operator=(const FileTransferPort&) = delete;

  uint16_t Port() const { return port_; }

 private:
  struct Connection {
    int socket;
    std::thread thread;
    bool finished = false;  // under mutex_
  };

  void Accept();
  void Serve(Connection& connection);
  // Joins the threads of connections that have ended (under mutex_).
  void ForgetFinished();

  QueryState& state_;
  int listener_ = -1;
  int wake_ = -1;  // ends the accept loop
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::list<Connection> connections_;
  std::thread acceptor_;
};

}  // namespace korvane::simulated
