// Commands of the threaded client whose answers are collected later: several
// lines in flight, each answer to its own future in send order, refusals,
// timeouts and a lost connection reaching every future, futures that
// outlive their client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ClientProbe.h"
#include "query/AnswerFields.h"
#include "errors/Messages.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using test_util::Connect;

// Every banadd gets a ban number made of the last part of its address, so an
// answer shows which line it belongs to; anything else gets its own text.
void AnswerWithTheAddress(FakeQueryServer& server) {
  server.SetHandler([](const std::string& line) {
    if (!line.starts_with("banadd ")) return Reply().Line("echo=" + line.substr(0, line.find(' '))).Ok();
    const std::string ip = detail::ReadStr("ip", line);
    return Reply().Line("banid=" + ip.substr(ip.rfind('.') + 1)).Ok();
  });
}

TEST(AsyncCommands, SeveralInFlightEachGetTheirOwnAnswerInSendOrder) {
  FakeQueryServer server;
  AnswerWithTheAddress(server);
  auto client = Connect<TThreadedKorvaneTS3>(server);
  std::vector<TAnswerFuture<int64_t>> bans;
  for (int i = 1; i <= 20; ++i) bans.push_back(client->BanAddAsync("192.0.2." + std::to_string(i), "", "", 60, "x"));
  // Every line is on the wire before any answer is collected.
  ASSERT_TRUE(server.WaitForLines(20));
  // A blocking command of another thread goes behind them and gets its own.
  std::thread other([&] {
    client->SendCommand("whoami", true, true);
    EXPECT_EQ(client->GetStr("echo"), "whoami");
    client->ReleaseAnswer();
  });
  // Collected out of order: each future still has its own answer.
  for (int i = 20; i >= 1; --i) EXPECT_EQ(bans[i - 1].Get(), i);
  other.join();
  EXPECT_FALSE(bans[0].Valid());
  EXPECT_EQ(server.ReceivedLines()[0], "banadd ip=192.0.2.1 time=60 banreason=x");

  TAnswerFuture<TAnswer> raw = client->SendCommandAsync("version");
  const TAnswer answer = raw.Get();
  EXPECT_EQ(answer.Command, "version");
  EXPECT_EQ(answer.GetStr("echo"), "version");
  EXPECT_EQ(answer.Lines, (std::vector<std::string>{"echo=version", "error id=0 msg=ok"}));
}

TEST(AsyncCommands, ARefusalIsThrownByItsOwnFutureOnly) {
  FakeQueryServer server;
  auto client = Connect<TThreadedKorvaneTS3>(server);
  server.Script(Reply().Line("banid=1").Ok());
  server.Script(Reply().Error(2568, "insufficient\\sclient\\spermissions", 4366));
  server.Script(Reply().Line("banid=3").Ok());
  server.Script(Reply().Line("permsid=b_client_ban_create permid=4366").Ok());  // the permission's name
  auto first = client->BanAddAsync("a", "", "", 0, "");
  auto second = client->BanAddAsync("b", "", "", 0, "");
  auto third = client->BanAddAsync("c", "", "", 0, "");
  EXPECT_EQ(first.Get(), 1);
  try {
    second.Get();
    ADD_FAILURE() << "no refusal";
  } catch (const TTS3Error& refused) {
    EXPECT_EQ(refused.Error().id, 2568);
    EXPECT_EQ(refused.Error().commandName, "banadd");
    // Named as the blocking methods name it: the server is asked.
    EXPECT_EQ(refused.Error().failedPermText, "#4366 (b_client_ban_create)");
  }
  EXPECT_EQ(third.Get(), 3);
  EXPECT_EQ(server.ReceivedLines().back(), "permget permid=4366");
}

TEST(AsyncCommands, LinesThatCannotBeSentAreRefusedAtOnce) {
  FakeQueryServer server;
  auto client = Connect<TThreadedKorvaneTS3>(server);
  EXPECT_THROW(client->SendCommandAsync(""), TUsageError);  // no answer would come
  TAnswerFuture<int64_t> none;
  EXPECT_FALSE(none.Valid());
  EXPECT_FALSE(none.Ready());
  EXPECT_THROW(none.Get(), TUsageError);
  auto once = client->SendCommandAsync("whoami");
  once.Get();
  EXPECT_THROW(once.Get(), TUsageError);
  EXPECT_EQ(server.ReceivedBytes(), "whoami\n\r");
}

// Answers come in order: the silence that ends the oldest wait ends them
// all, and their late answers are dropped, never taken for later lines.
TEST(AsyncCommands, SilenceTimesOutEveryLineInFlightAndLateAnswersAreDropped) {
  FakeQueryServer server;
  auto client = Connect<TThreadedKorvaneTS3>(server);
  client->SetTimeout(200);
  server.Script(Reply().Delay(500ms).Line("banid=1").Ok());
  server.Script(Reply().Line("banid=2").Ok());
  auto slow = client->BanAddAsync("a", "", "", 0, "");
  auto behind = client->BanAddAsync("b", "", "", 0, "");
  EXPECT_THROW(behind.Get(), TTimeoutError);
  EXPECT_TRUE(slow.Ready());
  EXPECT_THROW(slow.Get(), TTimeoutError);

  client->SetTimeout(2000);  // both late answers come within a further timeout
  server.Script(Reply().Line("banid=3").Ok());
  EXPECT_EQ(client->BanAddAsync("c", "", "", 0, "").Get(), 3);
}

TEST(AsyncCommands, ALostConnectionEndsEveryFuture) {
  FakeQueryServer server;
  auto client = Connect<TThreadedKorvaneTS3>(server);
  client->SetTimeout(-1);  // only the lost connection can end the waits
  server.Script(Reply().Line("banid=1").Ok());
  // The close waits a little, so that the third line has surely gone out:
  // otherwise it may find the connection closed at its write.
  server.Script(Reply().Bytes("banid=2\n\r").Delay(std::chrono::milliseconds(200)).Close());
  std::vector<TAnswerFuture<int64_t>> bans;
  for (const char* ip : {"a", "b", "c"}) bans.push_back(client->BanAddAsync(ip, "", "", 0, ""));
  EXPECT_EQ(bans[0].Get(), 1);
  for (size_t i = 1; i < bans.size(); ++i) {
    try {
      bans[i].Get();
      ADD_FAILURE() << "no failure";
    } catch (const TSocketError& lost) {
      EXPECT_EQ(std::string(lost.what()), detail::FormatMessage(detail::MessageId::ConnectionLost));
    }
  }
  EXPECT_THROW(client->BanAddAsync("d", "", "", 0, ""), TSocketError);
}

TEST(AsyncCommands, AFutureOutlivesItsClient) {
  FakeQueryServer server;
  server.Script(Reply().Silence());
  auto client = Connect<TThreadedKorvaneTS3>(server);
  auto pending = client->BanAddAsync("a", "", "", 0, "");
  ASSERT_TRUE(server.WaitForLines(1));
  client.reset();
  EXPECT_TRUE(pending.Ready());
  EXPECT_THROW(pending.Get(), TSocketError);
}

}  // namespace
}  // namespace korvane
