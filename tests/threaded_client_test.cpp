// The threaded client: answers handed to their own callers, timeouts counted
// in polls, lost connections, notifications on the main thread, teardown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "ClientProbe.h"
#include "query/AnswerFields.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using test_util::ThreadedProbe;
using Clock = std::chrono::steady_clock;

std::unique_ptr<ThreadedProbe> ConnectThreaded(const FakeQueryServer& server, int32_t poll = 50) {
  return std::make_unique<ThreadedProbe>("127.0.0.1", server.Port(), false, poll);
}

TEST(ThreadedClient, StartsWithItsDefaults) {
  FakeQueryServer server;
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false);
  EXPECT_EQ(client.Timeout(), 5000);
  EXPECT_EQ(client.LongTimeout, 13371337);
  EXPECT_EQ(client.PollInterval(), 1000);
  EXPECT_TRUE(client.ResolvePermNames);
  EXPECT_FALSE(client.IgnoreEmptyResult);
}

TEST(ThreadedClient, EveryCallerGetsItsOwnAnswerFromSeveralThreads) {
  FakeQueryServer server;
  // The ban number tells which line it answers: ip=10.0.T.I gets T*1000+I.
  server.SetHandler([](const std::string& line) {
    std::string ip = detail::ReadStr("ip", line);
    size_t dot = ip.rfind('.');
    size_t prev = ip.rfind('.', dot - 1);
    int64_t id = std::stoll(ip.substr(prev + 1, dot - prev - 1)) * 1000 + std::stoll(ip.substr(dot + 1));
    return Reply().Line("banid=" + std::to_string(id)).Ok();
  });
  auto client = ConnectThreaded(server);
  constexpr int kThreads = 4, kBans = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBans; ++i) {
        int64_t banid = 0;
        client->BanAdd("10.0." + std::to_string(t) + "." + std::to_string(i), "", "", 0, "", banid);
        if (banid != t * 1000 + i) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(server.ReceivedLines().size(), size_t{kThreads * kBans});
}

TEST(ThreadedClient, AnswerToALineSentWithoutWaitingNeverReachesAWaitingCaller) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  server.Script(Reply().Delay(300ms).Line("banid=1 ip=192.0.2.1").Ok());
  server.Script(Reply().Error(768, "invalid\\schannelID"));
  // While the first caller waits, another thread sends a line it does not
  // wait for; its answer comes second and is nobody's.
  std::thread other([&] {
    ASSERT_TRUE(server.WaitForLines(1));
    client->SendCommand("clientupdate client_nickname=x", false, true);
  });
  TBanListResponse bans;
  EXPECT_NO_THROW(client->BanList(bans));
  other.join();
  EXPECT_EQ(bans.banid, std::vector<int64_t>{1});

  server.Script(Reply().Line("banid=2").Ok());
  int64_t banid = 0;
  client->BanAdd("192.0.2.2", "", "", 0, "", banid);
  EXPECT_EQ(banid, 2);
}

TEST(ThreadedClient, AnAnswerNotGivenBackNeverHangsTheClient) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  client->SetTimeout(1000);
  // Read and checked, never given back: the same thread's next command
  // gives it back first.
  server.Script(Reply().Line("server_id=4").Ok());
  client->SendCommand("serveridgetbyport virtualserver_port=9987", true, true);
  EXPECT_EQ(client->GetStr("server_id"), "4");
  TError error;
  client->CheckError(error);
  server.Script(Reply().Line("banid=2").Ok());
  int64_t banid = 0;
  client->BanAdd("192.0.2.2", "", "", 0, "", banid);
  EXPECT_EQ(banid, 2);

  // Another thread keeps its answer: a caller waits for the lines no longer
  // than its timeout plus one poll, then its answer is dropped.
  std::promise<void> held, giveBack;
  server.Script(Reply().Ok());
  std::thread holder([&] {
    client->SendCommand("whoami", true, true);
    held.set_value();
    giveBack.get_future().wait();
    client->ReleaseAnswer();
  });
  held.get_future().wait();
  client->SetTimeout(200);
  server.Script(Reply().Line("banid=3").Ok());
  const auto start = Clock::now();
  EXPECT_THROW(client->BanAdd("192.0.2.3", "", "", 0, "", banid), TTimeoutError);
  EXPECT_LT(Clock::now() - start, 200ms + 50ms + 1500ms);  // timeout, poll, a loaded machine
  giveBack.set_value();
  holder.join();

  server.Script(Reply().Line("banid=4").Ok());
  client->BanAdd("192.0.2.4", "", "", 0, "", banid);
  EXPECT_EQ(banid, 4);
}

TEST(ThreadedClient, SilenceTimesOutAfterTheDefaultFiveToSixSeconds) {
  FakeQueryServer server;
  server.Script(Reply().Silence());
  TThreadedKorvaneTS3 client("127.0.0.1", server.Port(), false);  // 1000 ms polls
  const auto start = Clock::now();
  EXPECT_THROW(client.Logout(), TTimeoutError);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 5s);
  EXPECT_LT(waited, 8s);  // six polls, with room for a loaded machine
}

// Silence is counted in whole polls from the command on, the first possibly
// cut short: with a timeout of two polls the caller is released at the third
// silent poll. Sent half a poll into the reader's wait, that is two and a
// half polls after the command; a poll early or late is a whole poll off.
TEST(ThreadedClient, TimeoutEndsTheWaitAtTheFirstPollBeyondIt) {
  constexpr auto kPoll = 800ms;
  FakeQueryServer server;
  auto client = ConnectThreaded(server, static_cast<int32_t>(kPoll.count()));
  client->SetTimeout(static_cast<int32_t>(2 * kPoll.count()));
  server.Script(Reply().Silence());
  // A line the reader takes at once starts its next wait now.
  ASSERT_TRUE(server.Push(Reply().Line("sync")));
  std::this_thread::sleep_for(kPoll / 2);
  const auto start = Clock::now();
  EXPECT_THROW(client->Logout(), TTimeoutError);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 2 * kPoll);  // not at the second poll, 1.5 polls in
  EXPECT_LT(waited, 3 * kPoll);  // not at the fourth, 3.5 polls in
}

TEST(ThreadedClient, TimeoutSettings) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);

  client->SetTimeout(-1);  // never: a late answer still arrives
  server.Script(Reply().Delay(400ms).Ok());
  EXPECT_NO_THROW(client->Logout());

  client->SetTimeout(100);  // each byte restarts the silence
  server.Script(Reply().Trickle("a=1\n\rerror id=0 msg=ok\n\r", 30ms));
  EXPECT_NO_THROW(client->SendCommand("cmd", true, true));
  EXPECT_EQ(client->LastResponseLine(), "a=1");
  client->ReleaseAnswer();

  client->SetTimeout(0);  // the first silent poll gives up
  server.Script(Reply().Delay(200ms).Ok());
  EXPECT_THROW(client->Logout(), TTimeoutError);
}

TEST(ThreadedClient, LateAnswerOfATimedOutCommandIsNeverTakenForTheNext) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  client->SetTimeout(100);
  for (auto gap : {0ms, 600ms}) {  // next command before and after the late answer
    server.Script(Reply().Delay(400ms).Line("banid=1").Ok());
    server.Script(Reply().Line("banid=2").Ok());
    int64_t banid = 0;
    EXPECT_THROW(client->BanAdd("a", "", "", 0, "", banid), TTimeoutError);
    client->SetTimeout(2000);  // the late answer comes within a further timeout
    std::this_thread::sleep_for(gap);
    client->BanAdd("b", "", "", 0, "", banid);
    EXPECT_EQ(banid, 2);
    client->SetTimeout(100);
  }
}

TEST(ThreadedClient, ALostConnectionReleasesTheWaitingCaller) {
  for (auto ending : {Reply().Bytes("banid=1\n\r").Close(), Reply().Reset()}) {
    FakeQueryServer server;
    auto client = ConnectThreaded(server, 1000);
    client->SetTimeout(-1);  // only the lost connection can end the wait
    server.Script(ending);
    int64_t banid = 0;
    EXPECT_THROW(client->BanAdd("a", "", "", 0, "", banid), TSocketError);
    EXPECT_THROW(client->BanAdd("b", "", "", 0, "", banid), TSocketError);  // not connected
    EXPECT_TRUE(client->ReaderStopped());
  }
}

TEST(ThreadedClient, SendingWithoutWaitingTouchesNothing) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  server.Script(Reply().Line("x=1").Ok());
  server.Script(Reply().Line("quiet=1").Ok());
  server.Script(Reply().Line("y=2").Ok());
  client->SendCommand("first", true, true);
  client->ReleaseAnswer();
  client->SendCommand("quiet", false, true);  // its answer is dropped
  client->SendEmptyLine();
  EXPECT_EQ(client->LastCommand, "first");
  // A line that gets no answer cannot be waited for: refused, not sent.
  EXPECT_THROW(client->SendCommand("", true, true), TUsageError);
  EXPECT_THROW(client->SendCommand("banlist", true, false), TUsageError);
  client->SendCommand("second", true, true);
  EXPECT_EQ(client->LastResponseLine(), "y=2");
  client->ReleaseAnswer();
  ASSERT_TRUE(server.WaitForLines(3));
  EXPECT_EQ(server.ReceivedBytes(), "first\n\rquiet\n\r\n\rsecond\n\r");
}

TEST(ThreadedClient, DestroyingAnIdleClientDoesNotWaitOutItsPoll) {
  FakeQueryServer server;
  auto client = std::make_unique<TThreadedKorvaneTS3>("127.0.0.1", server.Port(), false);  // 1000 ms polls
  std::this_thread::sleep_for(50ms);  // the reader is inside its read
  const auto start = Clock::now();
  Dispose(client);
  EXPECT_EQ(client, nullptr);
  EXPECT_LT(Clock::now() - start, 500ms);  // far below one poll
  Dispose(client);                         // nothing on a null client
}

// ---- notifications -------------------------------------------------------------

struct Received {
  std::vector<std::pair<std::string, std::string>> events;
  TNotifyEvent Handler() {
    return [this](const std::string& name, const std::string& data) { events.emplace_back(name, data); };
  }
};

// Runs the main thread's queue until count events arrived (or a while passed).
void DeliverUntil(const Received& received, size_t count) {
  for (int i = 0; i < 200 && received.events.size() < count; ++i) {
    ProcessMainThreadQueue();
    std::this_thread::sleep_for(5ms);
  }
}

TEST(ThreadedNotifications, DeliveredInOrderOnTheMainThreadAndNotPartOfAnswers) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  Received received;
  client->OnNotify = received.Handler();
  server.Script(Reply()
                    .Line("banid=1")
                    .Line("notifyclientmoved ctid=2 reasonid=0 clid=5")
                    .Line("notifytextmessage msg=hi\\sthere")
                    .Line("notifynoblank")
                    .Ok());
  int64_t banid = 0;
  client->BanAdd("a", "", "", 0, "", banid);
  EXPECT_EQ(banid, 1);
  server.Push(Reply().Line("notifycliententerview clid=7|clid=8"));
  DeliverUntil(received, 4);
  using Event = std::pair<std::string, std::string>;
  EXPECT_EQ(received.events, (std::vector<Event>{{"notifyclientmoved", "ctid=2 reasonid=0 clid=5"},
                                                 {"notifytextmessage", "msg=hi\\sthere"},
                                                 {"", "notifynoblank"},
                                                 {"notifycliententerview", "clid=7|clid=8"}}));
}

TEST(ThreadedNotifications, WithoutAHandlerTheyNeverBlockAnAnswer) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  client->SetTimeout(300);
  server.Script(Reply().Line("notifyserveredited x=1").Line("banid=3").Ok());
  int64_t banid = 0;
  client->BanAdd("a", "", "", 0, "", banid);
  EXPECT_EQ(banid, 3);
  // A handler set later gets later notifications, nothing glued to them.
  Received received;
  client->OnNotify = received.Handler();
  server.Push(Reply().Line("notifyserveredited y=2"));
  DeliverUntil(received, 1);
  ASSERT_EQ(received.events.size(), 1u);
  EXPECT_EQ(received.events[0].second, "y=2");
}

TEST(ThreadedNotifications, HandlerClearedBeforeDeliveryIsNotCalled) {
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  Received received;
  client->OnNotify = received.Handler();
  server.Push(Reply().Line("notifyone a=1"));
  server.Script(Reply().Ok());
  client->Logout();  // the notification came before this answer, so it is queued
  client->OnNotify = nullptr;
  ProcessMainThreadQueue();
  EXPECT_TRUE(received.events.empty());
}

TEST(ThreadedNotifications, AHandlerThatThrowsReachesTheQueueRunnerAndIsDroppedInTeardown) {
  Received received;
  auto handler = [&](const std::string& name, const std::string& data) {
    if (name == "notifybad") throw std::runtime_error("handler failed");
    received.events.emplace_back(name, data);
  };
  FakeQueryServer server;
  auto client = ConnectThreaded(server);
  client->OnNotify = handler;
  server.Push(Reply().Line("notifybad a=1"));
  server.Script(Reply().Ok());
  client->Logout();  // the notification came first, so it is queued
  EXPECT_THROW(ProcessMainThreadQueue(), std::runtime_error);

  // Destroyed on the main thread, the client delivers what is queued; a
  // failure there has nobody to go to and is dropped, the rest delivered.
  server.Push(Reply().Line("notifybad b=2").Line("notifygood c=3"));
  server.Script(Reply().Ok());
  client->Logout();
  client.reset();
  using Event = std::pair<std::string, std::string>;
  EXPECT_EQ(received.events, (std::vector<Event>{{"notifygood", "c=3"}}));
}

TEST(ThreadedNotifications, NoneRunsAfterTheClientIsGone) {
  Received received;
  {
    // Destroyed on another thread: its queued calls stay, and must find it gone.
    FakeQueryServer server;
    auto client = ConnectThreaded(server);
    client->OnNotify = received.Handler();
    server.Push(Reply().Line("notifyone a=1"));
    server.Script(Reply().Ok());
    client->Logout();
    std::thread([&] { client.reset(); }).join();
  }
  ProcessMainThreadQueue();
  EXPECT_TRUE(received.events.empty());

  {
    // Destroyed on the main thread: what was queued is delivered first.
    FakeQueryServer server;
    auto client = ConnectThreaded(server);
    client->OnNotify = received.Handler();
    server.Push(Reply().Line("notifytwo b=2"));
    server.Script(Reply().Ok());
    client->Logout();
    client.reset();
  }
  ASSERT_EQ(received.events.size(), 1u);
  EXPECT_EQ(received.events[0].first, "notifytwo");
  EXPECT_EQ(ProcessMainThreadQueue(), 0u);
}

}  // namespace
}  // namespace korvane
