// File-transfer commands: the exact line of every form and the record it
// fills, a refused set-up, and lists that are too short, on the plain and
// the threaded client.
#include <gtest/gtest.h>

#include "commands/CommandCases.h"
#include "commands/FieldListing.h"
#include "commands/RefusedCalls.h"
#include "query/commands/FileTransferFields.h"

namespace korvane {
namespace {

using namespace test_util;
using Ids = std::vector<int64_t>;
using Flags = std::vector<bool>;

// Each entry holds a name, the call with its checks, the exact line the client must send, and the
// scripted reply. The checks sit inside the lambda because the record they look at is local to it.
std::vector<CommandCase> SetUpCases() {
  return {
      {"ftinitupload",
       [](TKorvaneTS3& c) {
         TFtInitUploadResponse r;
         // After channel 5 come password, size, overwrite and resume, so true, false must show up
         // as overwrite=1 resume=0. The empty password is still sent, as a bare "cpw=".
         c.FtInitUpload(1, "/a b.txt", 5, "", 100, true, false, r);
         EXPECT_EQ(r.clientftfid, 1);
         EXPECT_EQ(r.serverftfid, 6);
         // The key travels as k\/ey, so this also covers unescaping on the way in. The extra
         // proto=1 in the reply must not disturb the other fields.
         EXPECT_EQ(r.ftkey, "k/ey");
         EXPECT_EQ(r.port, 30033);
         EXPECT_EQ(r.ip, "192.0.2.1");
         EXPECT_EQ(r.seekpos, 40);
       },
       "ftinitupload clientftfid=1 name=\\/a\\sb.txt cid=5 cpw= size=100 overwrite=1 resume=0",
       Reply().Line("clientftfid=1 serverftfid=6 ftkey=k\\/ey port=30033 ip=192.0.2.1 seekpos=40 proto=1").Ok()},
      {"ftinitupload without password, an answer without port and key",
       [](TKorvaneTS3& c) {
         TFtInitUploadResponse r;
         // Preset so that the check for "" proves something: a key missing from an accepted answer
         // overwrites the old text instead of leaving it.
         r.ftkey = "old";
         // This form has no password, so the number after the channel is the size, 7. The 65535
         // passed here is the transfer id and has nothing to do with the 65535 expected for the
         // port.
         c.FtInitUpload(65535, "/x", 5, 7, false, true, r);
         EXPECT_EQ(r.port, 65535);  // the low 16 bits of "absent", -1
         EXPECT_EQ(r.ftkey, "");
         EXPECT_EQ(r.serverftfid, 2);
       },
       "ftinitupload clientftfid=65535 name=\\/x cid=5 cpw= size=7 overwrite=0 resume=1",
       Reply().Line("clientftfid=65535 serverftfid=2 seekpos=0").Ok()},
      {"ftinitdownload keeps the low 16 bits of the port",
       [](TKorvaneTS3& c) {
         TFtInitDownloadResponse r;
         // The 10 is the seek position and goes out in the line. The size is not sent; it comes
         // back in the answer.
         c.FtInitDownload(3, "/a", 5, "pass word", 10, r);
         EXPECT_EQ(r.port, 4464);  // 70000 - 65536
         EXPECT_EQ(r.size, 1234);
         EXPECT_EQ(r.ftkey, "xyz");
       },
       "ftinitdownload clientftfid=3 name=\\/a cid=5 cpw=pass\\sword seekpos=10",
       Reply().Line("clientftfid=3 serverftfid=7 ftkey=xyz port=70000 size=1234").Ok()},
      {"ftinitdownload without password",
       [](TKorvaneTS3& c) {
         TFtInitDownloadResponse r;
         // One argument fewer than the form with a password, so the 0 is the seek position and not
         // an empty password.
         c.FtInitDownload(3, "/a", 5, 0, r);
         EXPECT_EQ(r.size, 9);
       },
       "ftinitdownload clientftfid=3 name=\\/a cid=5 cpw= seekpos=0",
       Reply().Line("clientftfid=3 serverftfid=8 ftkey=k port=30033 size=9").Ok()},
  };
}

// Two entries, separated by "|", that serve all the ftgetfileinfo cases but the empty one. The
// record follows this reply and not the request: the first of those cases asks for channel 1 twice
// and still expects channels 1 and 2.
const char* const kFileInfo = "cid=1 name=\\/a size=10 datetime=100|cid=2 name=\\/b\\sc size=20 datetime=200";

// The four lists run in parallel: index 1 in each belongs to the entry with cid=2. The name /b\sc
// must arrive as "/b c".
void ExpectFileInfo(const TFtGetFileInfoResponse& r) {
  EXPECT_EQ(r.cid, (Ids{1, 2}));
  EXPECT_EQ(r.name, (Texts{"/a", "/b c"}));
  EXPECT_EQ(r.size, (Ids{10, 20}));
  EXPECT_EQ(r.datetime, (Ids{100, 200}));
}

// These replies can carry several entries, and a record keeps one list per key. Most checks
// therefore compare whole lists, which covers their length and order too.
std::vector<CommandCase> ListCases() {
  return {
      {"ftlist",
       [](TKorvaneTS3& c) {
         TFtListResponse r;
         c.FtList(r);
         EXPECT_EQ(r.clid, (Ids{2, 3}));
         EXPECT_EQ(r.cldbid, (Ids{1, 4}));
         // The second entry has no path. An empty text takes its place, so the list stays as long
         // as the others and index 1 still means client 3.
         EXPECT_EQ(r.path, (Texts{"files/virtualserver_1/channel_5", ""}));
         EXPECT_EQ(r.name, (Texts{"a b.iso", "c"}));
         EXPECT_EQ(r.size, (Ids{1239, 5}));
         EXPECT_EQ(r.sizedone, (Ids{100, 0}));
         EXPECT_EQ(r.clientftfid, (Ids{2, 7}));
         EXPECT_EQ(r.serverftfid, (Ids{3, 8}));
         EXPECT_EQ(r.sender, (Flags{true, false}));  // 2 is not true
         // The elements hold 0 to 255, so 300 arrives as 300 - 256 = 44.
         EXPECT_EQ(r.status, (std::vector<uint8_t>{1, 44}));  // 300 keeps its low 8 bits
         // Exact comparison is fine here, since 1.5, 0.25, 0 and -1 all have exact binary forms.
         EXPECT_EQ(r.current_speed, (std::vector<double>{1.5, 0.0}));
         // A missing number reads as -1, which keeps it apart from a speed of 0 that was really
         // sent, as in current_speed above.
         EXPECT_EQ(r.average_speed, (std::vector<double>{0.25, -1.0}));  // absent
         EXPECT_EQ(r.runtime, (Ids{12, 0}));
       },
       "ftlist",
       Reply().Line("clid=2 cldbid=1 path=files\\/virtualserver_1\\/channel_5 name=a\\sb.iso size=1239 sizedone=100 "
                    "clientftfid=2 serverftfid=3 sender=1 status=1 current_speed=1.5 average_speed=0.25 runtime=12|"
                    "clid=3 cldbid=4 name=c size=5 sizedone=0 clientftfid=7 serverftfid=8 sender=2 status=300 "
                    "current_speed=0 runtime=0").Ok()},
      {"ftgetfilelist: channel and path from the first entry",
       [](TKorvaneTS3& c) {
         TFtGetFileListResponse r;
         c.FtGetFileList(2, "pw", "/dir", r);
         // The second entry starts at name and repeats neither cid nor path. Those two are single
         // values in the record, while the remaining keys give one element per entry.
         EXPECT_EQ(r.cid, 2);
         EXPECT_EQ(r.path, "/dir");
         EXPECT_EQ(r.name, (Texts{"a.txt", "sub dir"}));
         EXPECT_EQ(r.size, (Ids{10, 0}));
         EXPECT_EQ(r.datetime, (Ids{100, 200}));
         EXPECT_EQ(r.type, (Flags{true, false}));
         EXPECT_EQ(r.incompletesize, (Ids{0, 5}));
       },
       "ftgetfilelist cid=2 cpw=pw path=\\/dir",
       Reply().Line("cid=2 path=\\/dir name=a.txt size=10 datetime=100 type=1 incompletesize=0|"
                    "name=sub\\sdir size=0 datetime=200 type=0 incompletesize=5").Ok()},
      {"ftgetfilelist without password, one entry",
       [](TKorvaneTS3& c) {
         TFtGetFileListResponse r;
         c.FtGetFileList(2, "/", r);
         EXPECT_EQ(r.path, "/");
         EXPECT_EQ(r.name, (Texts{"a"}));
       },
       "ftgetfilelist cid=2 cpw= path=\\/", Reply().Line("cid=2 path=\\/ name=a size=1 datetime=1 type=1").Ok()},
      {"ftgetfileinfo, entries", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         // The three lists are joined by index, one group per channel with "|" between groups.
         // Index 1 gives "cid=1 cpw= name=\/b", so the channel is repeated even when it stays the
         // same.
         c.FtGetFileInfo(Ids{1, 1}, Texts{"", ""}, Texts{"/a", "/b"}, r);
         ExpectFileInfo(r);
       },
       "ftgetfileinfo cid=1 cpw= name=\\/a|cid=1 cpw= name=\\/b", Reply().Line(kFileInfo).Ok()},
      {"ftgetfileinfo, entries without password", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         // Without a password list each group still carries an empty cpw.
         c.FtGetFileInfo(Ids{1, 2}, Texts{"/a", "/b c"}, r);
         ExpectFileInfo(r);
       },
       "ftgetfileinfo cid=1 cpw= name=\\/a|cid=2 cpw= name=\\/b\\sc", Reply().Line(kFileInfo).Ok()},
      {"ftgetfileinfo, one entry without password", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         // The spelled-out Ids and Texts pick the list form even for a single entry.
         c.FtGetFileInfo(Ids{1}, Texts{"/a"}, r);
       },
       "ftgetfileinfo cid=1 cpw= name=\\/a", Reply().Line(kFileInfo).Ok()},
      {"ftgetfileinfo, one channel", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         // With one channel, cid and cpw are sent once and the names follow with blanks between
         // them, not "|" as in the list form.
         c.FtGetFileInfo(1, "pw", Texts{"/a", "/b"}, r);
         ExpectFileInfo(r);
       },
       "ftgetfileinfo cid=1 cpw=pw name=\\/a name=\\/b", Reply().Line(kFileInfo).Ok()},
      {"ftgetfileinfo, one channel without password: a braced channel is one channel",
       [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         const Texts names{"/a", "/b"};
         // {1} could initialise an integer or a list of one. Overload resolution prefers the plain
         // integer conversion to building a vector, and the expected line shows it: one cid, then
         // both names without "|".
         c.FtGetFileInfo({1}, names, r);
         ExpectFileInfo(r);
       },
       "ftgetfileinfo cid=1 cpw= name=\\/a name=\\/b", Reply().Line(kFileInfo).Ok()},
      {"ftgetfileinfo, one file", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         c.FtGetFileInfo(1, "pw", "/a", r);
       },
       "ftgetfileinfo cid=1 cpw=pw name=\\/a", Reply().Line(kFileInfo).Ok()},
      {"ftgetfileinfo, one file without password", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         c.FtGetFileInfo(1, "/a", r);
       },
       "ftgetfileinfo cid=1 cpw= name=\\/a", Reply().Line(kFileInfo).Ok()},
      {"ftgetfileinfo, empty lists", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         // The stale 9 shows that an answer without entries empties the list rather than leaving
         // old elements behind.
         r.cid = {9};
         // Empty lists are not refused. The command goes out without groups, and the blank after
         // its name stays in the line.
         c.FtGetFileInfo(Ids{}, Texts{}, Texts{}, r);
         EXPECT_TRUE(r.cid.empty());
       },
       "ftgetfileinfo ", Reply().Line("").Ok()},
  };
}

// These commands fill no record, so the lambdas check nothing and the sent line is the whole test.
// With several names, ftdeletefile sends cid and cpw once and puts "|" between the names; with
// none, the line ends in the blank after "cpw=". In the four-argument ftrenamefile the type of the
// second argument decides: a text is the password, a number the target channel.
std::vector<CommandCase> StorageCases() {
  return {
      {"ftstop", [](TKorvaneTS3& c) { c.FtStop(6, true); }, "ftstop serverftfid=6 delete=1"},
      {"ftstop, keeping the file", [](TKorvaneTS3& c) { c.FtStop(-1, false); }, "ftstop serverftfid=-1 delete=0"},
      {"ftdeletefile, names", [](TKorvaneTS3& c) { c.FtDeleteFile(1, "pw", Texts{"/a", "/b c"}); },
       "ftdeletefile cid=1 cpw=pw name=\\/a|name=\\/b\\sc"},
      {"ftdeletefile, one name", [](TKorvaneTS3& c) { c.FtDeleteFile(1, "pw", "/a"); },
       "ftdeletefile cid=1 cpw=pw name=\\/a"},
      {"ftdeletefile, names without password", [](TKorvaneTS3& c) { c.FtDeleteFile(1, Texts{"/a", "/b"}); },
       "ftdeletefile cid=1 cpw= name=\\/a|name=\\/b"},
      {"ftdeletefile, one name without password", [](TKorvaneTS3& c) { c.FtDeleteFile(1, "/a"); },
       "ftdeletefile cid=1 cpw= name=\\/a"},
      {"ftdeletefile, no names", [](TKorvaneTS3& c) { c.FtDeleteFile(1, Texts{}); }, "ftdeletefile cid=1 cpw= "},
      {"ftcreatedir", [](TKorvaneTS3& c) { c.FtCreateDir(1, "", "/new dir"); },
       "ftcreatedir cid=1 cpw= dirname=\\/new\\sdir"},
      {"ftrenamefile", [](TKorvaneTS3& c) { c.FtRenameFile(1, "pw", "/a", "/b"); },
       "ftrenamefile cid=1 cpw=pw oldname=\\/a newname=\\/b"},
      {"ftrenamefile into another channel", [](TKorvaneTS3& c) { c.FtRenameFile(1, "pw", 2, "t pw", "/a", "/b"); },
       "ftrenamefile cid=1 cpw=pw tcid=2 tcpw=t\\spw oldname=\\/a newname=\\/b"},
      {"ftrenamefile without password", [](TKorvaneTS3& c) { c.FtRenameFile(1, "/a", "/b"); },
       "ftrenamefile cid=1 cpw= oldname=\\/a newname=\\/b"},
      {"ftrenamefile into another channel without passwords", [](TKorvaneTS3& c) { c.FtRenameFile(1, 2, "/a", "/b"); },
       "ftrenamefile cid=1 cpw= tcid=2 tcpw= oldname=\\/a newname=\\/b"},
  };
}

// Gives the shared fixture a suite name of its own for this file's typed tests.
template <class Client>
using FileTransferCommands = Commands<Client>;
TYPED_TEST_SUITE(FileTransferCommands, ClientKinds);

// The fixture is a template that depends on the client type, so its members are found only through
// this->.
TYPED_TEST(FileTransferCommands, SetUpsSendTheirLinesAndFillTheirRecords) { this->RunAll(SetUpCases()); }
TYPED_TEST(FileTransferCommands, ListsSendTheirLinesAndFillTheirRecords) { this->RunAll(ListCases()); }
TYPED_TEST(FileTransferCommands, StorageCommandsSendTheirLines) { this->RunAll(StorageCases()); }

// A status in the data line of a set-up answer is a refusal: it raises with
// status, message and size, leaves the record as it was, and the client
// goes on. An error line is checked first.
TYPED_TEST(FileTransferCommands, RefusedSetUpRaisesAndTheClientGoesOn) {
  FakeQueryServer server;
  auto client = Connect<TypeParam>(server);
  // The answer closes with an ok error line in the first use, so the status key alone marks it as
  // a refusal.
  const std::string refusal = "clientftfid=1 status=2050 msg=file\\salready\\sexists size=100";
  TFtInitUploadResponse upload;
  // Markers for the checks below: a record that was written to before the refusal was noticed
  // would lose them.
  upload.ftkey = "untouched";
  TFtInitDownloadResponse download;
  download.size = 77;

  server.Script(Reply().Line(refusal).Ok());
  try {
    client->FtInitUpload(1, "/a", 5, 100, false, false, upload);
    // FAIL leaves the test at once, so the later steps don't run after a missed refusal.
    FAIL() << "a status must raise";
  } catch (const TTS3FtInitError& e) {
    EXPECT_EQ(e.Error().status, 2050);
    EXPECT_EQ(e.Error().message, "file already exists");
    EXPECT_EQ(e.Error().size, 100);
  }
  // The refusal has no ftkey, and a missing text reads as "". Filling the record before looking at
  // the status would have wiped the marker.
  EXPECT_EQ(upload.ftkey, "untouched");

  // The presence of the key counts, not its value.
  server.Script(Reply().Line("clientftfid=1 status=0 msg=ok").Ok());  // status 0 is a refusal too
  EXPECT_THROW(client->FtInitDownload(1, "/a", 5, 0, download), TTS3FtInitError);
  EXPECT_EQ(download.size, 77);

  // Two failures in one answer: status 2050 in the data line and 2568 in the error line.
  server.Script(Reply().Line(refusal).Error(2568, "insufficient\\sclient\\spermissions"));
  EXPECT_THROW(client->FtInitDownload(1, "/a", 5, 0, download), TTS3Error);

  // A normal answer on the same client after three failed calls. Anything left over from those
  // answers would spoil this one.
  server.Script(Reply().Line("clientftfid=1 serverftfid=9 ftkey=k port=30033 seekpos=0").Ok());
  client->FtInitUpload(1, "/a", 5, 100, false, false, upload);
  EXPECT_EQ(upload.serverftfid, 9);
}

TYPED_TEST(FileTransferCommands, FileInfoListsShorterThanTheChannelsAreRefusedUnsent) {
  // The channel list sets the number of groups, so each other list must be at least as long as it.
  ExpectRefusedUnsent<TypeParam>({
      {"passwords short", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         c.FtGetFileInfo(Ids{1, 2}, Texts{""}, Texts{"/a", "/b"}, r);
       }},
      {"names short", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         c.FtGetFileInfo(Ids{1, 2}, Texts{"", ""}, Texts{"/a"}, r);
       }},
      {"names short, without passwords", [](TKorvaneTS3& c) {
         TFtGetFileInfoResponse r;
         // Two channels against no names is refused, whereas the case with all lists empty is
         // sent.
         c.FtGetFileInfo(Ids{1, 2}, Texts{}, r);
       }},
  });
}

// Compares keys and types as text, sorted on the expected side so that the order written here
// doesn't matter. A key that is added, dropped or given another type breaks the comparison.
TEST(FileTransferListings, EachRecordReadsTheProtocolsKeysWithTheirTypes) {
  // The five keys both set-up answers share. The uint16 port is what turns 70000 into 4464 in the
  // cases above.
  const Listing setUp = {{"clientftfid", "int64"}, {"serverftfid", "int64"}, {"ftkey", "text"},
                         {"port", "uint16"},       {"ip", "text"}};
  // Each direction extends its own copy by one key: seekpos for the upload, size for the download.
  Listing upload = setUp;
  upload.emplace_back("seekpos", "int64");
  Listing download = setUp;
  download.emplace_back("size", "int64");
  EXPECT_EQ(ListingOf<TFtInitUploadResponse>(), Sorted(upload));
  EXPECT_EQ(ListingOf<TFtInitDownloadResponse>(), Sorted(download));
  EXPECT_EQ(ListingOf<TFtListResponse>(), Sorted({{"clid", "list of int64"},
                                                 {"cldbid", "list of int64"},
                                                 {"path", "list of text"},
                                                 {"name", "list of text"},
                                                 {"size", "list of int64"},
                                                 {"sizedone", "list of int64"},
                                                 {"clientftfid", "list of int64"},
                                                 {"serverftfid", "list of int64"},
                                                 {"sender", "list of bool"},
                                                 {"status", "list of uint8"},
                                                 {"current_speed", "list of double"},
                                                 {"average_speed", "list of double"},
                                                 {"runtime", "list of int64"}}));
  // Only cid and path are single values, matching the case that takes them from the first entry.
  EXPECT_EQ(ListingOf<TFtGetFileListResponse>(), Sorted({{"cid", "int64"},
                                                        {"path", "text"},
                                                        {"name", "list of text"},
                                                        {"size", "list of int64"},
                                                        {"datetime", "list of int64"},
                                                        {"type", "list of bool"},
                                                        {"incompletesize", "list of int64"}}));
  // Here cid is a list, because one answer can cover files from several channels.
  EXPECT_EQ(ListingOf<TFtGetFileInfoResponse>(), Sorted({{"cid", "list of int64"},
                                                        {"name", "list of text"},
                                                        {"size", "list of int64"},
                                                        {"datetime", "list of int64"}}));
}

}  // namespace
}  // namespace korvane
