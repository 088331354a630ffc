// The server's flood limit and idle connections: the decisions (pacing
// window, the wait a flood refusal names, the pauses between reconnects,
// what a session set up) on their own, then pacing, flood retry and
// keep-alive against the simulated server with its flood limit or idle
// timeout switched on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedServerProcess.h"
#include "TempFolder.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3P.h"
#include "query/FloodControl.h"
#include "threaded/SessionMemory.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using detail::FloodClock;
using ::testing::ElementsAre;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;

// ---- the decisions ---------------------------------------------------------------

TEST(FloodWindow, TheNextLineWaitsUntilTheOldestOfTheLimitLeavesThePeriod) {
  struct Case {
    const char* name;
    int32_t commands;
    int32_t periodMs;
    std::vector<int> sentAtMs;
    int nowMs;
    int nextMs;
  } cases[] = {
      {"off", 0, 1000, {0, 0, 0, 0}, 5, 5},
      {"below the limit", 3, 1000, {0, 10}, 20, 20},
      {"at the limit", 3, 1000, {0, 10, 20}, 30, 1000},
      {"the window slides", 3, 1000, {0, 10, 20, 1000}, 1000, 1010},
      {"the period has passed", 3, 1000, {0, 10, 20}, 1500, 1500},
      {"one per period", 1, 300, {100}, 150, 400},
  };
  const FloodClock::time_point start{};
  for (const Case& c : cases) {
    detail::FloodWindow window(c.commands, std::chrono::milliseconds(c.periodMs));
    for (int at : c.sentAtMs) window.Sent(start + std::chrono::milliseconds(at));
    EXPECT_EQ(window.NextSend(start + std::chrono::milliseconds(c.nowMs)), start + std::chrono::milliseconds(c.nextMs))
        << c.name;
  }
}

TEST(FloodRetryWait, WaitsWhatTheRefusalNamesWhileRetriesAreLeft) {
  const std::string flooding = "error id=524 msg=client\\sis\\sflooding extra_msg=please\\swait\\s";
  struct Case {
    std::string errorLine;
    int32_t retriesSoFar;
    int32_t maxRetries;
    std::optional<std::chrono::milliseconds> wait;
  } cases[] = {
      {flooding + "1\\sseconds", 0, 3, 1s},
      {flooding + "7\\sseconds", 2, 3, 7s},
      {flooding + "1.5\\sseconds", 0, 3, 2s},
      {flooding + "2.0\\sseconds", 0, 3, 2s},
      {"error id=524 msg=client\\sis\\sflooding", 0, 3, 1s},  // no wait named
      {"error id=524 msg=client\\sis\\sflooding extra_msg=slow\\sdown", 0, 3, 1s},
      {flooding + "1\\sseconds", 3, 3, std::nullopt},  // the retries are used up
      {flooding + "1\\sseconds", 0, 0, std::nullopt},  // retry is off
      {"error id=0 msg=ok", 0, 3, std::nullopt},
      {"error id=1538 msg=invalid\\sparameter extra_msg=wait\\s2", 0, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::FloodRetryWait(c.errorLine, c.retriesSoFar, c.maxRetries), c.wait) << c.errorLine;
  }
}

TEST(ReconnectBackoff, PausesDoubleUpToTheLongestAndStartAgainOnceConnected) {
  detail::ReconnectBackoff backoff(100ms, 700ms);
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 5; ++i) pauses.push_back(backoff.Next());
  EXPECT_THAT(pauses, ElementsAre(100ms, 200ms, 400ms, 700ms, 700ms));
  backoff.Reset();
  EXPECT_EQ(backoff.Next(), 100ms);
}

TEST(SessionMemory, ReplaysLoginServerAndRegistrationsAsTheyStand) {
  detail::SessionMemory memory;
  EXPECT_TRUE(memory.Replay().empty());
  memory.Accepted("login client_login_name=a client_login_password=old\n\r");
  memory.Accepted("use sid=1");
  memory.Accepted("servernotifyregister event=textserver");
  memory.Accepted("banadd ip=192.0.2.1");  // nothing the session stands on
  memory.Accepted("use sid=2");            // the later selection counts
  memory.Accepted("login client_login_name=b client_login_password=new");
  memory.Accepted("servernotifyregister event=channel id=0");
  memory.Accepted("servernotifyregister event=textserver");  // once is enough
  EXPECT_THAT(memory.Replay(), ElementsAre("login client_login_name=b client_login_password=new", "use sid=2",
                                           "servernotifyregister event=textserver",
                                           "servernotifyregister event=channel id=0"));
  memory.Accepted("servernotifyunregister");
  EXPECT_THAT(memory.Replay(), ElementsAre("login client_login_name=b client_login_password=new", "use sid=2"));
  memory.Accepted("logout");
  EXPECT_TRUE(memory.Replay().empty());
}

// ---- on the wire -----------------------------------------------------------------

using test_util::ErrorIdOf;
using test_util::SimulatedServer;
using test_util::TempFolder;

constexpr char kRefusedAsFlooding[] = "refused as flooding";

// Short polls keep the threaded client's checks of silence and idleness quick.
template <class Client>
std::unique_ptr<Client> ConnectTo(uint16_t port) {
  if constexpr (std::is_same_v<Client, TThreadedKorvaneTS3>) {
    return std::make_unique<Client>("127.0.0.1", port, false, 50);
  } else {
    return std::make_unique<Client>("127.0.0.1", port, false);
  }
}

template <class Client>
class OnBothClients : public ::testing::Test {};
using BothClients = ::testing::Types<TKorvaneTS3, TThreadedKorvaneTS3>;
TYPED_TEST_SUITE(OnBothClients, BothClients);

// Four lines per half second: the fifth line in a row is refused, the
// refusal naming a wait of 1 s.
TYPED_TEST(OnBothClients, FloodRetryGetsEveryCommandThroughAndWithoutItTheRefusalReachesTheCaller) {
  TempFolder folder;
  SimulatedServer server(folder, {"--flood-limit", "4/0.5"});
  auto client = ConnectTo<TypeParam>(server.Port());
  client->SetFloodRetry(3);
  client->Login("serveradmin", "secret");
  client->Use(int64_t{1}, false);
  for (int i = 0; i < 5; ++i) {
    TWhoAmIResponse me;
    client->WhoAmI(me);
    EXPECT_EQ(me.virtualserver_id, 1);
  }
  // A raw line waited for is sent again as well.
  client->SendCommand("version", true, true);
  EXPECT_EQ(client->GetStr("version"), "3.13.7");
  client->ReleaseAnswer();
  EXPECT_GE(server.LogCount(kRefusedAsFlooding), 1u);

  client->SetFloodRetry(0);
  int64_t refused = 0;
  for (int i = 0; i < 6 && refused == 0; ++i) {
    refused = ErrorIdOf([&] {
      TWhoAmIResponse me;
      client->WhoAmI(me);
    });
  }
  EXPECT_EQ(refused, 524);
}

TYPED_TEST(OnBothClients, FloodRetryGivesUpAfterTheGivenNumberOfRetries) {
  FakeQueryServer server;
  server.SetHandler([](const std::string&) {
    return Reply().Line("error id=524 msg=client\\sis\\sflooding extra_msg=please\\swait\\s0\\sseconds");
  });
  auto client = ConnectTo<TypeParam>(server.Port());
  client->SetFloodRetry(2);
  EXPECT_EQ(ErrorIdOf([&] { client->Execute("whoami", std::vector<std::string>{}, {}); }), 524);
  EXPECT_THAT(server.ReceivedLines(), ElementsAre("whoami", "whoami", "whoami"));

  // A line whose beginning went out in an earlier write is not sent again.
  server.ClearReceived();
  client->SendCommand("version", /*waitForAnswer=*/false, /*appendLineEnd=*/false);
  client->SendCommand("", /*waitForAnswer=*/true, /*appendLineEnd=*/true);
  EXPECT_EQ(ErrorIdOf([&] {
              TError error;
              client->CheckError(error);
            }),
            524);
  EXPECT_THAT(server.ReceivedLines(), ElementsAre("version"));
}

// The server closes a connection idle for 0.8 s; the keep-alive goes out
// after 0.15 s without a line (a wide margin for a busy machine).
TYPED_TEST(OnBothClients, KeepAliveKeepsAnIdleConnectionAndItsAnswerReachesNobody) {
  TempFolder folder;
  SimulatedServer server(folder, {"--idle-timeout", "0.8"});
  for (const bool keepAlive : {true, false}) {
    auto client = ConnectTo<TypeParam>(server.Port());
    client->SetKeepAlive(keepAlive ? 150 : 0);
    client->Login("serveradmin", "secret");
    EXPECT_FALSE(client->KeepAlive());  // a line has just left
    const auto idleUntil = std::chrono::steady_clock::now() + 1600ms;
    while (std::chrono::steady_clock::now() < idleUntil) {
      // The plain client reads only inside a command: its program sends the
      // keep-alive; the threaded client's reader sends it by itself.
      if constexpr (std::is_same_v<TypeParam, TKorvaneTS3>) client->KeepAlive();
      std::this_thread::sleep_for(50ms);
    }
    TVersionResponse version;
    if (!keepAlive) {
      // The server has closed the connection.
      EXPECT_THROW(client->Version(version), TKorvaneError);
      continue;
    }
    // Still the same session, and each answer its own command's.
    client->Version(version);
    EXPECT_EQ(version.version, "3.13.7");
    TWhoAmIResponse me;
    client->WhoAmI(me);
    EXPECT_EQ(me.client_login_name, "serveradmin");
  }
}

// Every line counts as the last one, paced or not: right after a line no
// keep-alive is due, so that a paced connection never spends its budget on
// keep-alives. A round waits for the keep-alive to fall due, sends it and
// asks again at once, then sends a command and asks again; it proves
// something only when the machine did not stall for the interval meanwhile,
// and is then tried again.
TEST(KeepAlive, IsNotDueRightAfterALineWithPacingOnOrOff) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kInterval = 300ms;
  for (const bool paced : {false, true}) {
    SCOPED_TRACE(paced ? "paced" : "not paced");
    FakeQueryServer server;
    server.SetHandler([](const std::string&) { return Reply().Ok(); });
    TKorvaneTS3 client("127.0.0.1", server.Port(), false);
    if (paced) client.SetFloodPacing(10, 1000);
    client.SetKeepAlive(static_cast<int32_t>(kInterval.count()));
    bool proved = false;
    for (int round = 0; round < 10 && !proved; ++round) {
      const auto deadline = Clock::now() + 30s;
      Clock::time_point lineBefore;
      bool sent = false;
      while (!sent && Clock::now() < deadline) {
        lineBefore = Clock::now();
        if (!(sent = client.KeepAlive())) std::this_thread::sleep_for(10ms);
      }
      ASSERT_TRUE(sent);
      const bool dueAfterKeepAlive = client.KeepAlive();
      const bool keepAliveProves = Clock::now() - lineBefore < kInterval;
      const auto commandBefore = Clock::now();
      client.SendCommand("whoami", true, true);
      const bool dueAfterCommand = client.KeepAlive();
      const bool commandProves = Clock::now() - commandBefore < kInterval;
      if (keepAliveProves) {
        EXPECT_FALSE(dueAfterKeepAlive) << "after a keep-alive";
      }
      if (commandProves) {
        EXPECT_FALSE(dueAfterCommand) << "after a command";
      }
      proved = keepAliveProves && commandProves;
    }
    EXPECT_TRUE(proved) << "the machine stalled for the interval in every round";
  }
}

TEST(FloodRetryInFlight, ARefusedCommandAmongSeveralInFlightIsSentAgain) {
  TempFolder folder;
  SimulatedServer server(folder, {"--flood-limit", "5/0.5"});
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false, 50);
  client.SetFloodRetry(5);
  client.Login("serveradmin", "secret");
  client.Use(int64_t{1}, false);
  std::vector<TAnswerFuture<int64_t>> bans;
  std::vector<std::string> ips;
  for (int i = 0; i < 12; ++i) {
    ips.push_back("192.0.2." + std::to_string(i + 1));
    bans.push_back(client.BanAddAsync(ips.back(), "", "", 60, "flood"));
  }
  for (auto& ban : bans) EXPECT_GT(ban.Get(), 0);
  EXPECT_GE(server.LogCount(kRefusedAsFlooding), 1u);
  TBanListResponse list;
  client.BanList(list);
  EXPECT_THAT(list.ip, ::testing::UnorderedElementsAreArray(ips));
}

// Pacing holds for all threads together: the server takes 10 lines within
// 0.4 s, the client sends at most 4, retry is off, so a line beyond the
// server's limit would be refused. (Well below the limit: a busy server may
// see lines closer together than they left, but only a stall of two
// periods could bring 10 of them together.)
TEST(FloodPacing, HoldsAcrossThreads) {
  TempFolder folder;
  SimulatedServer server(folder, {"--flood-limit", "10/0.4"});
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false, 50);
  client.SetFloodPacing(4, 400);
  client.Login("serveradmin", "secret");
  std::vector<std::thread> threads;
  std::atomic<int> refusals{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 6; ++i) {
        if (ErrorIdOf([&] {
              TWhoAmIResponse me;
              client.WhoAmI(me);
            }) != 0) {
          ++refusals;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refusals.load(), 0);
  EXPECT_EQ(server.LogCount(kRefusedAsFlooding), 0u);
}

}  // namespace
}  // namespace korvane
