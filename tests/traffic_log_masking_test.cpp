// Passwords never reach the raw traffic log, neither in a line sent nor in
// bytes received, however the received bytes are split into pieces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ChildProcess.h"
#include "ClientProbe.h"
#include "TempFolder.h"
#include "platform/ExecutableFolder.h"
#include "query/TrafficLogMasking.h"

namespace korvane {
namespace {

using detail::TrafficLogMasker;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::FakeQueryServer;
using testing::Reply;

const std::string kAnswer = "client_login_password=Xy+7\\/ab\n\rerror id=0 msg=ok\n\r";
const std::string kMaskedAnswer = "client_login_password=********\n\rerror id=0 msg=ok\n\r";

TEST(TrafficLogMasker, MasksAReceivedPasswordWhereverThePiecesSplit) {
  for (size_t first = 0; first <= kAnswer.size(); ++first) {
    for (size_t second = first; second <= kAnswer.size(); ++second) {
      TrafficLogMasker masker;
      std::string logged = masker.Mask(kAnswer.substr(0, first));
      logged += masker.Mask(kAnswer.substr(first, second - first));
      logged += masker.Mask(kAnswer.substr(second));
      ASSERT_EQ(logged, kMaskedAnswer) << "split at " << first << " and " << second;
    }
  }
  TrafficLogMasker byteByByte;
  std::string logged;
  for (char c : kAnswer) logged += byteByByte.Mask(std::string_view(&c, 1));
  EXPECT_EQ(logged, kMaskedAnswer);
}

TEST(TrafficLogMasker, MasksTheKeyAtTheStartOfAFieldOnly) {
  struct Cases {
    const char* traffic;
    const char* logged;
  } cases[] = {
      {"a=1 client_login_password=p1|client_login_password=p2 b=2\n\r",
       "a=1 client_login_password=********|client_login_password=******** b=2\n\r"},
      {"client_login_password=\n\r", "client_login_password=********\n\r"},
      {"x=client_login_password=kept xclient_login_password=kept client_login_passwords=kept",
       "x=client_login_password=kept xclient_login_password=kept client_login_passwords=kept"},
      {"client_login_name=client_login_password", "client_login_name=client_login_password"},
      {"notifyx client_login_password=p\n\rnext=1", "notifyx client_login_password=********\n\rnext=1"},
      // The channel passwords of the file-transfer commands, and only those keys.
      {"ftrenamefile cid=1 cpw=a\\sb tcid=2 tcpw=c|cid=3 cpw= xcpw=k cpwx=k tcp=k",
       "ftrenamefile cid=1 cpw=******** tcid=2 tcpw=********|cid=3 cpw=******** xcpw=k cpwx=k tcp=k"},
      // The key of a transfer set up, in its answer.
      {"clientftfid=1 serverftfid=2 ftkey=0123abcd port=30033 seekpos=0\n\rerror id=0 msg=ok\n\r",
       "clientftfid=1 serverftfid=2 ftkey=******** port=30033 seekpos=0\n\rerror id=0 msg=ok\n\r"},
  };
  for (const auto& c : cases) {
    TrafficLogMasker masker;
    EXPECT_EQ(masker.Mask(c.traffic), c.logged);
  }
}

TEST(TrafficLogMasker, MasksASentLineOnItsOwn) {
  EXPECT_EQ(detail::MaskSentLine("login client_login_name=serveradmin client_login_password=se\\scret\n\r"),
            "login client_login_name=serveradmin client_login_password=********\n\r");
  EXPECT_EQ(detail::MaskSentLine("clientsetserverquerylogin client_login_name=bot\n\r"),
            "clientsetserverquerylogin client_login_name=bot\n\r");
}

// ---- end to end, with the raw log of a real client ------------------------------

// Every client writes its log beside the executable, and tests run at the
// same time in separate processes: this part runs in a copy of the test
// program in a folder of its own, marked by this file.
constexpr char kOwnFolderMarker[] = "raw-log-masking-folder";

template <class Client>
void SetQueryLoginAndCheckTheLog(FakeQueryServer& server) {
  const std::string path = platform::ExecutableFolder() + "KorvaneTS3.log";
  {
    auto client = std::make_unique<Client>("127.0.0.1", server.Port(), true);
    TClientSetServerQueryLoginResponse r;
    // The value reaches the client split in pieces: a pause lets the client
    // log what it has before the rest comes.
    server.Script(Reply()
                      .Bytes("client_login_pass")
                      .Delay(std::chrono::milliseconds(50))
                      .Bytes("word=Xy+7")
                      .Delay(std::chrono::milliseconds(50))
                      .Bytes("\\/ab\n\rerror id=0 msg=ok\n\r"));
    client->ClientSetServerQueryLogin("bot", r);
    EXPECT_EQ(r.client_login_password, "Xy+7/ab");
    server.Script(Reply().Trickle(kAnswer, std::chrono::milliseconds(1)));
    client->ClientSetServerQueryLogin("bot", r);
    EXPECT_EQ(r.client_login_password, "Xy+7/ab");
  }
  const std::string log = test_util::TempFolder::Read(path);
  std::filesystem::remove(path);
  EXPECT_EQ(log, "clientsetserverquerylogin client_login_name=bot\n\r" + kMaskedAnswer +
                     "clientsetserverquerylogin client_login_name=bot\n\r" + kMaskedAnswer);
}

// The login sent again on a new connection is masked as the first one was.
void ReconnectAndCheckTheLog(FakeQueryServer& server) {
  const std::string path = platform::ExecutableFolder() + "KorvaneTS3.log";
  server.ClearReceived();
  {
    TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), true, 50);
    client.SetReconnect(true, 20, 20);
    client.Login("serveradmin", "se cret");
    server.Push(Reply().Close());
    ASSERT_TRUE(server.WaitForLines(2));
  }
  const std::string log = test_util::TempFolder::Read(path);
  std::filesystem::remove(path);
  EXPECT_EQ(server.ReceivedLines()[1], "login client_login_name=serveradmin client_login_password=se\\scret");
  const std::string masked = "login client_login_name=serveradmin client_login_password=********\n\r";
  EXPECT_THAT(log, StartsWith(masked + "error id=0 msg=ok\n\r" + masked));
  EXPECT_THAT(log, Not(HasSubstr("cret")));
}

TEST(RawLogMasking, InAFolderOfItsOwn) {
  if (!std::filesystem::exists(platform::ExecutableFolder() + kOwnFolderMarker)) {
    GTEST_SKIP() << "runs in a copy of the test program, see ReceivedPasswordIsMaskedOnBothClients";
  }
  FakeQueryServer server;
  SetQueryLoginAndCheckTheLog<TKorvaneTS3>(server);
  SetQueryLoginAndCheckTheLog<TThreadedKorvaneTS3>(server);
  ReconnectAndCheckTheLog(server);
}

TEST(RawLogMasking, ReceivedPasswordIsMaskedOnBothClients) {
  test_util::TempFolder folder;
  const std::string program =
      test_util::CopyProgram(folder, std::filesystem::read_symlink("/proc/self/exe").string(), "korvane_tests");
  folder.Write(kOwnFolderMarker, "");
  test_util::ChildProcess child(program, {"--gtest_filter=RawLogMasking.InAFolderOfItsOwn"},
                                folder.PathOf("stderr.txt"));
  EXPECT_EQ(child.Finish(), 0) << child.Output() << child.ErrorOutput();
  EXPECT_THAT(child.Output(), HasSubstr("[       OK ] RawLogMasking.InAFolderOfItsOwn"));
  EXPECT_THAT(child.Output(), Not(HasSubstr("SKIPPED")));
}

}  // namespace
}  // namespace korvane
