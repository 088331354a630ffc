// A file transfer's set-up answer ("ftinitupload", "ftinitdownload") read
// into its record and followed as far as the decisions go, before any byte
// moves: reading throws nothing but TConversionError; the data connection
// goes to the query host, or to the caller's dataHost, whatever ip the
// answer names, and only with a port and a key; a resume point is taken
// only inside the file, an announced size only when it is neither negative
// nor beyond the caller's limit; every refusal is a TTransferError.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzChecks.h"
#include "korvane/KorvaneTS3Errors.h"
#include "query/commands/FileTransferFields.h"
#include "transfer/TransferPlan.h"

using namespace korvane;
using fuzz::Require;
using Reason = TTransferError::TReason;

namespace {

const std::string kQueryHost = "192.0.2.1";
const TServerFile kFile{.cid = 1, .name = "/f"};

// The record, or nothing when a value does not convert.
template <class Record>
std::optional<Record> ReadSetUp(std::string_view line) {
  Record record;
  try {
    detail::ReadRecord(line, record);
  } catch (const TConversionError&) {
    return std::nullopt;
  } catch (...) {
    Require(false, "reading a set-up answer throws nothing but TConversionError");
  }
  return record;
}

// Runs the decision; the reason of the TTransferError it raised, if any.
template <class Decision>
std::optional<Reason> RefusalOf(Decision&& decide) {
  try {
    decide();
  } catch (const TTransferError& refused) {
    return refused.Reason();
  } catch (...) {
    Require(false, "a transfer decision raises nothing but TTransferError");
  }
  return std::nullopt;
}

template <class Record>
void RequireEndpointFromQueryHost(const Record& setUp, std::string_view command) {
  const bool followable = setUp.port != 0 && setUp.port != 65535 && !setUp.ftkey.empty();
  for (const std::string dataHost : {"", "relay.example"}) {
    TTransferOptions options;
    options.dataHost = dataHost;
    detail::DataEndpoint endpoint;
    const auto refused = RefusalOf(
        [&] { endpoint = detail::EndpointOf(kQueryHost, options, command, kFile, setUp.port, setUp.ftkey); });
    Require(refused.has_value() == !followable, "a set-up answer is followed exactly when it names a port and a key");
    if (refused) {
      Require(*refused == Reason::BadAnswer, "an answer without port or key is a bad answer");
      continue;
    }
    Require(endpoint.host == (dataHost.empty() ? kQueryHost : dataHost), "the data connection never follows ip");
    Require(endpoint.port == setUp.port, "the data connection goes to the port answered");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line = fuzz::AsText(data, size);

  if (const auto upload = ReadSetUp<TFtInitUploadResponse>(line)) {
    RequireEndpointFromQueryHost(*upload, "ftinitupload");
    // The resume point against a file of its own size, of none and of 1000 bytes.
    for (const int64_t fileSize : {upload->seekpos, int64_t{0}, int64_t{1000}}) {
      int64_t start = -1;
      const auto refused = RefusalOf([&] { start = detail::UploadStart(kFile, fileSize, upload->seekpos); });
      const bool inside = upload->seekpos >= 0 && upload->seekpos <= fileSize;
      Require(refused.has_value() == !inside, "a resume point is taken exactly when it lies inside the file");
      Require(!refused || *refused == Reason::SizeMismatch, "a resume point outside the file is a size mismatch");
      Require(refused || start == upload->seekpos, "an upload starts at the resume point");
    }
  }

  if (const auto download = ReadSetUp<TFtInitDownloadResponse>(line)) {
    RequireEndpointFromQueryHost(*download, "ftinitdownload");
    const int64_t announced = download->size;
    for (const int64_t maxSize : {int64_t{-1}, int64_t{0}, int64_t{1000}}) {
      TTransferOptions options;
      options.maxSize = maxSize;
      const auto refused = RefusalOf([&] { detail::CheckAnnouncedSize(kFile, announced, options); });
      const std::optional<Reason> expected = announced < 0                       ? std::optional(Reason::BadAnswer)
                                             : maxSize >= 0 && announced > maxSize ? std::optional(Reason::TooLarge)
                                                                                   : std::nullopt;
      Require(refused == expected, "an announced size is refused exactly when negative or beyond the limit");
    }
  }
  return 0;
}
