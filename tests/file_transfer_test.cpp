// Whole file transfers against the simulated server: set up on its query
// port, bytes over its file-transfer port, through the plain and the
// threaded client.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "SimulatedServerProcess.h"
#include "TempFolder.h"
#include "TransferBytes.h"
#include "korvane/FileTransfer.h"
#include "platform/TcpConnect.h"

#ifdef SIMULATED_SERVER_BINARY

namespace korvane {
namespace {

using namespace test_util;

// A 64-bit constant, so products such as 100 * kMegabyte are computed in int64_t and compare
// directly with the sizes the transfer calls report.
constexpr int64_t kMegabyte = int64_t{1} << 20;

// The simulated server, a client of the given kind logged in with server 1
// selected, and a folder for local files.
template <class ClientKind>
class TransferSession {
 public:
  // The server is built from folder_ and the client from the server's port, so this relies on the
  // order in which the members are declared.
  TransferSession() : server_(folder_) {
    // The choice is made at compile time because the threaded client is built here with one
    // argument more than the plain one. After that both are used through the TKorvaneTS3 base.
    if constexpr (std::is_same_v<ClientKind, TThreadedKorvaneTS3>) {
      client_ = std::make_unique<ClientKind>("127.0.0.1", server_.Port(), false, 50);
    } else {
      client_ = std::make_unique<ClientKind>("127.0.0.1", server_.Port(), false);
    }
    // Login comes before the server is selected, and both are done here so that each test starts
    // with a session ready for file commands.
    client_->Login("serveradmin", "secret");
    client_->Use(int64_t{1}, false);
  }
  TKorvaneTS3& Client() { return *client_; }
  const TempFolder& Folder() const { return folder_; }
  // The names in the local folder, the server's error log among them.
  std::vector<std::string> LocalNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.PathOf(""))) {
      // The server's log is left out of the result, so an empty list means that no test or
      // transfer has left anything in the folder.
      if (entry.path().filename() != "server-stderr.txt") names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no specified order; sorting lets callers compare with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // Keep this order: members are built top down and destroyed bottom up, so the client goes before
  // the server it talks to, and the folder handed to the server goes last.
  TempFolder folder_;
  SimulatedServer server_;
  std::unique_ptr<TKorvaneTS3> client_;
};

// What the progress callback reported.
struct ProgressLog {
  std::vector<std::pair<int64_t, int64_t>> reports;
  TTransferOptions Options(TTransferOptions options = {}) {
    // Only the progress callback is replaced; the caller's other options, such as resume, pass
    // through. The callback holds this, so the log must outlive the transfer that uses the
    // returned options.
    options.progress = [this](int64_t done, int64_t total) { reports.emplace_back(done, total); };
    return options;
  }
  // Starts at `from`, never goes back, ends with every byte.
  void ExpectRunFrom(int64_t from, int64_t total) const {
    // Stops here when nothing was reported, since front() and back() need an element. Even an
    // empty file must report once: for size 0 a single (0, 0) satisfies both the first and the
    // last check.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), std::make_pair(from, total));
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
    // Equal neighbours are allowed, so a repeated report passes and only a step backwards fails.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);
  }
};

// The size and incompletesize the server lists for a file of channel 1's
// root; -1 and -1 when it lists none.
std::pair<int64_t, int64_t> ListedSize(TKorvaneTS3& client, const std::string& name) {
  TFtGetFileListResponse files;
  // An empty folder is answered with error 1281 rather than an empty list, so it is turned into
  // the same "not listed" pair as a name that is not found.
  if (ErrorIdOf([&] { client.FtGetFileList(1, "/", files); }) == 1281) return {-1, -1};
  for (size_t i = 0; i < files.name.size(); ++i) {
    // Listed names carry no leading slash while the names used for transfers do, hence the added
    // "/".
    if ("/" + files.name[i] == name) return {files.size[i], files.incompletesize[i]};
  }
  return {-1, -1};
}

// What the server holds of the file, downloaded whole.
std::string ServerCopy(TKorvaneTS3& client, const TServerFile& file) {
  std::string received;
  DownloadBuffer(client, file, received);
  return received;
}

// The error id of "ftlist": 1281 (empty result) when no transfer runs.
int64_t FtListErrorId(TKorvaneTS3& client) {
  TFtListResponse transfers;
  return ErrorIdOf([&] { client.FtList(transfers); });
}

// The fixture is empty and serves only to carry the client type; each TYPED_TEST runs once per
// type in ClientKinds and builds its own session.
template <class Client>
class FileTransfers : public ::testing::Test {};
using ClientKinds = ::testing::Types<TKorvaneTS3, TThreadedKorvaneTS3>;
TYPED_TEST_SUITE(FileTransfers, ClientKinds);

// The two server files are crossed: the one uploaded from a buffer is downloaded to a file, and
// the one uploaded from a file is downloaded to a buffer. One round thus covers all four calls.
TYPED_TEST(FileTransfers, UploadsAndDownloadsKeepEveryByteFromBuffersAndFiles) {
  TransferSession<TypeParam> session;
  TKorvaneTS3& client = session.Client();
  // Size 0 is the edge case where no data bytes travel. The second round reuses source.bin and
  // target.bin, so the local folder still holds just two names.
  for (const int64_t size : {int64_t{0}, int64_t{1024}}) {
    SCOPED_TRACE(size);
    const std::string bytes = PatternBytes(static_cast<size_t>(size), 7);
    const TServerFile fromBuffer{.cid = 1, .name = "/buffer-" + std::to_string(size) + ".bin"};
    const TServerFile fromFile{.cid = 1, .name = "/file-" + std::to_string(size) + ".bin"};

    ProgressLog upload;
    const TTransferResult sent = UploadBuffer(client, fromBuffer, bytes, upload.Options());
    EXPECT_EQ(sent.size, size);
    EXPECT_EQ(sent.moved, size);
    upload.ExpectRunFrom(0, size);
    UploadFile(client, fromFile, session.Folder().Write("source.bin", bytes));
    EXPECT_EQ(ListedSize(client, fromFile.name), std::make_pair(size, int64_t{0}));

    ProgressLog download;
    // Starts with old content, so the empty download passes only if the buffer is really replaced
    // and not left alone or appended to.
    std::string received = "old";
    DownloadBuffer(client, fromFile, received, download.Options());
    EXPECT_EQ(received, bytes);
    download.ExpectRunFrom(0, size);
    const std::string target = session.Folder().PathOf("target.bin");
    DownloadFile(client, fromBuffer, target);
    EXPECT_EQ(TempFolder::Read(target), bytes);
    // Exactly these two names also shows that the finished download left no temporary file behind.
    EXPECT_EQ(session.LocalNames(), (std::vector<std::string>{"source.bin", "target.bin"}));
  }
  // The transfers are over on the server too.
  EXPECT_EQ(FtListErrorId(client), 1281);
}

TEST(FileTransfers, HundredMegabytesTravelBothWays) {
  TransferSession<TKorvaneTS3> session;
  TKorvaneTS3& client = session.Client();
  const std::string bytes = PatternBytes(static_cast<size_t>(100 * kMegabyte), 100);
  const std::string source = session.Folder().Write("big.bin", bytes);
  const TServerFile file{.cid = 1, .name = "/big.bin"};

  ProgressLog upload;
  UploadFile(client, file, source, upload.Options());
  upload.ExpectRunFrom(0, 100 * kMegabyte);
  EXPECT_EQ(ListedSize(client, file.name), std::make_pair(100 * kMegabyte, int64_t{0}));

  const std::string target = session.Folder().PathOf("big-again.bin");
  ProgressLog download;
  DownloadFile(client, file, target, download.Options());
  download.ExpectRunFrom(0, 100 * kMegabyte);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would try to print both 100 MB strings on a
  // difference.
  EXPECT_TRUE(TempFolder::Read(target) == bytes) << "the downloaded file differs";
}

// An upload whose client went away after part of the file: the raw data
// connection of this test sends the key and that part, then closes.
void UploadPartThenVanish(TKorvaneTS3& client, const TServerFile& file, const std::string& bytes, size_t part) {
  TFtInitUploadResponse answer;
  // The full size is announced although only a part will follow; that gap is what makes the server
  // keep the file as incomplete.
  client.FtInitUpload(1, file.name, file.cid, static_cast<int64_t>(bytes.size()), false, false, answer);
  const int socket = platform::ConnectTcp("127.0.0.1", answer.port);
  const std::string sent = answer.ftkey + bytes.substr(0, part);
  // MSG_NOSIGNAL makes a closed peer show up as a failed send instead of a SIGPIPE that would end
  // the test program. A short count fails too, as the tests rely on the exact part.
  ASSERT_EQ(::send(socket, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
  ::shutdown(socket, SHUT_WR);
  char end;
  // Only the sending half was shut down, so this read can still wait for the server's end. Without
  // the wait, the next command could reach the server before it had stored the part.
  ASSERT_EQ(::recv(socket, &end, 1, 0), 0);  // the server has taken the part and ended the transfer
  ::close(socket);
}

TYPED_TEST(FileTransfers, AnInterruptedUploadResumesWhereTheServerStopped) {
  TransferSession<TypeParam> session;
  TKorvaneTS3& client = session.Client();
  const std::string bytes = PatternBytes(static_cast<size_t>(3 * kMegabyte), 3);
  const TServerFile file{.cid = 1, .name = "/resumed.bin"};
  // 1048576 + 17 = 1048593 bytes, deliberately off a megabyte boundary, so a resume point rounded
  // to whole blocks would be noticed. The resumed upload then has 3145728 - 1048593 = 2097135
  // bytes to move.
  const size_t part = static_cast<size_t>(kMegabyte) + 17;
  UploadPartThenVanish(client, file, bytes, part);
  // For a partial file the server lists the bytes it holds as size and the announced total as
  // incompletesize; a complete file has 0 there.
  EXPECT_EQ(ListedSize(client, file.name), std::make_pair(static_cast<int64_t>(part), 3 * kMegabyte));

  ProgressLog resume;
  const TTransferResult result = UploadBuffer(client, file, bytes, resume.Options({.resume = true}));
  EXPECT_EQ(result.resumedAt, static_cast<int64_t>(part));
  EXPECT_EQ(result.moved, 3 * kMegabyte - static_cast<int64_t>(part));
  resume.ExpectRunFrom(static_cast<int64_t>(part), 3 * kMegabyte);

  EXPECT_TRUE(ServerCopy(client, file) == bytes) << "the resumed file differs";
}

TYPED_TEST(FileTransfers, ACancelledUploadIsStoppedOnTheServerAndKeptOnlyWhenAsked) {
  TransferSession<TypeParam> session;
  TKorvaneTS3& client = session.Client();
  const std::string bytes = PatternBytes(static_cast<size_t>(8 * kMegabyte), 8);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "deleted");
    const TServerFile file{.cid = 1, .name = keep ? "/kept.bin" : "/deleted.bin"};
    TTransferCancel cancel;
    TTransferOptions options{.cancel = &cancel, .keepPartialOnCancel = keep};
    options.progress = [&](int64_t done, int64_t) {
      // Tested with >= because reports need not land on exactly 2 MB. Cancelling from the callback
      // stops the upload at a known stage, with most of the 8 MB still to go.
      if (done >= 2 * kMegabyte) cancel.Cancel();
    };
    EXPECT_THROW(UploadBuffer(client, file, bytes, options), TTransferCancelledError);

    // Asked straight after the exception, so the upload call must have ended the server's transfer
    // before it threw.
    EXPECT_EQ(FtListErrorId(client), 1281);
    if (!keep) {
      EXPECT_EQ(ListedSize(client, file.name).first, -1);
      continue;
    }
    EXPECT_EQ(ListedSize(client, file.name).second, 8 * kMegabyte);  // incomplete
    // Resuming to a matching whole copy shows that the kept part was usable, not merely listed.
    UploadBuffer(client, file, bytes, {.resume = true});
    EXPECT_TRUE(ServerCopy(client, file) == bytes) << "the resumed file differs";
  }
}

TYPED_TEST(FileTransfers, ACancelledDownloadLeavesNoFileAndTheServersFileAlone) {
  TransferSession<TypeParam> session;
  TKorvaneTS3& client = session.Client();
  const std::string bytes = PatternBytes(static_cast<size_t>(4 * kMegabyte), 4);
  const TServerFile file{.cid = 1, .name = "/kept-on-server.bin"};
  UploadBuffer(client, file, bytes);

  // A folder of its own keeps the server's log out of the listings below, which count every entry.
  std::filesystem::create_directories(session.Folder().PathOf("sub"));
  const std::string target = session.Folder().PathOf("sub/target.bin");
  TTransferCancel cancel;
  std::vector<std::string> namesMidway;
  TTransferOptions options{.cancel = &cancel};
  options.progress = [&](int64_t done, int64_t) {
    if (done < kMegabyte) return;
    for (const auto& entry : std::filesystem::directory_iterator(session.Folder().PathOf("sub"))) {
      // Names are appended on each report past 1 MB, so the later check for one name also fails if
      // progress is reported again after the cancel.
      namesMidway.push_back(entry.path().filename().string());
    }
    cancel.Cancel();
  };
  // A try block instead of EXPECT_THROW, because the byte counts carried by the exception are
  // checked as well.
  try {
    DownloadFile(client, file, target, options);
    ADD_FAILURE() << "the download was not cancelled";
  } catch (const TTransferCancelledError& cancelled) {
    EXPECT_GE(cancelled.Done(), kMegabyte);
    EXPECT_EQ(cancelled.Total(), 4 * kMegabyte);
  }
  // Midway only a hidden file beside the target; afterwards nothing at all.
  ASSERT_EQ(namesMidway.size(), 1u);
  EXPECT_TRUE(namesMidway[0].starts_with(".target.bin.")) << namesMidway[0];
  EXPECT_TRUE(std::filesystem::is_empty(session.Folder().PathOf("sub")));

  EXPECT_EQ(FtListErrorId(client), 1281);
  EXPECT_TRUE(ServerCopy(client, file) == bytes);
}

TEST(FileTransfers, RefusedOrContradictoryRequestsMoveNothing) {
  TransferSession<TThreadedKorvaneTS3> session;
  TKorvaneTS3& client = session.Client();
  const TServerFile file{.cid = 1, .name = "/there.txt"};
  UploadBuffer(client, file, "first");

  const std::string target = session.Folder().PathOf("missing.txt");
  EXPECT_THROW(DownloadFile(client, {.cid = 1, .name = "/missing.txt"}, target), TTS3FtInitError);
  EXPECT_THROW(UploadBuffer(client, file, "second"), TTS3FtInitError);  // exists, no overwrite
  EXPECT_THROW(UploadBuffer(client, file, "second", {.overwrite = true, .resume = true}), TUsageError);
  TTransferCancel cancelledEarly;
  // Cancelled before the call starts: even with overwrite allowed, the upload must throw and leave
  // the stored "first" untouched.
  cancelledEarly.Cancel();
  EXPECT_THROW(UploadBuffer(client, file, "second", {.cancel = &cancelledEarly, .overwrite = true}),
               TTransferCancelledError);
  // The refused download must not create missing.txt, not even as an empty file.
  EXPECT_TRUE(session.LocalNames().empty());

  EXPECT_EQ(ServerCopy(client, file), "first");
  // The same upload with overwrite alone goes through, which shows that the earlier attempts
  // failed because of their options or the early cancel.
  UploadBuffer(client, file, "second", {.overwrite = true});
  EXPECT_EQ(ServerCopy(client, file), "second");
}

}  // namespace
}  // namespace korvane

#endif  // SIMULATED_SERVER_BINARY
