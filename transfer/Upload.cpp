// Uploads: "ftinitupload", then the key and the bytes from the server's
// resume point on, then the server's end of the connection as its receipt.
#include <algorithm>
#include <vector>

#include "korvane/FileTransfer.h"
#include "errors/Messages.h"
#include "transfer/LocalFiles.h"
#include "transfer/TransferRun.h"

namespace korvane {
namespace {

using detail::TransferRun;
using End = platform::TcpStream::End;

// nextBlock(offset, most) gives a view of the source's next bytes, at most
// `most` of them from offset on; an empty one when the source has no more.
template <class NextBlock>
TTransferResult Upload(TKorvaneTS3& client, const TServerFile& target, int64_t size, const std::string& sourceName,
                       const TTransferOptions& options, NextBlock&& nextBlock) {
  if (options.resume && options.overwrite) throw TUsageError(detail::FormatMessage(detail::MessageId::ResumeAndOverwrite));
  TransferRun run(client, target, options);
  TFtInitUploadResponse answer;
  client.FtInitUpload(run.ClientFtfid(), target.name, target.cid, target.cpw, size, options.overwrite, options.resume,
                      answer);
  return run.Guard(answer.serverftfid, /*upload=*/true, [&] {
    const int64_t start = detail::UploadStart(target, size, answer.seekpos);
    run.Begin(size, start);
    platform::TcpStream& stream = run.Connect(
        detail::EndpointOf(client.QueryHost(), options, "ftinitupload", target, answer.port, answer.ftkey),
        answer.ftkey);
    while (run.Done() < size) {
      run.ThrowIfCancelled();
      const auto most = static_cast<size_t>(std::min<int64_t>(size - run.Done(), detail::kTransferBlock));
      const std::string_view block = nextBlock(run.Done(), most);
      if (block.empty()) throw detail::SourceShrank(sourceName, run.Done(), size);
      const auto sent = stream.Send(block.data(), block.size());
      run.Moved(sent.bytes);
      if (sent.end != End::None) run.Ended(sent);
    }
    run.AllMoved();
    // A reset instead of the server's end means it did not take them all.
    run.AwaitServersEnd(/*moreBytesAreWrong=*/false);
    return TTransferResult{.size = size, .resumedAt = start, .moved = size - start};
  });
}

}  // namespace

TTransferResult UploadFile(TKorvaneTS3& client, const TServerFile& target, const std::string& localPath,
                           const TTransferOptions& options) {
  detail::SourceFile file(localPath);
  std::vector<char> buffer(detail::kTransferBlock);
  return Upload(client, target, file.Size(), localPath, options, [&](int64_t offset, size_t most) {
    return std::string_view(buffer.data(), file.ReadAt(offset, buffer.data(), most));
  });
}

TTransferResult UploadBuffer(TKorvaneTS3& client, const TServerFile& target, std::string_view bytes,
                             const TTransferOptions& options) {
  return Upload(client, target, static_cast<int64_t>(bytes.size()), target.name, options,
                [&](int64_t offset, size_t most) { return bytes.substr(static_cast<size_t>(offset), most); });
}

}  // namespace korvane
