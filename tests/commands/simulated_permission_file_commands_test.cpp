// What the simulated server answers to the permission and file-transfer
// commands, asked by the library over a real connection.
#include <gtest/gtest.h>

#include "SimulatedServerProcess.h"
#include "TempFolder.h"
#include "commands/CommandCases.h"

#ifdef SIMULATED_SERVER_BINARY

namespace korvane {
namespace {

using namespace test_util;
using Ids = std::vector<int64_t>;
using Flags = std::vector<bool>;

// The simulated server and a client logged in to it, server 1 selected.
class SimulatedServerSession {
 public:
  // Logs in and selects virtual server 1 up front, so the tests can send commands that need a
  // selected server straight away.
  SimulatedServerSession() : server_(folder_), client_("127.0.0.1", server_.Port(), false) {
    client_.Login("serveradmin", "secret");
    // The type of the first argument picks the overload: int64_t selects by server id, while a
    // uint16_t would be taken as a port.
    client_.Use(int64_t{1}, false);
  }
  TKorvaneTS3& Client() { return client_; }

 private:
  // The declaration order matters: the server is built from the folder and the client needs the
  // server's port. Destruction runs in reverse, so the client goes first and the folder last.
  TempFolder folder_;
  SimulatedServer server_;
  TKorvaneTS3 client_;
};

// The status of the TTS3FtInitError the call raises; -1 when it raises none.
template <class Call>
int64_t FtStatusOf(Call&& call) {
  // An exception of another type is not caught here and fails the test that made the call.
  try {
    call();
  } catch (const TTS3FtInitError& error) {
    return error.Error().status;
  }
  return -1;
}

TEST(SimulatedServerPermissions, CatalogueAndNumbersByName) {
  SimulatedServerSession server;
  TKorvaneTS3& client = server.Client();

  TPermissionListResponse all;
  client.PermissionList(true, all);
  // The last group end, 19, agrees with the number of permissions checked next.
  EXPECT_EQ(all.group_id_end, (Ids{7, 13, 16, 19}));
  // Stops the test on a wrong size, because front() and back() on an empty vector are undefined.
  ASSERT_EQ(all.permid.size(), 19u);
  EXPECT_EQ(all.permname.front(), "b_serverinstance_help_view");
  EXPECT_EQ(all.permdesc.back(), "Ignore bans");
  // Reuses the filled record, which shows that group ends from the earlier answer are cleared when
  // they are not asked for.
  client.PermissionList(false, all);
  EXPECT_TRUE(all.group_id_end.empty());
  EXPECT_EQ(all.permid.size(), 19u);

  TPermIDGetByNameResponse ids;
  client.PermIDGetByName(Texts{"i_client_talk_power", "b_client_ignore_bans"}, ids);
  // The numbers come back in the order of the names asked for; the next test grants by these same
  // numbers.
  EXPECT_EQ(ids.permid, (Ids{17, 19}));
  EXPECT_EQ(ErrorIdOf([&] { client.PermIDGetByName("no_such_permission", ids); }), 2562);
}

TEST(SimulatedServerPermissions, GrantsOfEachHolderAndTheQuestionsAcrossThem) {
  SimulatedServerSession server;
  TKorvaneTS3& client = server.Client();
  TGenericPermListResponse list;
  // A group without grants answers with error 1281 instead of an empty list.
  EXPECT_EQ(ErrorIdOf([&] { client.ServerGroupPermList(6, false, list); }), 1281);

  // The lists are parallel. The last one holds the skip flags: permission 17 gets true from it,
  // which is read back below.
  client.ServerGroupAddPerm(6, Ids{17, 19}, Ids{75, 1}, Flags{false, true}, Flags{true, false});
  client.ServerGroupAddPerm(6, "b_channel_create_permanent", 1, false, false);
  client.ServerGroupDelPerm(6, "b_client_ignore_bans");
  client.ServerGroupPermList(6, false, list);
  // Sorted by permission number, not by time of granting: 17 was added before 14. Permission 19 is
  // gone because it was deleted by name.
  EXPECT_EQ(list.permid, (Ids{14, 17}));
  EXPECT_EQ(list.permvalue, (Ids{1, 75}));
  EXPECT_EQ(list.permskip, (Flags{false, true}));
  client.ServerGroupPermList(6, true, list);
  EXPECT_EQ(list.permsid, (Texts{"b_channel_create_permanent", "i_client_talk_power"}));

  client.ChannelGroupAddPerm(8, "i_channel_join_power", 50);
  client.ClientAddPerm(42, 17, 30, true);
  client.ChannelClientAddPerm(4, 43, 17, 10);  // another client: not in the overview
  // The refused grant must leave nothing behind; the overview of channel 4 below has no row for
  // it.
  EXPECT_EQ(ErrorIdOf([&] { client.ChannelAddPerm(4, "no_such_permission", 1); }), 2562);

  TPermOverviewResponse overview;
  client.PermOverview(4, 42, overview);
  // Read the five lists by column. The second column is type 0, group 6, permission 17, value 75,
  // skip set; the last is type 3, channel group 8, permission 15, value 50.
  EXPECT_EQ(overview.t, (Ids{0, 0, 1, 3}));
  EXPECT_EQ(overview.id1, (Ids{6, 6, 42, 8}));
  EXPECT_EQ(overview.p, (Ids{14, 17, 17, 15}));
  EXPECT_EQ(overview.v, (Ids{1, 75, 30, 50}));
  EXPECT_EQ(overview.s, (Flags{false, true, true, false}));
  client.PermOverview(4, 42, "i_client_talk_power", overview);
  EXPECT_EQ(overview.t, (Ids{0, 1}));

  TPermFindResponse found;
  client.PermFind(17, found);
  // Type 4 is the grant to a client within a channel: id1 holds channel 4 and id2 client 43. For
  // the other types id2 is 0.
  EXPECT_EQ(found.t, (Ids{0, 1, 4}));
  EXPECT_EQ(found.id1, (Ids{6, 42, 4}));
  EXPECT_EQ(found.id2, (Ids{0, 0, 43}));

  // Grants belong to their virtual server.
  client.Use(int64_t{2}, false);
  EXPECT_EQ(ErrorIdOf([&] { client.ServerGroupPermList(6, false, list); }), 1281);
}

TEST(SimulatedServerFiles, UploadsShowAsTransfersAndIncompleteFilesUntilStopped) {
  SimulatedServerSession server;
  TKorvaneTS3& client = server.Client();
  TFtGetFileListResponse files;
  EXPECT_EQ(ErrorIdOf([&] { client.FtGetFileList(1, "/", files); }), 1281);

  client.FtCreateDir(1, "", "/docs");
  EXPECT_EQ(ErrorIdOf([&] { client.FtCreateDir(1, "", "/docs"); }), 2050);

  TFtInitUploadResponse upload;
  // The leading 5 is the caller's own transfer number, which the answer repeats. No bytes are sent
  // afterwards, so the upload stays open for the checks below.
  client.FtInitUpload(5, "/docs/a b.txt", 1, 100, false, false, upload);
  EXPECT_EQ(upload.clientftfid, 5);
  EXPECT_NE(upload.port, 0);  // the simulated server's file-transfer port, a free one
  EXPECT_NE(upload.port, 65535);
  EXPECT_EQ(upload.ftkey.size(), 32u);
  EXPECT_EQ(upload.seekpos, 0);
  // The path is still in use by the open upload, so a second one is refused even with the first
  // flag set.
  EXPECT_EQ(FtStatusOf([&] { client.FtInitUpload(6, "/docs/a b.txt", 1, 100, true, false, upload); }), 2058);
  EXPECT_EQ(FtStatusOf([&] { client.FtInitUpload(6, "/nodir/x", 1, 1, false, false, upload); }), 2054);

  TFtListResponse transfers;
  client.FtList(transfers);
  EXPECT_EQ(transfers.name, (Texts{"/docs/a b.txt"}));
  EXPECT_EQ(transfers.path, (Texts{"files/virtualserver_1/channel_1"}));
  // Also relies on the two refused uploads above having left the server's transfer number in the
  // record unchanged.
  EXPECT_EQ(transfers.serverftfid, (Ids{upload.serverftfid}));
  EXPECT_EQ(transfers.size, (Ids{100}));
  EXPECT_EQ(transfers.sender, (Flags{true}));

  client.FtGetFileList(1, "/docs", files);
  EXPECT_EQ(files.cid, 1);
  EXPECT_EQ(files.path, "/docs");
  EXPECT_EQ(files.name, (Texts{"a b.txt"}));
  // True marks a file and false a directory, as the listing of the root shows.
  EXPECT_EQ(files.type, (Flags{true}));
  EXPECT_EQ(files.incompletesize, (Ids{100}));
  client.FtGetFileList(1, "/", files);
  EXPECT_EQ(files.name, (Texts{"docs"}));
  EXPECT_EQ(files.type, (Flags{false}));

  TFtGetFileInfoResponse info;
  client.FtGetFileInfo(1, Texts{"/docs", "/docs/a b.txt"}, info);
  // Names come back as full paths in the order asked, whereas the folder listing gives bare names.
  EXPECT_EQ(info.name, (Texts{"/docs", "/docs/a b.txt"}));
  EXPECT_EQ(ErrorIdOf([&] { client.FtGetFileInfo(1, "/none", info); }), 2051);

  TFtInitDownloadResponse download;
  EXPECT_EQ(FtStatusOf([&] { client.FtInitDownload(7, "/docs/a b.txt", 1, 0, download); }), 2051);  // incomplete

  // With true the partial file goes too: the folder lists as empty afterwards, and the transfer
  // number is no longer valid.
  client.FtStop(upload.serverftfid, true);
  EXPECT_EQ(ErrorIdOf([&] { client.FtList(transfers); }), 1281);
  EXPECT_EQ(ErrorIdOf([&] { client.FtGetFileList(1, "/docs", files); }), 1281);
  EXPECT_EQ(ErrorIdOf([&] { client.FtStop(upload.serverftfid, true); }), 2053);

  // The same command removes a directory, which leaves the root empty again.
  client.FtDeleteFile(1, "/docs");
  EXPECT_EQ(ErrorIdOf([&] { client.FtGetFileList(1, "/", files); }), 1281);
}

}  // namespace
}  // namespace korvane

#endif  // SIMULATED_SERVER_BINARY
