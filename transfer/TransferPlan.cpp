/*
 * Holds the decisions of a transfer that need no connection of their own: where to connect, where
 * to start, whether a size is acceptable, what the temporary file is called and which error
 * describes a failure. The checks throw at once, while the functions that describe a failed
 * transfer return the error for the caller to throw. Errors carry the bytes done and the total
 * beside their message.
 */
#include "transfer/TransferPlan.h"

#include <cstring>

#include "errors/Messages.h"

namespace korvane::detail {

using Reason = TTransferError::TReason;
using End = platform::TcpStream::End;

DataEndpoint EndpointOf(const std::string& queryHost, const TTransferOptions& options, std::string_view command,
                        const TServerFile& file, uint16_t port, const std::string& ftkey) {
  // 65535 is what a record holds when the answer named no port.
  if (port == 0 || port == 65535) {
    throw TTransferError(Reason::BadAnswer, FormatMessage(MessageId::TransferNoPort, {std::string(command), file.name}),
                         0, 0);
  }
  // The key is only checked here and is not part of the endpoint; the caller keeps it to send over
  // the connection.
  if (ftkey.empty()) {
    throw TTransferError(Reason::BadAnswer, FormatMessage(MessageId::TransferNoKey, {std::string(command), file.name}),
                         0, 0);
  }
  // A dataHost from the options takes precedence over the host of the query connection.
  return {options.dataHost.empty() ? queryHost : options.dataHost, port};
}

int64_t UploadStart(const TServerFile& file, int64_t size, int64_t seekpos) {
  // A start equal to the size is valid and leaves nothing to send: for 1000 bytes, 1000 passes and
  // 1001 is refused.
  if (seekpos < 0 || seekpos > size) {
    throw TTransferError(Reason::SizeMismatch,
                         FormatMessage(MessageId::TransferResumeBeyondEnd, {file.name, seekpos, size}), 0, size);
  }
  return seekpos;
}

// A download calls this before it makes its sink, so a refused size costs neither memory nor a
// temporary file.
void CheckAnnouncedSize(const TServerFile& file, int64_t size, const TTransferOptions& options) {
  if (size < 0) {
    throw TTransferError(Reason::BadAnswer,
                         FormatMessage(MessageId::TransferNegativeSize, {std::string("ftinitdownload"), file.name, size}),
                         0, size);
  }
  // A negative maxSize means no limit, whereas 0 accepts only empty files.
  if (options.maxSize >= 0 && size > options.maxSize) {
    throw TTransferError(Reason::TooLarge, FormatMessage(MessageId::TransferTooLarge, {file.name, size, options.maxSize}),
                         0, size);
  }
}

// Keeps the target's directory, so that the final rename stays within it. "/data/list.txt" with 7
// becomes "/data/.list.txt.7.part"; without a slash the name starts at 0 and the directory part is
// empty.
std::string TemporaryNameBeside(const std::string& target, uint64_t unique) {
  const size_t slash = target.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + "." + std::to_string(unique) + ".part";
}

TTransferError DataConnectionEnded(const platform::TcpStream::Result& result, const TServerFile& file,
                                   const TTransferOptions& options, int64_t done, int64_t total) {
  switch (result.end) {
    case End::Silence:
      return TTransferError(Reason::Silence,
                            FormatMessage(MessageId::TransferSilent,
                                          {file.name, int64_t{options.silenceLimitMs}, done, total}),
                            done, total);
    case End::Reset:
      // With every byte moved, a reset leaves only the server's confirmation lacking, which gets
      // its own message. A reset at 500 of 1000 bytes goes on to the general one below, with the
      // system's error text.
      if (done == total) {
        return TTransferError(Reason::EndedEarly, FormatMessage(MessageId::TransferNotConfirmed, {file.name}), done,
                              total);
      }
      break;
    case End::Closed:
      return TTransferError(Reason::EndedEarly,
                            FormatMessage(MessageId::TransferClosedEarly, {file.name, done, total}), done, total);
    default:
      break;
  }
  return TTransferError(Reason::EndedEarly,
                        FormatMessage(MessageId::TransferBrokenOff,
                                      {file.name, done, total, std::string(std::strerror(result.error))}),
                        done, total);
}

// Done and total are both the announced size; the surplus is not counted.
TTransferError TooManyBytes(const TServerFile& file, int64_t size) {
  return TTransferError(Reason::TooManyBytes, FormatMessage(MessageId::TransferTooManyBytes, {file.name, size}), size,
                        size);
}

// Names the local path, unlike its neighbours, because the source file and not the server's file
// fell short.
TTransferError SourceShrank(const std::string& path, int64_t read, int64_t size) {
  return TTransferError(Reason::SizeMismatch, FormatMessage(MessageId::TransferSourceShrank, {path, read, size}), read,
                        size);
}

TTransferCancelledError Cancelled(const TServerFile& file, int64_t done, int64_t total) {
  return TTransferCancelledError(FormatMessage(MessageId::TransferCancelled, {file.name, done, total}), done, total);
}

}  // namespace korvane::detail
