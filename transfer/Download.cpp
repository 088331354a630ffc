// Downloads: "ftinitdownload", then the key, then exactly the announced
// number of bytes into a sink that keeps them only once all have arrived
// and the server has ended the connection.
#include <algorithm>
#include <vector>

#include "korvane/FileTransfer.h"
#include "transfer/LocalFiles.h"
#include "transfer/TransferRun.h"

namespace korvane {
namespace {

using detail::TransferRun;
using End = platform::TcpStream::End;

// Receives straight into the string. A size announced far beyond what
// comes is not allocated at once: beyond kAtOnce the string grows as bytes
// arrive.
class BufferSink {
 public:
  BufferSink(std::string& result, int64_t size) : result_(result) {
    bytes_.resize(static_cast<size_t>(std::min<int64_t>(size, kAtOnce)));
  }
  std::pair<char*, size_t> Space(int64_t filled, size_t most) {
    const size_t needed = static_cast<size_t>(filled) + most;
    if (bytes_.size() < needed) bytes_.resize(std::max(needed, bytes_.size() * 2));
    return {bytes_.data() + filled, most};
  }
  void Took(const char*, size_t) {}
  void Commit(int64_t size) {
    bytes_.resize(static_cast<size_t>(size));
    result_.swap(bytes_);
  }

 private:
  static constexpr int64_t kAtOnce = int64_t{256} << 20;
  std::string& result_;
  std::string bytes_;
};

class FileSink {
 public:
  FileSink(const std::string& target, int64_t) : file_(target), block_(detail::kTransferBlock) {}
  std::pair<char*, size_t> Space(int64_t, size_t most) { return {block_.data(), std::min(most, block_.size())}; }
  void Took(const char* data, size_t size) { file_.Write(data, size); }
  void Commit(int64_t) { file_.Commit(); }

 private:
  detail::ReplacingFile file_;
  std::vector<char> block_;
};

// The sink is made from target once the announced size is known.
template <class Sink, class Target>
TTransferResult Download(TKorvaneTS3& client, const TServerFile& source, Target& target,
                         const TTransferOptions& options) {
  TransferRun run(client, source, options);
  TFtInitDownloadResponse answer;
  client.FtInitDownload(run.ClientFtfid(), source.name, source.cid, source.cpw, /*seekpos=*/0, answer);
  return run.Guard(answer.serverftfid, /*upload=*/false, [&] {
    const int64_t size = answer.size;
    detail::CheckAnnouncedSize(source, size, options);
    Sink sink(target, size);
    run.Begin(size, 0);
    platform::TcpStream& stream = run.Connect(
        detail::EndpointOf(client.QueryHost(), options, "ftinitdownload", source, answer.port, answer.ftkey),
        answer.ftkey);
    while (run.Done() < size) {
      run.ThrowIfCancelled();
      const auto [space, capacity] =
          sink.Space(run.Done(), static_cast<size_t>(std::min<int64_t>(size - run.Done(), detail::kTransferBlock)));
      const auto got = stream.Receive(space, capacity);
      if (got.end != End::None) run.Ended(got);
      sink.Took(space, got.bytes);
      run.Moved(got.bytes);
    }
    run.AllMoved();
    // Bytes beyond the announced size: the answer and the data disagree,
    // and neither can be trusted.
    run.AwaitServersEnd(/*moreBytesAreWrong=*/true);
    sink.Commit(size);
    return TTransferResult{.size = size, .resumedAt = 0, .moved = size};
  });
}

}  // namespace

TTransferResult DownloadFile(TKorvaneTS3& client, const TServerFile& source, const std::string& localPath,
                             const TTransferOptions& options) {
  return Download<FileSink>(client, source, localPath, options);
}

TTransferResult DownloadBuffer(TKorvaneTS3& client, const TServerFile& source, std::string& bytes,
                               const TTransferOptions& options) {
  return Download<BufferSink>(client, source, bytes, options);
}

}  // namespace korvane
