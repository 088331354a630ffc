// The first line a connection brings, on both clients: what a query
// server, an SSH server and other peers greet with, a peer that says
// nothing, and one that hangs up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ClientProbe.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;

// The fixture holds nothing; it lets the typed suite run each test body once per client, with
// TypeParam naming the one under test. A test added here may therefore use only calls that both
// clients offer.
template <class Client>
class Greeting : public ::testing::Test {};
using BothClients = ::testing::Types<TKorvaneTS3, TThreadedKorvaneTS3>;
TYPED_TEST_SUITE(Greeting, BothClients);

TYPED_TEST(Greeting, IsTheFirstLineWhateverEndsIt) {
  struct Case {
    const char* name;
    Reply greeting;
    std::string first;
  };
  // The last case sends 600 bytes so that more than the 512 kept are on hand and the cut shows.
  const std::vector<Case> cases = {
      {"a query server", Reply().Line("TS3").Line("Welcome to the query interface."), "TS3"},
      {"an SSH server, its line ended by CR LF", Reply().Bytes("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"),
       "SSH-2.0-OpenSSH_9.2p1 Debian-2"},
      {"a line ended by LF alone, arriving byte by byte", Reply().Trickle("HTTP/1.0 400 Bad Request\n", 2ms),
       "HTTP/1.0 400 Bad Request"},
      {"a banned address: an error line, then the end", Reply().Line("error id=3329 msg=you\\sare\\sbanned").Close(),
       "error id=3329 msg=you\\sare\\sbanned"},
      {"bytes that never end a line: the first 512 of them", Reply().Bytes(std::string(600, 'x')),
       std::string(512, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeQueryServer server;
    // The greeting has to be set before the client connects, since it is played on connection.
    server.OnConnect(c.greeting);
    auto client = test_util::Connect<TypeParam>(server);
    EXPECT_EQ(client->Greeting(5000), c.first);
    // A timeout of 0 leaves no time for another line to arrive, so this passes only if the first
    // call stored its result.
    EXPECT_EQ(client->Greeting(0), c.first);  // kept
  }
}

TYPED_TEST(Greeting, APeerThatSaysNothingOrHangsUpIsNoQueryServer) {
  {
    // Nothing is set for the connection, so it stays open without a byte and the 200 ms run out: a
    // timeout, unlike the socket error expected below when the peer closes.
    FakeQueryServer silent;
    auto client = test_util::Connect<TypeParam>(silent);
    EXPECT_THROW(client->Greeting(200), TTimeoutError);
    // Asking changed nothing: commands work as before.
    silent.Script(Reply().Line("banid=4").Ok());
    int64_t banid = 0;
    client->BanAdd("192.0.2.1", "", "", 0, "", banid);
    EXPECT_EQ(banid, 4);
  }
  FakeQueryServer server;
  server.OnConnect(Reply().Close());
  auto client = test_util::Connect<TypeParam>(server);
  EXPECT_THROW(client->Greeting(5000), TSocketError);
}

TYPED_TEST(Greeting, TheCommandsAfterItGetTheirOwnAnswers) {
  FakeQueryServer server;
  // Greeting returns "TS3" alone. The welcome line after it must not be taken for part of the
  // first command's answer.
  server.OnConnect(Reply().Line("TS3").Line("Welcome to the query interface."));
  auto client = test_util::Connect<TypeParam>(server);
  ASSERT_EQ(client->Greeting(5000), "TS3");
  // The two ids differ so that answers shifted by one command would show.
  server.Script(Reply().Line("banid=5").Ok());
  server.Script(Reply().Line("banid=6").Ok());
  int64_t banid = 0;
  client->BanAdd("192.0.2.1", "", "", 0, "", banid);
  EXPECT_EQ(banid, 5);
  client->BanAdd("192.0.2.2", "", "", 0, "", banid);
  EXPECT_EQ(banid, 6);
}

}  // namespace
}  // namespace korvane
