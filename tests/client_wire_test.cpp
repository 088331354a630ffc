// The query client against a real TCP peer: what reaches the wire, how
// answers are framed, decoded and checked, and how failures surface.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "ClientProbe.h"
#include "TempFolder.h"
#include "platform/ExecutableFolder.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using test_util::BaseProbe;
using Texts = std::vector<std::string>;

// Each test gets a server and a client already connected to it. The order of the members matters:
// the client's initializer uses the server, so the server must be declared first, and it is
// destroyed last, after the client.
class ClientWire : public ::testing::Test {
 protected:
  FakeQueryServer server;
  std::unique_ptr<BaseProbe> client = test_util::Connect<BaseProbe>(server);
};

TEST_F(ClientWire, SendsTheLineWithLfCrAndReadsTheAnswer) {
  server.Script(Reply().Line("virtualserver_id=1 x=2").Ok());
  client->SendCommand("use sid=1", true, true);
  EXPECT_EQ(server.ReceivedBytes(), "use sid=1\n\r");
  EXPECT_EQ(client->LastCommand, "use");
  // AnswerLines keeps the closing error line along with the data, while LastResponseLine gives
  // only the last data line before it.
  EXPECT_EQ(client->AnswerLines, (std::vector<std::string>{"virtualserver_id=1 x=2", "error id=0 msg=ok"}));
  EXPECT_EQ(client->LastResponseLine(), "virtualserver_id=1 x=2");

  client->SendCommand("logout", true, true);
  EXPECT_EQ(client->LastCommand, "logout");
  EXPECT_EQ(client->AnswerLines.size(), 1u);
  // An answer without data leaves this empty. The data line of the earlier "use" must not show
  // through.
  EXPECT_EQ(client->LastResponseLine(), "");

  client->SendCommand("\xC3\xA4 \xF0\x9F\x98\x80", true, true);  // UTF-8 passes byte for byte
  // The received bytes pile up over the three commands, so only the tail is compared.
  EXPECT_TRUE(server.ReceivedBytes().ends_with("\xC3\xA4 \xF0\x9F\x98\x80\n\r"));
}

// Pins where an answer ends: at a finished line that starts with lower-case "error" and a blank.
// "Error x" is therefore data. A byte that is not valid UTF-8, here FF, comes out as the
// replacement character EF BF BD, while valid multi-byte characters stay as they are.
TEST_F(ClientWire, FramesAnswersAtTheirErrorLine) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // A data line that begins with "error" (no blank) inside the first line only
      // completes when a later line begins with "error".
      {"errorless=1\n\rerror id=0 msg=ok\n\r", {"errorless=1", "error id=0 msg=ok"}},
      {"a=1\r\nb=2\n\rerror id=0\n\r", {"a=1", "b=2", "error id=0"}},  // CR LF is no line end, only a break
      {"Error x\n\rerror id=0\n\r", {"Error x", "error id=0"}},
      {"name=\xC3\xA4\xF0\x9F\x98\x80 bad=\xFF\n\rerror id=0\n\r",
       {"name=\xC3\xA4\xF0\x9F\x98\x80 bad=\xEF\xBF\xBD", "error id=0"}},
  };
  for (const auto& c : cases) {
    // Bytes are scripted raw, so each case sets its own line ends. All cases share one connection,
    // so bytes left unread by one case would turn up at the head of the next answer.
    server.Script(Reply().Bytes(c.bytes));
    client->SendCommand("cmd", true, true);
    EXPECT_EQ(client->AnswerLines, c.lines) << c.bytes;
  }
}

TEST_F(ClientWire, UnpromptedLinesLeadTheNextAnswer) {
  // These lines arrive with no command waiting for them. They are kept and not dropped, and the
  // last data line is still the one just before the error line.
  server.Push(Reply().Line("TS3").Line("Welcome"));
  server.Script(Reply().Line("data=1").Ok());
  client->SendCommand("cmd", true, true);
  EXPECT_EQ(client->AnswerLines, (std::vector<std::string>{"TS3", "Welcome", "data=1", "error id=0 msg=ok"}));
  EXPECT_EQ(client->LastResponseLine(), "data=1");
}

TEST_F(ClientWire, TricklingAnswerNeverTimesOut) {
  // The limit applies to waiting for more bytes, not to the answer as a whole. The answer has 24
  // bytes; at one byte per 20 ms it would take about 480 ms, well over the 200 ms set here.
  client->SetTimeout(200);
  server.Script(Reply().Trickle("a=1\n\rerror id=0 msg=ok\n\r", 20ms));
  client->SendCommand("cmd", true, true);
  EXPECT_EQ(client->LastResponseLine(), "a=1");
}

TEST_F(ClientWire, NoTimeoutLimitWithZero) {
  // Zero switches the limit off. Read as a limit of no time at all, it would make the delayed
  // answer fail at once.
  client->SetTimeout(0);
  server.Script(Reply().Delay(300ms).Ok());
  client->SendCommand("cmd", true, true);
  EXPECT_EQ(client->AnswerLines.size(), 1u);
}

TEST_F(ClientWire, FailedReadClosesTheConnectionSoTheLateAnswerIsNeverTaken) {
  client->SetTimeout(100);
  // The answer comes about 300 ms after the client has given up. On a connection left open,
  // "late=1" would be waiting there as the apparent answer to the next command.
  server.Script(Reply().Delay(400ms).Line("late=1").Ok());
  EXPECT_THROW(client->SendCommand("slow", true, true), TTimeoutError);
  // The next command fails clearly instead of reading the old answer.
  try {
    client->SendCommand("banadd ip=1", true, true);
    FAIL() << "a command on a dropped connection must fail";
  } catch (const TSocketError& e) {
    EXPECT_STREQ(e.TypeName(), "TSocketError");
  }
  // The peer itself must see the connection end, so it is not enough for the client to mark itself
  // as closed.
  EXPECT_TRUE(server.WaitForDisconnect());
  int64_t banid = 0;
  // A typed command fails in the same way as a raw line on the dropped connection.
  EXPECT_THROW(client->BanAdd("1.2.3.4", "", "", 0, "", banid), TSocketError);
}

TEST_F(ClientWire, ConnectionEndingMidAnswerIsATimeout) {
  // Neither reply holds a finished error line: "err" is cut off and "a=1" has no line end. An
  // orderly close and a reset both surface as TTimeoutError, not TSocketError. Each reply ends its
  // connection, so each needs its own peer and client.
  for (auto reply : {Reply().Bytes("a=1\n\rerr").Close(), Reply().Bytes("a=1").Reset()}) {
    FakeQueryServer peer;
    auto c = test_util::Connect<BaseProbe>(peer);
    peer.Script(reply);
    EXPECT_THROW(c->SendCommand("cmd", true, true), TTimeoutError);
  }
}

TEST_F(ClientWire, EmptyLineQuitAndLinesSentWithoutWaiting) {
  server.Script(Reply().Line("answer=1").Ok());
  server.Script(Reply().Line("answer=2").Ok());
  client->SendEmptyLine();                    // a server answers nothing to it
  client->SendCommand("first", false, true);  // its answer is skipped, not taken for the next
  // A line that gets no answer cannot be waited for: refused, not sent.
  EXPECT_THROW(client->SendCommand("", true, true), TUsageError);
  // Refused like the empty line above; neither of them shows up in the bytes checked below.
  EXPECT_THROW(client->SendCommand("banlist", true, false), TUsageError);
  client->SendCommand("second", true, true);
  EXPECT_EQ(client->LastResponseLine(), "answer=2");
  EXPECT_EQ(client->LastCommand, "second");
  client->Quit();
  // The four lines are the empty one, "first", "second" and "quit". Waiting is needed because the
  // client can return before the server has read what it sent.
  ASSERT_TRUE(server.WaitForLines(4));
  EXPECT_EQ(server.ReceivedBytes(), "\n\rfirst\n\rsecond\n\rquit\n\r");

  // Quit on a connection that is gone sends nothing and raises nothing.
  server.Script(Reply().Close());
  client->SetTimeout(200);
  // The peer closes without answering, which costs the client its connection and sets up the Quit
  // below.
  EXPECT_THROW(client->SendCommand("x", true, true), TTimeoutError);
  EXPECT_NO_THROW(client->Quit());
}

TEST_F(ClientWire, ConnectFailureRaisesSocketError) {
  uint16_t port;
  {
    FakeQueryServer closed;
    // The port outlives the server that held it, so the client below tries a port where nothing
    // listens any more.
    port = closed.Port();
  }
  EXPECT_THROW(TKorvaneTS3("127.0.0.1", port, false), TSocketError);
}

TEST(ClientRawLog, LogsBothDirectionsWithThePasswordMasked) {
  FakeQueryServer server;
  const std::string path = platform::ExecutableFolder() + "KorvaneTS3.log";
  {
    // The inner scope ends the client before the log is read back.
    TKorvaneTS3 client("127.0.0.1", server.Port(), true);
    server.Script(Reply().Bytes("error id=0 msg=ok\n\r"));
    // The password contains a blank, so masking has to cover the whole escaped value and not stop
    // at the first word.
    client.Login("serveradmin", "se cret pw");
    server.Script(Reply().Bytes("banid=7\n\rerror id=0 msg=ok\n\r"));
    int64_t banid;
    client.BanAdd("1.2.3.4", "", "", 0, "", banid);
    EXPECT_EQ(banid, 7);
    // Channel passwords are masked too, wherever they stand in the line.
    client.FtRenameFile(1, "secret one", 2, "secret|two", "/cpw=x", "/b");
    TFtGetFileInfoResponse info;
    // The second password is empty and is masked with the same eight stars, so the log does not
    // show that none was given.
    client.FtGetFileInfo(std::vector<int64_t>{1, 2}, Texts{"secret", ""}, Texts{"/a", "/b"}, info);
    // A second client cannot open the same log while this one writes it.
    EXPECT_THROW(TKorvaneTS3("127.0.0.1", server.Port(), true), TFileError);
  }
  const std::string log = test_util::TempFolder::Read(path);
  // The threaded client below logs to the same path, so the file must be gone for its text to be
  // compared alone.
  std::filesystem::remove(path);
  EXPECT_EQ(log,
            "login client_login_name=serveradmin client_login_password=********\n\r"
            "error id=0 msg=ok\n\r"
            "banadd ip=1.2.3.4 time=0 banreason=\n\r"
            "banid=7\n\rerror id=0 msg=ok\n\r"
            "ftrenamefile cid=1 cpw=******** tcid=2 tcpw=******** oldname=\\/cpw=x newname=\\/b\n\r"
            "error id=0 msg=ok\n\r"
            "ftgetfileinfo cid=1 cpw=******** name=\\/a|cid=2 cpw=******** name=\\/b\n\r"
            "error id=0 msg=ok\n\r");
  // "cret" is part of every password used above except the empty one, so one search covers the
  // login and the channel passwords.
  EXPECT_EQ(log.find("cret"), std::string::npos);

  // The threaded client logs the same, notifications included.
  {
    TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), true, 50);
    server.Script(Reply().Bytes("notifyx a=1\n\rerror id=0 msg=ok\n\r"));
    client.Login("serveradmin", "pw");
  }
  const std::string threadedLog = test_util::TempFolder::Read(path);
  std::filesystem::remove(path);
  EXPECT_EQ(threadedLog,
            "login client_login_name=serveradmin client_login_password=********\n\r"
            "notifyx a=1\n\rerror id=0 msg=ok\n\r");
}

// ---- the error check ---------------------------------------------------------

TEST_F(ClientWire, ErrorCheckPassesSuccessAndRaisesFailures) {
  TError error;
  EXPECT_THROW(client->CheckError(error), TUsageError);  // no answer yet

  server.Script(Reply().Line("error msg=no\\sid"));
  // An error line without an id counts as success; a raise here would fail the test.
  client->RunRaw("noid");
  server.Script(Reply().Error(1281, "database\\sempty\\sresult\\sset"));
  EXPECT_THROW(client->RunRaw("banlist"), TTS3Error);
  // The same answer 1281 raised just before. With this switch on it passes as an empty result.
  client->IgnoreEmptyResult = true;
  server.Script(Reply().Error(1281, "database\\sempty\\sresult\\sset"));
  EXPECT_NO_THROW(client->RunRaw("banlist"));

  server.Script(Reply().Error(1024, "invalid\\sserverID"));
  try {
    client->Use(int64_t{9}, false);
    FAIL();
  } catch (const TTS3Error& e) {
    EXPECT_EQ(e.Error().id, 1024);
    EXPECT_EQ(e.Error().message, "invalid serverID");
    EXPECT_EQ(e.Error().commandName, "use");
    // The answer names no permission, so the field holds -1.
    EXPECT_EQ(e.Error().failedPermID, -1);
    EXPECT_NE(std::string(e.what()).find("Befehlsname: use"), std::string::npos);
  }
}

TEST_F(ClientWire, MissingPermissionIsNamedThroughPermGet) {
  struct Case {
    const char* name;
    bool resolve;
    Reply permgetAnswer;
    std::string expectedText;
    // One line means the command alone, two mean that a permget followed it.
    size_t expectedLines;
  };
  // When the lookup is refused, a name is still given but marked with "?", since the server did
  // not confirm it. That refusal is itself a 2568, yet it starts no further lookup: the count
  // stays at two lines.
  const std::vector<Case> cases = {
      {"lookup answers", true, Reply().Line("permsid=b_serverinstance_virtualserver_list permid=4 permvalue=1").Ok(),
       "#4 (b_serverinstance_virtualserver_list)", 2},
      {"lookup refused", true, Reply().Error(2568, "insufficient\\sclient\\spermissions", 4),
       "#4 (b_serverinstance_virtualserver_list?)", 2},
      {"names off", false, Reply(), "", 1},
  };
  for (const auto& c : cases) {
    server.ClearReceived();
    client->ResolvePermNames = c.resolve;
    server.Script(Reply().Error(2568, "insufficient\\sclient\\spermissions", 4));
    // An empty Reply stands for "no lookup expected". Scripting it anyway would leave an answer
    // queued for a command that is never sent.
    if (!c.permgetAnswer.Empty()) server.Script(c.permgetAnswer);
    try {
      client->RunRaw("serverlist");
      FAIL() << c.name;
    } catch (const TTS3Error& e) {
      EXPECT_EQ(e.Error().failedPermText, c.expectedText) << c.name;
      // The error keeps the name of the command that failed, although permget was the last line
      // sent.
      EXPECT_EQ(e.Error().commandName, "serverlist") << c.name;
      EXPECT_NE(std::string(e.what()).find("Fehlendes Recht: " + c.expectedText), std::string::npos);
    }
    ASSERT_TRUE(server.WaitForLines(c.expectedLines));
    // The wait above ends once enough lines are in; this check catches a line too many.
    EXPECT_EQ(server.ReceivedLines().size(), c.expectedLines) << c.name;
    if (c.expectedLines == 2) {
      EXPECT_EQ(server.ReceivedLines()[1], "permget permid=4");
    }
  }
}

TEST_F(ClientWire, ExecuteSendsKeyValuePairs) {
  client->Execute("serveredit", Texts{"virtualserver_name", "virtualserver_maxclients"}, Texts{"My Server", "32"});
  client->Execute("instanceedit", "serverinstance_serverquery_flood_commands", "50");
  ASSERT_TRUE(server.WaitForLines(2));
  EXPECT_EQ(server.ReceivedLines(),
            (std::vector<std::string>{"serveredit virtualserver_name=My\\sServer virtualserver_maxclients=32",
                                      "instanceedit serverinstance_serverquery_flood_commands=50"}));
  // Two names with one value cannot be paired, so the call is refused, and the count below shows
  // that nothing was sent.
  EXPECT_THROW(client->Execute("serveredit", Texts{"a", "b"}, Texts{"1"}), TUsageError);
  EXPECT_EQ(server.ReceivedLines().size(), 2u);
}

}  // namespace
}  // namespace korvane
