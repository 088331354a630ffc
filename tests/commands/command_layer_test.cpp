// What every command method shares: a refused command leaves the record as
// it was and the client usable, a value that fails to convert does the same,
// and caller arguments that would change the line are refused unsent.
#include <gtest/gtest.h>

#include <functional>

#include "commands/CommandCases.h"

namespace korvane {
namespace {

using namespace test_util;

template <class Client>
using CommandLayer = Commands<Client>;
TYPED_TEST_SUITE(CommandLayer, ClientKinds);

TYPED_TEST(CommandLayer, ServerErrorLeavesTheRecordUntouchedAndTheClientUsable) {
  FakeQueryServer server;
  auto client = test_util::Connect<TypeParam>(server);
  TBanListResponse bans;
  bans.banid = {42};
  server.Script(Reply().Line("banid=1").Error(2568, "insufficient\\sclient\\spermissions", 4711));
  server.Script(Reply().Line("permsid=b_client_ban_list permid=4711").Ok());
  try {
    client->BanList(bans);
    FAIL() << "the error line must raise";
  } catch (const TTS3Error& e) {
    EXPECT_EQ(e.Error().commandName, "banlist");
    EXPECT_EQ(e.Error().failedPermText, "#4711 (b_client_ban_list)");
  }
  EXPECT_EQ(bans.banid, (std::vector<int64_t>{42}));

  int64_t banid = 5;
  server.Script(Reply().Error(1538, "invalid\\sparameter"));
  EXPECT_THROW(client->BanAdd("", "", "", 0, "", banid), TTS3Error);
  EXPECT_EQ(banid, 5);

  server.Script(Reply().Line("banid=6").Ok());
  client->BanAdd("1.2.3.4", "", "", 0, "", banid);
  EXPECT_EQ(banid, 6);
}

TYPED_TEST(CommandLayer, FieldThatFailsToConvertLeavesTheClientUsable) {
  // The reader gives the answer back even when reading it throws.
  FakeQueryServer server;
  auto client = test_util::Connect<TypeParam>(server);
  server.Script(Reply().Line("x=1.5y").Ok());
  client->SendCommand("cmd", true, true);
  EXPECT_THROW(client->GetFloat("x"), TConversionError);
  client->ReleaseAnswer();
  server.Script(Reply().Line("banid=9").Ok());
  int64_t banid = 0;
  client->BanAdd("a", "", "", 0, "", banid);
  EXPECT_EQ(banid, 9);
}

// Keys and command texts from a caller are refused before anything is sent
// when they could end the line or change its shape; values are escaped and
// always pass.
TYPED_TEST(CommandLayer, CallerArgumentsThatWouldChangeTheLineAreRefusedUnsent) {
  FakeQueryServer server;
  auto client = test_util::Connect<TypeParam>(server);
  struct Refused {
    const char* name;
    std::function<void(TKorvaneTS3&)> call;
  };
  TServerCreateResponse created;
  const std::vector<Refused> refused = {
      {"a second command after a line end in a key",
       [](TKorvaneTS3& c) { c.InstanceEdit(Texts{"serverinstance_serverquery_flood_time\n\rbandelall x"}, Texts{"3"}); }},
      {"an empty key", [](TKorvaneTS3& c) { c.InstanceEdit("", "3"); }},
      {"a blank in a key", [](TKorvaneTS3& c) { c.Execute("serveredit", "a b", "1"); }},
      {"an = in a key", [](TKorvaneTS3& c) { c.Execute("serveredit", "a=b", "1"); }},
      {"a | in a key", [](TKorvaneTS3& c) { c.Execute("serveredit", "a|b", "1"); }},
      {"a tab in a key", [](TKorvaneTS3& c) { c.Execute("serveredit", "a\tb", "1"); }},
      {"a CR in a key", [](TKorvaneTS3& c) { c.Execute("serveredit", "a\rb", "1"); }},
      {"a NUL in a key", [](TKorvaneTS3& c) { c.Execute("serveredit", std::string("a\0b", 3), "1"); }},
      {"a DEL in a key", [](TKorvaneTS3& c) { c.Execute("serveredit", "a\x7f", "1"); }},
      {"a bad key after a good one",
       [&](TKorvaneTS3& c) { c.ServerCreate(Texts{"virtualserver_name", "x y"}, Texts{"n", "1"}, created); }},
      {"fewer values than keys", [&](TKorvaneTS3& c) { c.ServerCreate(Texts{"a", "b"}, Texts{"1"}, created); }},
      {"an LF in a command text", [](TKorvaneTS3& c) { c.Execute("serveredit\nbandelall", "a", "1"); }},
      {"a CR in a command text", [](TKorvaneTS3& c) { c.Execute("serveredit\rbandelall", Texts{}, Texts{}); }},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    try {
      r.call(*client);
      ADD_FAILURE() << "not refused";
    } catch (const TUsageError& e) {
      // The whole message is readable text, whatever the key held.
      EXPECT_TRUE(std::string(e.what()).ends_with("Es wurde nichts gesendet.")) << e.what();
    }
  }
  // Still usable, and nothing of the refused calls reached the server.
  int64_t banid = 0;
  server.Script(Reply().Line("banid=4").Ok());
  client->BanAdd("192.0.2.1", "", "", 0, "", banid);
  EXPECT_EQ(banid, 4);
  ASSERT_TRUE(server.WaitForLines(1));
  EXPECT_EQ(server.ReceivedLines(), (std::vector<std::string>{"banadd ip=192.0.2.1 time=0 banreason="}));
}

TYPED_TEST(CommandLayer, CallerValuesTravelEscapedWhateverTheyHold) {
  FakeQueryServer server;
  auto client = test_util::Connect<TypeParam>(server);
  // Fixed parameters in a command text stay a caller's right.
  client->Execute("serveredit sid=1", Texts{"virtualserver_name", "virtualserver_welcomemessage"},
                  Texts{"a=b|c", "line\n\rbandelall"});
  ASSERT_TRUE(server.WaitForLines(1));
  EXPECT_EQ(server.ReceivedLines(),
            (std::vector<std::string>{"serveredit sid=1 virtualserver_name=a=b\\pc "
                                      "virtualserver_welcomemessage=line\\n\\rbandelall"}));
}

}  // namespace
}  // namespace korvane
