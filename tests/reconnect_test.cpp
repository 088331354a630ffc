// Reconnecting the threaded client, as a bot that runs for days needs it:
// the simulated server drops the connection on demand ("testdrop"), the
// client connects again and sets its session up again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedServerProcess.h"
#include "TempFolder.h"
#include "breaking_proxy/BreakingProxy.h"
#include "korvane/KorvaneTS3P.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test_util::SimulatedServer;
using test_util::TempFolder;

// What reached the main thread: notifications and connection events, in order.
struct MainThreadLog {
  std::vector<std::string> entries;

  void Attach(TThreadedKorvaneTS3& client) {
    client.OnNotify = [this](const std::string& event, const std::string& data) {
      entries.push_back(event + " " + data);
    };
    client.OnConnectionLost = [this](const std::string& why) { entries.push_back("lost: " + why); };
    client.OnConnectionRestored = [this](const std::string&) { entries.push_back("restored"); };
    client.OnReconnectFailed = [this](const std::string& why) { entries.push_back("gave up: " + why); };
  }

  // Runs the main thread's queue until the entry, or the other one, arrived
  // (false after 10 s).
  bool WaitFor(const std::string& entry, const std::string& other = "\n") {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& e : entries) {
        if (e.find(entry) != std::string::npos || e.find(other) != std::string::npos) return true;
      }
      ProcessMainThreadQueue(50ms);
    }
    return false;
  }
};

void SendToServer(TThreadedKorvaneTS3& client, const std::string& text) {
  client.Execute("sendtextmessage", {"targetmode", "target", "msg"}, {"3", "0", text});
}

TEST(Reconnect, TheBotIsLoggedInSelectedAndRegisteredAgainAndTheCommandInFlightFailed) {
  TempFolder folder;
  SimulatedServer server(folder);
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false, 50);
  MainThreadLog log;
  log.Attach(client);
  client.SetReconnect(true, 50, 400);
  client.Login("serveradmin", "secret");
  client.Use(int64_t{2}, false);
  client.Execute("servernotifyregister", "event", "textserver");
  SendToServer(client, "before");
  ASSERT_TRUE(log.WaitFor("msg=before"));

  // The server drops the connection with this command on its way.
  EXPECT_THROW(client.SendCommand("testdrop", true, true), TSocketError);
  ASSERT_TRUE(log.WaitFor("restored")) << testing::PrintToString(log.entries);

  TWhoAmIResponse me;
  client.WhoAmI(me);
  EXPECT_EQ(me.client_login_name, "serveradmin");
  EXPECT_EQ(me.virtualserver_id, 2);
  SendToServer(client, "after");
  ASSERT_TRUE(log.WaitFor("msg=after"));

  EXPECT_THAT(log.entries,
              ElementsAre(HasSubstr("notifytextmessage targetmode=3 msg=before"), HasSubstr("lost: "), "restored",
                          HasSubstr("notifytextmessage targetmode=3 msg=after")));
  // The command in flight was not sent again; the login was.
  EXPECT_EQ(server.LogCount("dropping connection"), 1u);
  EXPECT_EQ(server.LogCount("login as \"serveradmin\" accepted"), 2u);
}

// Commands on their way and commands sent while the session is not yet set
// up again fail with TSocketError, here after an aborted connection.
TEST(Reconnect, EveryCommandInFlightFailsAndNoneIsRepeated) {
  TempFolder folder;
  SimulatedServer server(folder);
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false, 50);
  MainThreadLog log;
  log.Attach(client);
  client.SetReconnect(true, 300, 300);
  client.Login("serveradmin", "secret");
  client.Use(int64_t{1}, false);

  TAnswerFuture<TAnswer> drop = client.SendCommandAsync("testdrop -reset");
  // Its write may already find the connection reset; then it throws at once.
  std::optional<TAnswerFuture<int64_t>> ban;
  try {
    ban = client.BanAddAsync("192.0.2.99", "", "", 60, "in flight");
  } catch (const TSocketError&) {
  }
  EXPECT_THROW(drop.Get(), TSocketError);
  if (ban) {
    EXPECT_THROW(ban->Get(), TSocketError);
  }
  // Within the first pause: not connected yet.
  EXPECT_THROW(client.BanAddAsync("192.0.2.98", "", "", 60, "too early").Get(), TSocketError);
  ASSERT_TRUE(log.WaitFor("restored"));

  TWhoAmIResponse me;
  client.WhoAmI(me);
  EXPECT_EQ(me.virtualserver_id, 1);
  // The ban behind the drop may or may not have reached the server; it was
  // never sent a second time, and the one sent too early never went out.
  EXPECT_LE(server.LogCount("192.0.2.99"), 1u);
  EXPECT_EQ(server.LogCount("192.0.2.98"), 0u);
  EXPECT_EQ(server.LogCount("dropping connection"), 1u);
}

// A server that stays away: after the attempts allowed in a row the client
// gives up, says why once, and the connection stays ended.
TEST(Reconnect, GivesUpAfterItsAttemptsInARow) {
  TempFolder folder;
  std::optional<SimulatedServer> server(std::in_place, folder);
  TThreadedKorvaneTS3 client("127.0.0.1", server->Port(), false, 50);
  MainThreadLog log;
  log.Attach(client);
  client.SetReconnect(true, 20, 40, /*attempts=*/3);
  client.Login("serveradmin", "secret");
  server->Stop();
  server.reset();

  ASSERT_TRUE(log.WaitFor("gave up: ")) << testing::PrintToString(log.entries);
  EXPECT_TRUE(client.ReaderStopped());
  EXPECT_THAT(log.entries, ElementsAre(HasSubstr("lost: "), HasSubstr("gave up: ")));
  TWhoAmIResponse me;
  EXPECT_THROW(client.WhoAmI(me), TSocketError);
}

// A server that takes every connection but loses each one soon after (the
// proxy breaks it at its third line). With restoredNeedsProof a restored
// session lost before the program called ReconnectProved counts as a failed
// attempt, so the attempts are used up; a session that proved itself
// starts the count again.
TEST(Reconnect, RestoredSessionsLostBeforeTheyProveThemselvesUseTheAttemptsUp) {
  for (const bool proved : {false, true}) {
    SCOPED_TRACE(proved ? "proved" : "never proved");
    TempFolder folder;
    SimulatedServer server(folder);
    // Lines of a restored session: the login and the use again, then the
    // program's own.
    const size_t breakAt = proved ? 4 : 3;
    test_util::BreakingProxy proxy(server.Port(), [breakAt](size_t) {
      test_util::BreakPlan plan;
      plan.atClientLine = breakAt;
      return plan;
    });
    TThreadedKorvaneTS3 client("127.0.0.1", proxy.Port(), false, 50);
    MainThreadLog log;
    log.Attach(client);
    client.SetReconnect(true, 10, 20, /*attempts=*/3, /*restoredNeedsProof=*/true);
    client.Login("serveradmin", "secret");
    client.Use(int64_t{1}, false);
    TWhoAmIResponse me;
    size_t restorations = 0;
    while (restorations < 5 && !client.ReaderStopped()) {
      if (proved) {
        client.WhoAmI(me);
        client.ReconnectProved();
      }
      EXPECT_THROW(client.WhoAmI(me), TSocketError);
      log.entries.clear();
      ASSERT_TRUE(log.WaitFor("restored", "gave up: "));
      if (log.entries.back() == "restored") ++restorations;
    }
    EXPECT_EQ(client.ReaderStopped(), !proved) << testing::PrintToString(log.entries);
    EXPECT_EQ(restorations, proved ? 5u : 3u);
  }
}

// A bot that loses its connection again and again: each restored (and,
// when asked, proved) session makes the next loss start from the first
// pause. Were the pauses to go on doubling, the ninth loss would wait
// 50 ms * 2^8 = 12.8 s, beyond the wait for "restored"; kept at 50 ms, a
// busy machine has seconds to spare.
TEST(Reconnect, EveryRestoredSessionStartsThePausesAgain) {
  for (const bool needsProof : {false, true}) {
    SCOPED_TRACE(needsProof ? "restored sessions proved by the program" : "restored sessions taken as they stand");
    TempFolder folder;
    SimulatedServer server(folder);
    TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false, 50);
    MainThreadLog log;
    log.Attach(client);
    client.SetReconnect(true, 50, 600000, /*attempts=*/0, needsProof);
    client.Login("serveradmin", "secret");
    constexpr size_t kLosses = 10;
    for (size_t loss = 1; loss <= kLosses; ++loss) {
      SCOPED_TRACE("loss " + std::to_string(loss));
      EXPECT_THROW(client.SendCommand("testdrop", true, true), TSocketError);
      log.entries.clear();
      ASSERT_TRUE(log.WaitFor("restored")) << testing::PrintToString(log.entries);
      TWhoAmIResponse me;
      client.WhoAmI(me);
      EXPECT_EQ(me.client_login_name, "serveradmin");
      if (needsProof) client.ReconnectProved();
    }
    EXPECT_EQ(server.LogCount("dropping connection"), kLosses);
  }
}

// Off by default; and a client that quits has ended its session itself.
TEST(Reconnect, OffByDefaultOrAfterQuitAnEndedConnectionStaysEnded) {
  for (const bool quit : {false, true}) {
    TempFolder folder;
    SimulatedServer server(folder);
    TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false, 50);
    MainThreadLog log;
    log.Attach(client);
    if (quit) client.SetReconnect(true, 20, 20);
    client.Login("serveradmin", "secret");
    if (quit) {
      client.Quit();
    } else {
      EXPECT_THROW(client.SendCommand("testdrop", true, true), TSocketError);
    }
    for (int i = 0; i < 40 && !client.ReaderStopped(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(client.ReaderStopped());
    std::this_thread::sleep_for(100ms);
    ProcessMainThreadQueue();
    EXPECT_TRUE(log.entries.empty());
    TWhoAmIResponse me;
    EXPECT_THROW(client.WhoAmI(me), TSocketError);
    EXPECT_EQ(server.LogCount("login as"), 1u);
  }
}

}  // namespace
}  // namespace korvane
