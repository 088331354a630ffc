// Notifications as event records on the threaded client: the order of
// OnNotify and the typed handlers, lines that are not whole, handlers that
// fail or destroy their client (against the fake server, which sends any
// line); and every kind of event as the simulated server sends it, over TCP
// and over SSH, registered with the registration methods and registered
// again after a reconnect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClientProbe.h"
#include "SimulatedServerProcess.h"
#include "TempFolder.h"
#include "ssh_peers/SimulatedServerBehindSshd.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using ::testing::ElementsAre;
using test_util::TempFolder;

// Takes int64_t so that one helper prints the ids and numbers of every record. A negative value
// keeps its sign, which is how the "-1" of a text message's target gets into the expected texts.
std::string N(int64_t number) { return std::to_string(number); }

// One line of text per record, with what tells it apart.
std::string Describe(const TClientEnterViewEvent& e) {
  // A client_type of 0 reads as "voice" and any other value as "query". For example clid 9, ctid
  // 1, database id 11 and type 0 give "enter 9 Ann B in 1 db 11 voice".
  return "enter " + N(e.clid) + " " + e.client_nickname + " in " + N(e.ctid) + " db " + N(e.client_database_id) +
         (e.client_type ? " query" : " voice");
}
std::string Describe(const TClientLeftViewEvent& e) {
  // The quotes make an empty reasonmsg visible as ''. The channel named here is cfid, the one the
  // client left; ctid is not part of the text.
  return "left " + N(e.clid) + " from " + N(e.cfid) + " reason " + N(e.reasonid) + " '" + e.reasonmsg + "'";
}
std::string Describe(const TClientMovedEvent& e) {
  // When the line carried no invokername the text ends in "by " with the space kept, so expected
  // strings must keep it as well.
  return "moved " + N(e.clid) + " to " + N(e.ctid) + " by " + e.invokername;
}
std::string Describe(const TTextMessageEvent& e) {
  // A line without a target key shows up as "to -1", as the first test below expects for a message
  // of targetmode 3.
  return "text " + N(e.targetmode) + " '" + e.msg + "' to " + N(e.target) + " from " + N(e.invokerid) + " " +
         e.invokername;
}
std::string Describe(const TServerEditedEvent& e) {
  return "server renamed '" + e.virtualserver_name + "' by " + e.invokername;
}
std::string Describe(const TChannelEditedEvent& e) {
  return "channel " + N(e.cid) + " topic '" + e.channel_topic + "' by " + e.invokername;
}
std::string Describe(const TChannelDescriptionChangedEvent& e) { return "channel " + N(e.cid) + " description"; }
std::string Describe(const TChannelCreatedEvent& e) {
  return "channel " + N(e.cid) + " '" + e.channel_name + "' created below " + N(e.cpid) + " by " + e.invokername;
}
std::string Describe(const TChannelDeletedEvent& e) {
  return "channel " + N(e.cid) + " deleted by " + e.invokername;
}
std::string Describe(const TChannelMovedEvent& e) {
  return "channel " + N(e.cid) + " moved below " + N(e.cpid) + " at " + N(e.order);
}
std::string Describe(const TChannelPasswordChangedEvent& e) { return "channel " + N(e.cid) + " password"; }
std::string Describe(const TTokenUsedEvent& e) {
  return "token used by " + N(e.clid) + " " + e.cluid + " for group " + N(e.token1);
}

// What reached the main thread, in order: each line OnNotify saw ("line
// <event>"), each record a typed handler got, the connection events.
struct EventLog {
  // Needs no lock: the handlers that append run inside ProcessMainThreadQueue, in the same thread
  // that reads the entries. Tests compare the whole vector, so both an extra and a missing call
  // fail them.
  std::vector<std::string> entries;

  // The handlers keep a pointer to this log, so it must not be moved or copied away while the
  // client can still call them.
  void AttachAll(TThreadedKorvaneTS3& client) {
    // Adds an entry before those of the typed handlers for the same line, and also for lines that
    // yield no record. The second argument is left out of the entry.
    client.OnNotify = [this](const std::string& event, const std::string&) { entries.push_back("line " + event); };
    AttachTyped(client);
  }

  // Leaves OnNotify as it is, so without AttachAll the log holds records and connection events but
  // no "line" entries. A new kind of event needs a Record call here and a Describe overload above.
  void AttachTyped(TThreadedKorvaneTS3& client) {
    Record(client.OnClientEnterView);
    Record(client.OnClientLeftView);
    Record(client.OnClientMoved);
    Record(client.OnTextMessage);
    Record(client.OnServerEdited);
    Record(client.OnChannelEdited);
    Record(client.OnChannelDescriptionChanged);
    Record(client.OnChannelCreated);
    Record(client.OnChannelDeleted);
    Record(client.OnChannelMoved);
    Record(client.OnChannelPasswordChanged);
    Record(client.OnTokenUsed);
    client.OnConnectionLost = [this](const std::string&) { entries.push_back("lost"); };
    client.OnConnectionRestored = [this](const std::string&) { entries.push_back("restored"); };
  }

  // Event is deduced from the handler field passed in, and that picks the Describe overload. Any
  // handler set earlier in the field is replaced.
  template <class Event>
  void Record(TEventHandler<Event>& handler) {
    handler = [this](const Event& event) { entries.push_back(Describe(event)); };
  }

  // Runs the main thread's queue until an entry holds the text (false after 20 s).
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      // The entries are searched from the first one on before the queue runs, so a text that is
      // already logged returns at once. To wait for something new, pass a text that no earlier
      // entry contains. One run of the queue may also log entries beyond the awaited one.
      for (const std::string& entry : entries) {
        if (entry.find(text) != std::string::npos) return true;
      }
      ProcessMainThreadQueue(50ms);
    }
    return false;
  }
};

// ---- delivery, against lines of any shape -------------------------------------

TEST(TypedEvents, EachLineReachesOnNotifyThenItsHandlerOncePerEntryAndAWholeLineOnly) {
  FakeQueryServer server;
  auto client = test_util::Connect<TThreadedKorvaneTS3>(server);
  EventLog log;
  log.AttachAll(*client);
  // Each line tries one shape: two entries where ctid and invokername stand in the first alone,
  // escapes in msg, an event without a typed handler, a value that ends in a lone backslash, a
  // clid that is no number, and a key without a value.
  server.Push(Reply()
                  .Line("notifyclientmoved ctid=2 reasonid=1 invokerid=1 invokername=Admin invokeruid=a clid=5|clid=7")
                  .Line("notifytextmessage targetmode=3 msg=a\\sb\\p invokerid=5 invokername=Zoe invokeruid=z")
                  .Line("notifysomethingnew a=1")
                  .Line("notifytextmessage targetmode=3 msg=cut\\")
                  .Line("notifyclientleftview cfid=1 ctid=0 reasonid=8 clid=x")
                  .Line("notifychanneldeleted invokerid=0 invokername=Server invokeruid cid=4"));
  // The awaited line was pushed last, so once it is logged the five before it have been delivered
  // too.
  ASSERT_TRUE(log.WaitFor("deleted"));
  // The second moved entry still shows "to 2 by Admin", taken over from the first entry of its
  // line. The cut message and the clid "x" leave their "line" entry but no record, while the bare
  // invokeruid does not cost its line the record.
  EXPECT_THAT(log.entries, ElementsAre("line notifyclientmoved", "moved 5 to 2 by Admin", "moved 7 to 2 by Admin",
                                       "line notifytextmessage", "text 3 'a b|' to -1 from 5 Zoe",
                                       "line notifysomethingnew", "line notifytextmessage",
                                       "line notifyclientleftview", "line notifychanneldeleted",
                                       "channel 4 deleted by Server"));
}

TEST(TypedEvents, ATypedHandlerAloneHearsNotificationsAndTheOneSetAtDeliveryDecides) {
  FakeQueryServer server;
  auto client = test_util::Connect<TThreadedKorvaneTS3>(server);
  EventLog log;
  log.Record(client->OnChannelPasswordChanged);  // no OnNotify
  server.Push(Reply().Line("notifychannelpasswordchanged cid=2"));
  // The record arrives although OnNotify was never set, so one typed handler is enough for
  // notifications to be passed on.
  ASSERT_TRUE(log.WaitFor("channel 2 password"));

  server.Push(Reply().Line("notifychannelpasswordchanged cid=3"));
  server.Script(Reply().Ok());
  client->Logout();  // the notification came before this answer, so it is queued
  // Cleared while the record for channel 3 waits in the queue. Were the handler picked when the
  // line arrives, the run below would still log "channel 3 password".
  client->OnChannelPasswordChanged = nullptr;
  ProcessMainThreadQueue();
  EXPECT_THAT(log.entries, ElementsAre("channel 2 password"));
}

TEST(TypedEvents, AHandlerThatThrowsLeavesTheRestOfItsLineToRunAndLaterLinesQueued) {
  FakeQueryServer server;
  auto client = test_util::Connect<TThreadedKorvaneTS3>(server);
  EventLog log;
  log.AttachAll(*client);
  // Replaces just the handler that AttachAll set for moves; the others go on logging.
  client->OnClientMoved = [&](const TClientMovedEvent& e) {
    if (e.clid == 5) throw std::runtime_error("no room for 5");
    log.entries.push_back(Describe(e));
  };
  server.Push(Reply()
                  .Line("notifyclientmoved ctid=2 reasonid=0 clid=5|clid=7")
                  .Line("notifychanneldescriptionchanged cid=2"));
  server.Script(Reply().Ok());
  client->Logout();  // both lines came before this answer: both are queued

  // The exception reaches the caller of the queue, but not before the second entry of the same
  // line has run: "moved 7" is already logged here. The next line stays queued until the next
  // call.
  EXPECT_THROW(ProcessMainThreadQueue(), std::runtime_error);
  EXPECT_THAT(log.entries, ElementsAre("line notifyclientmoved", "moved 7 to 2 by "));
  ProcessMainThreadQueue();
  EXPECT_THAT(log.entries, ElementsAre("line notifyclientmoved", "moved 7 to 2 by ",
                                       "line notifychanneldescriptionchanged", "channel 2 description"));
}

TEST(TypedEvents, AHandlerMayDestroyItsClientAndNothingIsCalledAfterwards) {
  FakeQueryServer server;
  auto client = test_util::Connect<TThreadedKorvaneTS3>(server);
  std::vector<int64_t> moved;
  // Recorded before the reset, because destroying the client may also end the life of this lambda,
  // which is stored in it; nothing captured may be used after that.
  client->OnClientMoved = [&](const TClientMovedEvent& e) {
    moved.push_back(e.clid);
    client.reset();
  };
  server.Push(Reply().Line("notifyclientmoved ctid=2 reasonid=0 clid=5|clid=7"));
  server.Script(Reply().Ok());
  client->Logout();
  ProcessMainThreadQueue();
  EXPECT_EQ(client, nullptr);
  // The same line held clid 7 too, but its record is dropped once the handler for 5 has destroyed
  // the client.
  EXPECT_EQ(moved, (std::vector<int64_t>{5}));
}

// ---- every kind of event, from the simulated server ---------------------------

#if defined(SIMULATED_SERVER_BINARY)

// A threaded client of the simulated server's virtual server 1, over TCP or
// over SSH (sshd in front of it).
class SimulatedServerEvents : public ::testing::TestWithParam<bool> {
 protected:
  bool OverSsh() const { return GetParam(); }

  // Returns nullptr if sshd cannot run, and the tests then skip. Over SSH the login goes into the
  // constructor, so there is no Login call; over TCP the client logs in here. Either way the
  // client comes back with reconnecting switched on.
  std::unique_ptr<TThreadedKorvaneTS3> Connect() {
    if (OverSsh()) {
      if (const std::string why = test_util::SshdServer::Unavailable(); !why.empty()) {
        return nullptr;
      }
      sshd_ = std::make_unique<test_util::SimulatedServerBehindSshd>(folder_);
      auto client = std::make_unique<TThreadedKorvaneTS3>("127.0.0.1", sshd_->Sshd().Port(), sshd_->KeyLogin(),
                                                          false, 50);
      client->SetReconnect(true, 50, 400);
      return client;
    }
    server_ = std::make_unique<test_util::SimulatedServer>(folder_);
    auto client = std::make_unique<TThreadedKorvaneTS3>("127.0.0.1", server_->Port(), false, 50);
    client->SetReconnect(true, 50, 400);  // before Login: the login is remembered
    client->Login("serveradmin", "secret");
    return client;
  }

  // Members are destroyed in reverse order, so the folder outlasts the servers started in it. The
  // servers in turn outlast the client, which is a local of the test body and is gone before the
  // fixture.
  TempFolder folder_;
  std::unique_ptr<test_util::SimulatedServer> server_;
  std::unique_ptr<test_util::SimulatedServerBehindSshd> sshd_;
};

// A line for the simulated server's "testas": carried out by client clid.
void As(TThreadedKorvaneTS3& client, int64_t clid, const std::string& line) {
  // The line is sent as it stands, so callers must escape values themselves, as in "msg=a\\sb\\p".
  // The answer is checked and then released before the next command is sent.
  client.SendCommand("testas clid=" + N(clid) + " " + line, true, true);
  TError error;
  client.CheckError(error);
  client.ReleaseAnswer();
}

TEST_P(SimulatedServerEvents, EveryKindArrivesAsItsRecordInOrder) {
  auto client = Connect();
  if (!client) GTEST_SKIP() << "sshd cannot run here";
  EventLog log;
  log.AttachTyped(*client);
  client->Use(int64_t{1}, false);
  TWhoAmIResponse me;
  client->WhoAmI(me);
  const int64_t self = me.client_id;
  // The name under which the server reports this session's own actions: the system user over SSH,
  // the login name over TCP.
  const std::string selfName = OverSsh() ? test_util::SshdServer::User() : "serveradmin";
  client->ServerNotifyRegisterServer();
  client->ServerNotifyRegisterChannel();
  client->ServerNotifyRegisterTextServer();
  client->ServerNotifyRegisterTextChannel();
  client->ServerNotifyRegisterTextPrivate();
  client->ServerNotifyRegisterTokenUsed();
  // A visitor comes on its own a while after the registration for server events.
  ASSERT_TRUE(log.WaitFor("enter 8 Visitor 1")) << ::testing::PrintToString(log.entries);

  const int64_t zoe = 5;  // a voice client of the simulated server, acting as another session
  client->Execute("testcliententer", "client_nickname", "Ann B");
  As(*client, zoe, "sendtextmessage targetmode=1 target=" + N(self) + " msg=a\\sb\\p");
  client->SendTextMessage(3, 0, "to all");
  client->SendTextMessage(2, 1, "to the channel");
  As(*client, zoe, "channelcreate channel_name=Quiz\\sroom cpid=2");
  // One edit of three properties gives three records, and they arrive as description, password,
  // topic rather than in the order of the keys. Channel 4 is the one zoe created just above.
  client->ChannelEdit(4, {"channel_topic", "channel_description", "channel_password"},
                      {"new topic", "rules", "secret"});
  client->ChannelMove(4, 0, 1);
  // Two ids in one command give two records, one for each client. Client 9 is in channel 2 from
  // here on, which is why her leaving is later expected "from 2".
  client->ClientMove(std::vector<int64_t>{7, 9}, 2, "");
  client->ServerEdit("virtualserver_name", "Renamed");
  TPrivilegeKeyAddResponse key;
  client->PrivilegeKeyAdd(int64_t{7}, "", "", key);
  // The token comes from the answer to the command above, so it is escaped before it is put into a
  // raw line.
  As(*client, zoe, "privilegekeyuse token=" + client->Escape(key.token));
  client->Execute("testclientleave", std::vector<std::string>{"clid", "reasonmsg"}, {"9", "gone home"});
  client->ChannelDelete(4, true);
  // Last, as the next visitor comes a while after this one has left.
  client->SendTextMessage(1, 8, "hello");  // the visitor answers,
  client->SendTextMessage(1, 8, "bye");    // then leaves
  // This text occurs in the visitor's leave record alone, the last entry expected.
  ASSERT_TRUE(log.WaitFor("see you")) << ::testing::PrintToString(log.entries);

  const std::string bySelf = " from " + N(self) + " " + selfName;
  EXPECT_THAT(log.entries,
              ElementsAre("enter 8 Visitor 1 in 1 db 10 voice", "enter 9 Ann B in 1 db 11 voice",
                          "text 1 'a b|' to " + N(self) + " from 5 Zoë 🎧", "text 3 'to all' to -1" + bySelf,
                          "text 2 'to the channel' to -1" + bySelf, "channel 4 'Quiz room' created below 2 by Zoë 🎧",
                          "channel 4 description", "channel 4 password", "channel 4 topic 'new topic' by " + selfName,
                          "channel 4 moved below 0 at 1", "moved 7 to 2 by " + selfName, "moved 9 to 2 by " + selfName,
                          "server renamed 'Renamed' by " + selfName, "token used by 5 zoeUID+/= for group 7",
                          "left 9 from 2 reason 8 'gone home'", "channel 4 deleted by " + selfName,
                          "text 1 'hello' to 8" + bySelf, "text 1 'hi | thanks' to " + N(self) + " from 8 Visitor 1",
                          "text 1 'bye' to 8" + bySelf, "left 8 from 1 reason 8 'see you'"));
}

TEST_P(SimulatedServerEvents, AReconnectedClientIsRegisteredAgainForEveryKind) {
  auto client = Connect();
  if (!client) GTEST_SKIP() << "sshd cannot run here";
  EventLog log;
  log.AttachTyped(*client);
  client->Use(int64_t{1}, false);
  client->ServerNotifyRegisterServer();
  // Registered for channel 2 rather than for all channels, so the check below also shows that the
  // argument is repeated after the reconnect.
  client->ServerNotifyRegisterChannel(2);
  client->ServerNotifyRegisterTextServer();
  client->ServerNotifyRegisterTextChannel();
  client->ServerNotifyRegisterTextPrivate();
  client->ServerNotifyRegisterTokenUsed();

  // The server drops the connection instead of answering, so the command itself fails. The
  // reconnect then goes on by itself and is seen through the "lost" and "restored" entries.
  EXPECT_THROW(client->SendCommand("testdrop", true, true), TSocketError);
  ASSERT_TRUE(log.WaitFor("restored")) << ::testing::PrintToString(log.entries);
  TWhoAmIResponse me;
  // Asked after the reconnect, since the new session's id is the one that zoe's private message
  // has to be sent to.
  client->WhoAmI(me);
  const int64_t zoe = 5;
  client->Execute("testcliententer", "client_nickname", "Ann B");
  As(*client, zoe, "channelcreate channel_name=Below\\s2 cpid=2");
  As(*client, zoe, "channelcreate channel_name=At\\sthe\\stop");  // not below channel 2: not heard
  client->SendTextMessage(3, 0, "to all");
  client->SendTextMessage(2, 1, "to the channel");
  As(*client, zoe, "sendtextmessage targetmode=1 target=" + N(me.client_id) + " msg=to\\syou");
  TPrivilegeKeyAddResponse key;
  client->PrivilegeKeyAdd(int64_t{7}, "", "", key);
  As(*client, zoe, "privilegekeyuse token=" + client->Escape(key.token));
  ASSERT_TRUE(log.WaitFor("token used")) << ::testing::PrintToString(log.entries);

  // Visitors come to a session registered for server events whenever their
  // time has come; they are not what this test is about.
  std::erase_if(log.entries, [](const std::string& entry) { return entry.find("Visitor") != std::string::npos; });
  using ::testing::HasSubstr;
  // Ids that depend on how many visitors have come by now are left open, such as the clid and
  // database id of "Ann B". Apart from "lost" and "restored", the entries come from actions taken
  // after the reconnect, so each shows that its registration was made again.
  EXPECT_THAT(log.entries, ElementsAre("lost", "restored", HasSubstr(" Ann B in 1 "),
                                       "channel 4 'Below 2' created below 2 by Zoë 🎧", HasSubstr("text 3 'to all'"),
                                       HasSubstr("text 2 'to the channel'"), "text 1 'to you' to " + N(me.client_id) + " from 5 Zoë 🎧",
                                       "token used by 5 zoeUID+/= for group 7"));
}

TEST(SimulatedServerVisitors, ComeAndGoOnTheirOwn) {
  TempFolder folder;
  test_util::SimulatedServer server(folder, {"--visitors", "0.05"});
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false, 50);
  EventLog log;
  log.AttachTyped(client);
  client.Login("serveradmin", "secret");
  client.Use(int64_t{1}, false);
  client.ServerNotifyRegisterServer();
  // No command brings the visitors in or sends them away. The queue is not run again after this,
  // so a later leave of the second visitor cannot add a fourth entry to the three expected.
  ASSERT_TRUE(log.WaitFor("Visitor 2")) << ::testing::PrintToString(log.entries);
  EXPECT_THAT(log.entries, ElementsAre("enter 8 Visitor 1 in 1 db 10 voice", "left 8 from 1 reason 8 'time to go'",
                                       "enter 9 Visitor 2 in 1 db 11 voice"));
}

// The parameter is what OverSsh() returns: false runs a test as "Tcp", true as "Ssh".
INSTANTIATE_TEST_SUITE_P(Transports, SimulatedServerEvents, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ssh" : "Tcp"; });

#endif  // SIMULATED_SERVER_BINARY

}  // namespace
}  // namespace korvane
