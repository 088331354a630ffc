// The decisions of a file transfer, apart from its I/O: where the data
// connection goes, which bytes an upload sends, whether an announced size
// can be taken, what a download's temporary file is called and what error an
// ended data connection means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvane/FileTransfer.h"
#include "platform/TcpStream.h"

namespace korvane::detail {

// The data connection of a set-up answer.
struct DataEndpoint {
  std::string host;
  uint16_t port = 0;
};

// The host is the caller's choice (dataHost), else the query connection's;
// the answer contributes its port alone. TTransferError (BadAnswer) when the
// answer names no port (0 or 65535) or no key.
DataEndpoint EndpointOf(const std::string& queryHost, const TTransferOptions& options, std::string_view command,
                        const TServerFile& file, uint16_t port, const std::string& ftkey);

// The first byte an upload of `size` bytes sends, given the server's
// resume point; TTransferError (SizeMismatch) for a point outside the file.
int64_t UploadStart(const TServerFile& file, int64_t size, int64_t seekpos);

// A download's announced size, checked: TTransferError (BadAnswer) when it
// is negative, (TooLarge) when it exceeds options.maxSize.
void CheckAnnouncedSize(const TServerFile& file, int64_t size, const TTransferOptions& options);

// The hidden name beside target under which a download is written until it
// is complete: ".<file name>.<unique>.part" in the target's folder.
std::string TemporaryNameBeside(const std::string& target, uint64_t unique);

// The error for a data connection that ended before its transfer did, with
// done of total bytes moved. The End must not be None or Aborted.
TTransferError DataConnectionEnded(const platform::TcpStream::Result& result, const TServerFile& file,
                                   const TTransferOptions& options, int64_t done, int64_t total);

// The error for a download that brought more than its announced size.
TTransferError TooManyBytes(const TServerFile& file, int64_t size);

// The error for a file to upload that ended before its size when read.
TTransferError SourceShrank(const std::string& path, int64_t read, int64_t size);

// The error raised for a cancelled transfer.
TTransferCancelledError Cancelled(const TServerFile& file, int64_t done, int64_t total);

}  // namespace korvane::detail
