// What every transfer does once it is set up, whichever way its bytes go:
// the data connection, progress reports, cancellation, and stopping the
// transfer on the server when it does not complete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "korvane/FileTransfer.h"
#include "platform/TcpStream.h"
#include "transfer/CancelScope.h"
#include "transfer/TransferPlan.h"

namespace korvane::detail {

// The largest block moved between two progress reports and cancel checks.
inline constexpr size_t kTransferBlock = size_t{512} << 10;

class TransferRun {
 public:
  // Raises the cancellation at once when it was requested before the start.
  TransferRun(TKorvaneTS3& client, const TServerFile& file, const TTransferOptions& options);
  TransferRun(const TransferRun&) = delete;
  TransferRun& operator=(const TransferRun&) = delete;

  // The clientftfid for the set-up: a new one for every transfer of the process.
  uint16_t ClientFtfid() const { return clientftfid_; }

  // Runs body, the part after a successful set-up. Whatever it raises stops
  // the transfer on the server ("ftstop"; the file of a cancelled upload is
  // deleted unless the options keep it) before it reaches the caller, and
  // before the data connection closes, so that the server acts on the stop
  // rather than on a connection that merely ended.
  template <class Body>
  TTransferResult Guard(int64_t serverftfid, bool upload, Body&& body) {
    try {
      return body();
    } catch (const TTransferCancelledError&) {
      StopOnServer(serverftfid, upload && !options_.keepPartialOnCancel);
      throw;
    } catch (...) {
      StopOnServer(serverftfid, false);
      throw;
    }
  }

  // The file's size and the bytes already done; reports the start.
  void Begin(int64_t total, int64_t done);
  // Connects to the data port, links the cancel to it and sends the key.
  platform::TcpStream& Connect(const DataEndpoint& endpoint, const std::string& ftkey);
  // Bytes that moved; reports them.
  void Moved(size_t bytes);
  int64_t Done() const { return done_; }
  // Between blocks: raises the cancellation when it was requested.
  void ThrowIfCancelled() const;
  // The data connection ended before the transfer did: raises the matching
  // TTransferError, or the cancellation that ended it.
  [[noreturn]] void Ended(const platform::TcpStream::Result& result) const;
  // Every byte has moved: from now on a cancel no longer stops the transfer
  // (raises it when one came before).
  void AllMoved();
  // After the last byte: ends our side and waits for the server to end the
  // data connection, its receipt that the transfer is complete (and over
  // on the server). Bytes that still come are ignored, or raise
  // TTransferError (TooManyBytes) when moreBytesAreWrong.
  void AwaitServersEnd(bool moreBytesAreWrong);

 private:
  void StopOnServer(int64_t serverftfid, bool deleteFile);

  TKorvaneTS3& client_;
  const TServerFile& file_;
  const TTransferOptions& options_;
  const uint16_t clientftfid_;
  int64_t total_ = 0;
  int64_t done_ = 0;
  std::unique_ptr<platform::TcpStream> stream_;
  std::optional<CancelScope> cancelLink_;  // declared after the stream: unlinked before it closes
};

}  // namespace korvane::detail
