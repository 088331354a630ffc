#include "transfer/TransferRun.h"

#include <atomic>

namespace korvane::detail {
namespace {

uint16_t NextClientFtfid() {
  static std::atomic<uint16_t> last{0};
  uint16_t id = ++last;
  while (id == 0) id = ++last;  // 0 stands for no transfer in some answers
  return id;
}

}  // namespace

TransferRun::TransferRun(TKorvaneTS3& client, const TServerFile& file, const TTransferOptions& options)
    : client_(client), file_(file), options_(options), clientftfid_(NextClientFtfid()) {
  ThrowIfCancelled();
}

void TransferRun::Begin(int64_t total, int64_t done) {
  total_ = total;
  done_ = done;
  if (options_.progress) options_.progress(done_, total_);
}

platform::TcpStream& TransferRun::Connect(const DataEndpoint& endpoint, const std::string& ftkey) {
  stream_ = std::make_unique<platform::TcpStream>(endpoint.host, endpoint.port, options_.silenceLimitMs);
  cancelLink_.emplace(options_.cancel, *stream_);
  const auto sent = stream_->Send(ftkey.data(), ftkey.size());
  if (sent.end != platform::TcpStream::End::None) Ended(sent);
  return *stream_;
}

void TransferRun::Moved(size_t bytes) {
  if (bytes == 0) return;
  done_ += static_cast<int64_t>(bytes);
  if (options_.progress) options_.progress(done_, total_);
}

void TransferRun::ThrowIfCancelled() const {
  if (options_.cancel != nullptr && options_.cancel->Cancelled()) throw Cancelled(file_, done_, total_);
}

void TransferRun::Ended(const platform::TcpStream::Result& result) const {
  if (result.end == platform::TcpStream::End::Aborted) throw Cancelled(file_, done_, total_);
  throw DataConnectionEnded(result, file_, options_, done_, total_);
}

void TransferRun::AllMoved() {
  if (cancelLink_) cancelLink_->Release();
  ThrowIfCancelled();
}

void TransferRun::AwaitServersEnd(bool moreBytesAreWrong) {
  stream_->EndSending();
  for (char ignored[512];;) {
    const auto result = stream_->Receive(ignored, sizeof ignored);
    if (result.end == platform::TcpStream::End::Closed) return;
    if (result.end != platform::TcpStream::End::None) Ended(result);
    if (moreBytesAreWrong) throw TooManyBytes(file_, total_);
  }
}

void TransferRun::StopOnServer(int64_t serverftfid, bool deleteFile) {
  try {
    client_.FtStop(serverftfid, deleteFile);
  } catch (const TKorvaneError&) {
    // The transfer may be over on the server already (the server ended the
    // data connection), and the error the caller gets is the one that
    // matters; a broken query connection shows at its next command.
  }
}

}  // namespace korvane::detail
