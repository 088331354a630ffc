// File transfers: moving a file's bytes to or from a server's file storage.
//
// A transfer is set up on the query connection ("ftinitupload" or
// "ftinitdownload" through the client given, so both TKorvaneTS3 and
// TThreadedKorvaneTS3 work), then the bytes travel over a TCP connection of
// their own to the file-transfer port the answer names (30033 on a default
// server): the transfer key first, then the file.
//
//   korvane::TServerFile file{.cid = 1, .name = "/rules.txt"};
//   korvane::UploadFile(client, file, "rules.txt");
//   std::string bytes;
//   korvane::DownloadBuffer(client, file, bytes);
//
// Where the data connection goes: always to the host the query connection
// was opened to (or to TTransferOptions::dataHost when the caller names one).
// The "ip" of a set-up answer is never used: it names the addresses the
// server's file-transfer port is bound to, often "0.0.0.0" or an address of
// the server's own network, and following it would let an answer send the
// library to any machine.
//
// Local files: only the path the caller names is written, never a name from
// an answer. A download writes a hidden temporary file beside its target and
// renames it to the target once every byte has arrived and is on disk, so no
// half-written file ever stands under the target's name; on failure or
// cancellation the temporary file is removed and the target stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "korvane/KorvaneTS3.h"

namespace korvane {

namespace detail {
class CancelScope;
}  // namespace detail

// A file in a server's file storage.
struct TServerFile {
  int64_t cid = 0;   // the channel; 0 is the virtual server's own storage (icons, avatars)
  std::string name{};  // its path in that storage, beginning with "/": "/docs/rules.txt"
  std::string cpw{};   // the channel's password; empty when it has none
};

// Stops a transfer from any thread, or from its own progress callback.
// Pass its address in TTransferOptions::cancel; it must outlive the call.
class TTransferCancel {
 public:
  TTransferCancel();
  ~TTransferCancel();
  TTransferCancel(const TTransferCancel&) = delete;
  TTransferCancel& operator=(const TTransferCancel&) = delete;

  // The transfer stops soon, a wait for the data connection at once: it is
  // stopped on the server ("ftstop"), its data connection closed, and the
  // call raises TTransferCancelledError. A cancel that comes after the call
  // has seen the last byte move (and its last progress report returned) has
  // no effect. A request stays: a transfer started with it stops before it
  // is set up.
  void Cancel() noexcept;
  bool Cancelled() const noexcept;

 private:
  friend class detail::CancelScope;
  struct State;
  std::unique_ptr<State> state_;
};

struct TTransferOptions {
  // Called on the calling thread when the transfer starts, after every block
  // of bytes and when the last byte has moved: bytes done so far, counted
  // from the file's start (a resumed upload starts at the part the server
  // held), and the file's size. An exception it throws ends the transfer as
  // a failure would, and reaches the caller.
  std::function<void(int64_t done, int64_t total)> progress{};
  TTransferCancel* cancel = nullptr;

  // Uploads: replace a file of the same name ("overwrite=1"), or continue
  // a file the server holds in part from an earlier upload that stopped
  // ("resume=1"; the server answers how much it holds, and only the rest is
  // sent). Both at once are refused with TUsageError.
  bool overwrite = false;
  bool resume = false;
  // Uploads: a cancelled upload leaves the part received on the server, for
  // a later upload with resume; otherwise the server deletes it.
  bool keepPartialOnCancel = false;

  // Downloads: a file the server announces larger than this is refused
  // before any byte moves (TTransferError, TooLarge); negative: no limit.
  int64_t maxSize = -1;

  // How long the data connection may make no progress at all before the
  // transfer fails (TTransferError, Silence); 0 or less waits without limit.
  int32_t silenceLimitMs = 30000;
  // The host of the file-transfer port when it is not the query host (a
  // server behind a relay, say); empty: the query connection's host.
  std::string dataHost{};
};

// What a completed transfer moved.
struct TTransferResult {
  int64_t size = 0;     // the file's size
  int64_t resumedAt = 0;  // where the bytes sent began: the part a resumed upload found on the server
  int64_t moved = 0;    // bytes that crossed the data connection: size - resumedAt
};

// The data connection failed after the set-up succeeded, or the set-up's
// answer cannot be followed. Nothing was kept locally; on the server the
// transfer was stopped (the part of an upload received stays there, for a
// resume).
class TTransferError : public TKorvaneError {
 public:
  enum class TReason {
    EndedEarly,    // the server closed or reset the data connection before the last byte
    Silence,       // nothing moved for silenceLimitMs
    TooManyBytes,  // a download brought more bytes than its announced size
    SizeMismatch,  // the server's resume point lies beyond the file, or a file to upload changed its size
    BadAnswer,     // the set-up answer names no usable port or key, or a negative size
    TooLarge,      // a download larger than maxSize
  };
  TTransferError(TReason reason, std::string message, int64_t done, int64_t total)
      : TKorvaneError(std::move(message)), reason_(reason), done_(done), total_(total) {}
  const char* TypeName() const noexcept override { return "TTransferError"; }
  TReason Reason() const noexcept { return reason_; }
  int64_t Done() const noexcept { return done_; }    // bytes of the file that had moved
  int64_t Total() const noexcept { return total_; }  // the file's size

 private:
  TReason reason_;
  int64_t done_;
  int64_t total_;
};

// The transfer was cancelled through its TTransferCancel.
class TTransferCancelledError : public TKorvaneError {
 public:
  TTransferCancelledError(std::string message, int64_t done, int64_t total)
      : TKorvaneError(std::move(message)), done_(done), total_(total) {}
  const char* TypeName() const noexcept override { return "TTransferCancelledError"; }
  int64_t Done() const noexcept { return done_; }
  int64_t Total() const noexcept { return total_; }

 private:
  int64_t done_;
  int64_t total_;
};

// Each call blocks until the transfer has completed, failed or been
// cancelled. Errors: TTS3FtInitError or TTS3Error when the server refuses
// the set-up, TSocketError when the file-transfer port cannot be reached,
// TTransferError, TTransferCancelledError, TFileError for a local file,
// TUsageError for options that contradict each other, and whatever the
// client raises for the query commands (TTimeoutError, say).

// Uploads the local file at localPath.
TTransferResult UploadFile(TKorvaneTS3& client, const TServerFile& target, const std::string& localPath,
                           const TTransferOptions& options = {});
// Uploads bytes; they must stay unchanged until the call returns.
TTransferResult UploadBuffer(TKorvaneTS3& client, const TServerFile& target, std::string_view bytes,
                             const TTransferOptions& options = {});
// Downloads to localPath, replacing a file there only once every byte has
// arrived.
TTransferResult DownloadFile(TKorvaneTS3& client, const TServerFile& source, const std::string& localPath,
                             const TTransferOptions& options = {});
// Downloads into bytes, which is replaced on success and left as it was
// otherwise.
TTransferResult DownloadBuffer(TKorvaneTS3& client, const TServerFile& source, std::string& bytes,
                               const TTransferOptions& options = {});

}  // namespace korvane
