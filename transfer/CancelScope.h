// Links a TTransferCancel to the data connection of the transfer that uses
// it, for as long as the connection may be waited on: a Cancel from another
// thread then ends the wait at once instead of after the silence limit.
#pragma once

#include "korvane/FileTransfer.h"
#include "platform/TcpStream.h"

namespace korvane::detail {

class CancelScope {
 public:
  // Links stream to cancel (which may be null: nothing to link). A request
  // made before aborts the stream at once.
  CancelScope(TTransferCancel* cancel, platform::TcpStream& stream);
  ~CancelScope() { Release(); }
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

  // From now on a Cancel no longer reaches the stream (every byte has moved).
  void Release();
  // Whether Cancel was called.
  bool Requested() const;

 private:
  TTransferCancel* cancel_;
};

}  // namespace korvane::detail
