// Session, virtual-server, ban and complaint commands: the exact line each
// sends and how each fills its record, on the plain and the threaded client.
#include <gtest/gtest.h>

#include <functional>

#include "ClientProbe.h"

namespace korvane {
namespace {

using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using Texts = std::vector<std::string>;

// One row of the tables below. The expected line leaves out the line end, which RunAll appends
// before comparing.
struct CommandCase {
  const char* name;
  std::function<void(TKorvaneTS3&)> call;  // calls the method and checks what it filled
  std::string expectedLine;
  // Rows for commands that return no data can leave this out and get a bare OK answer.
  Reply answer = Reply().Ok();
};

// Rows follow the field order of CommandCase. Backslashes are doubled for C++, so "\\s" is the two
// bytes that stand for a blank on the wire.
std::vector<CommandCase> SessionCases() {
  return {
      {"login escapes its values",
       [](TKorvaneTS3& c) { c.Login("serveradmin", "pass word/|"); },
       "login client_login_name=serveradmin client_login_password=pass\\sword\\/\\p"},
      {"logout", [](TKorvaneTS3& c) { c.Logout(); }, "logout"},
      {"use by sid", [](TKorvaneTS3& c) { c.Use(int64_t{1}, false); }, "use sid=1"},
      {"use by sid, virtual", [](TKorvaneTS3& c) { c.Use(int64_t{1}, true); }, "use sid=1 -virtual"},
      {"use by port", [](TKorvaneTS3& c) { c.Use(uint16_t{9987}, false); }, "use port=9987"},
      {"use by a plain int is by sid", [](TKorvaneTS3& c) { c.Use(2, false); }, "use sid=2"},
      {"version",
       [](TKorvaneTS3& c) {
         TVersionResponse r;
         c.Version(r);
         EXPECT_EQ(r.version, "3.13.7");
         EXPECT_EQ(r.build, 1655727713);
         EXPECT_EQ(r.platform, "Linux x64");
       },
       "version", Reply().Line("version=3.13.7 build=1655727713 platform=Linux\\sx64").Ok()},
      {"hostinfo",
       [](TKorvaneTS3& c) {
         THostInfoResponse r;
         c.HostInfo(r);
         EXPECT_EQ(r.instance_uptime, 100);
         EXPECT_EQ(r.virtualservers_running_total, 2);
         EXPECT_EQ(r.connection_bandwidth_received_last_minute_total, 9);
         EXPECT_EQ(r.connection_bytes_sent_total, -1);  // absent
       },
       "hostinfo",
       Reply().Line("instance_uptime=100 virtualservers_running_total=2 "
                    "connection_bandwidth_received_last_minute_total=9").Ok()},
      {"instanceinfo",
       [](TKorvaneTS3& c) {
         TInstanceInfoResponse r;
         c.InstanceInfo(r);
         EXPECT_EQ(r.serverinstance_filetransfer_port, 30033);
         // A zero that the server sends stays 0, which keeps it distinct from the -1 of a missing
         // number.
         EXPECT_EQ(r.serverinstance_pending_connections_per_ip, 0);
       },
       "instanceinfo",
       Reply().Line("serverinstance_filetransfer_port=30033 serverinstance_pending_connections_per_ip=0").Ok()},
      {"instanceedit, one pair",
       [](TKorvaneTS3& c) { c.InstanceEdit("serverinstance_serverquery_flood_time", "3"); },
       "instanceedit serverinstance_serverquery_flood_time=3"},
      {"instanceedit, lists",
       [](TKorvaneTS3& c) { c.InstanceEdit(Texts{"a", "b"}, Texts{"x y", "2"}); }, "instanceedit a=x\\sy b=2"},
      {"bindinglist",
       [](TKorvaneTS3& c) {
         TBindingListResponse r;
         c.BindingList(r);
         // A bar separates entries, so one data line gives two list elements; the colons of the
         // second address need no escaping.
         EXPECT_EQ(r.ip, (std::vector<std::string>{"0.0.0.0", "::"}));
       },
       "bindinglist", Reply().Line("ip=0.0.0.0|ip=::").Ok()},
      {"serverlist, every list",
       [](TKorvaneTS3& c) {
         TServerListResponse r;
         // The flags stand for -uid, -all, -short and -onlyoffline, in this order. The switches
         // are sent in that order too.
         c.ServerList(true, true, false, true, r);
         EXPECT_EQ(r.virtualserver_id, (std::vector<int64_t>{1, 2}));
         EXPECT_EQ(r.virtualserver_port, (std::vector<int64_t>{9987, 9988}));
         EXPECT_EQ(r.virtualserver_status, (std::vector<std::string>{"online", "offline"}));
         // The second entry has no name, yet its place is filled: "" for text, -1 for numbers and
         // false for flags. All lists keep the same length, so one index describes the same server
         // in each.
         EXPECT_EQ(r.virtualserver_name, (std::vector<std::string>{"Main Server", ""}));
         EXPECT_EQ(r.virtualserver_autostart, (std::vector<bool>{true, false}));
         EXPECT_EQ(r.virtualserver_clientsonline, (std::vector<int64_t>{3, -1}));
         EXPECT_EQ(r.virtualserver_unique_identifier, (std::vector<std::string>{"abc=", ""}));
       },
       "serverlist -uid -all -onlyoffline",
       Reply().Line("virtualserver_id=1 virtualserver_port=9987 virtualserver_status=online "
                    "virtualserver_clientsonline=3 virtualserver_name=Main\\sServer virtualserver_autostart=1 "
                    "virtualserver_unique_identifier=abc=|virtualserver_id=2 virtualserver_port=9988 "
                    "virtualserver_status=offline").Ok()},
      {"serverlist, short form leaves the other lists alone",
       [](TKorvaneTS3& c) {
         TServerListResponse r;
         // Filled beforehand to reveal any write. The lengths differ from the single entry in the
         // answer, so a mere resize would show as well.
         r.virtualserver_name = {"kept", "kept"};
         r.virtualserver_unique_identifier = {"kept"};
         // Asks for -uid together with -short. Although the answer carries a name and a unique
         // identifier, the short form does not read them into the record.
         c.ServerList(true, false, true, false, r);
         EXPECT_EQ(r.virtualserver_id, (std::vector<int64_t>{5}));
         EXPECT_EQ(r.virtualserver_status, (std::vector<std::string>{"online"}));
         EXPECT_EQ(r.virtualserver_name, (std::vector<std::string>{"kept", "kept"}));
         EXPECT_EQ(r.virtualserver_unique_identifier, (std::vector<std::string>{"kept"}));
       },
       "serverlist -uid -short",
       Reply().Line("virtualserver_id=5 virtualserver_port=1 virtualserver_status=online virtualserver_name=x "
                    "virtualserver_unique_identifier=y").Ok()},
      {"serverlist without servers",
       [](TKorvaneTS3& c) {
         TServerListResponse r;
         // Old contents of different lengths must all be cleared when the answer is an empty data
         // line followed by OK.
         r.virtualserver_id = {1, 2};
         r.virtualserver_name = {"a"};
         c.ServerList(false, false, false, false, r);
         EXPECT_TRUE(r.virtualserver_id.empty());
         EXPECT_TRUE(r.virtualserver_name.empty());
         EXPECT_EQ(r.virtualserver_unique_identifier.size(), 0u);
       },
       "serverlist", Reply().Line("").Ok()},
      {"serveridgetbyport keeps the number as text",
       [](TKorvaneTS3& c) {
         TServerIDGetByPortResponse r;
         c.ServerIDGetByPort(9987, r);
         // As a number the leading zeros would be lost and "007" would become 7.
         EXPECT_EQ(r.server_id, (std::vector<std::string>{"007"}));
       },
       "serveridgetbyport virtualserver_port=9987", Reply().Line("server_id=007").Ok()},
      {"serverdelete", [](TKorvaneTS3& c) { c.ServerDelete(3); }, "serverdelete sid=3"},
      {"servercreate keeps the low 32 bits",
       [](TKorvaneTS3& c) {
         TServerCreateResponse r;
         c.ServerCreate(Texts{"virtualserver_name", "virtualserver_port"}, Texts{"New One", "9990"}, r);
         // The answer's 4294967297 is 2^32 + 1, so its low 32 bits are 1.
         EXPECT_EQ(r.sid, 1);
         EXPECT_EQ(r.virtualserver_port, 9990);
         EXPECT_EQ(r.token, "tok+en/=");
       },
       "servercreate virtualserver_name=New\\sOne virtualserver_port=9990",
       Reply().Line("sid=4294967297 virtualserver_port=9990 token=tok+en\\/=").Ok()},
      {"servercreate, bare",
       [](TKorvaneTS3& c) {
         TServerCreateResponse r;
         // Empty lists add nothing to the line, not even a blank after the command name.
         c.ServerCreate(Texts{}, Texts{}, r);
       },
       "servercreate", Reply().Line("sid=2 token=x").Ok()},
      {"serverstart", [](TKorvaneTS3& c) { c.ServerStart(4); }, "serverstart sid=4"},
      {"serverstop", [](TKorvaneTS3& c) { c.ServerStop(4); }, "serverstop sid=4"},
      {"serverprocessstop", [](TKorvaneTS3& c) { c.ServerProcessStop(); }, "serverprocessstop"},
      {"permget by number",
       [](TKorvaneTS3& c) {
         TPermGetResponse r;
         // A number is sent as permid, while the text overload used in the next case sends
         // permsid.
         c.PermGet(12, r);
         EXPECT_EQ(r.permsid, "b_virtualserver change");
         EXPECT_EQ(r.permid, 12);
         EXPECT_EQ(r.permvalue, 1);
       },
       "permget permid=12", Reply().Line("permsid=b_virtualserver\\schange permid=12 permvalue=1").Ok()},
      {"permget by name",
       [](TKorvaneTS3& c) {
         TPermGetResponse r;
         c.PermGet("b_virtualserver_create", r);
         // The answer has no permid, so the field becomes -1 rather than 0.
         EXPECT_EQ(r.permid, -1);
       },
       "permget permsid=b_virtualserver_create", Reply().Line("permsid=b_virtualserver_create").Ok()},
  };
}

// These rows also fix which empty arguments are dropped from the line and which are sent
// regardless.
std::vector<CommandCase> BanCases() {
  return {
      {"banadd with an address only",
       [](TKorvaneTS3& c) {
         int64_t banid = 0;
         // Empty name and uid arguments are left out, but time and banreason are sent even when
         // they are 0 and empty.
         c.BanAdd("192.0.2.1", "", "", 0, "", banid);
         EXPECT_EQ(banid, 17);
       },
       "banadd ip=192.0.2.1 time=0 banreason=", Reply().Line("banid=17").Ok()},
      {"banadd escapes and keeps a negative time",
       [](TKorvaneTS3& c) {
         int64_t banid = 0;
         // Blanks around the address are escaped, not trimmed, and "=" within a value passes
         // unchanged, which gives uid=uid=. The negative time goes out as it is.
         c.BanAdd(" 10.0.0.1/8 ", "nick name", "uid=", -5, "no spam|ever", banid);
         EXPECT_EQ(banid, -1);  // no number in the answer
       },
       "banadd ip=\\s10.0.0.1\\/8\\s name=nick\\sname uid=uid= time=-5 banreason=no\\sspam\\pever"},
      {"banadd with nothing to ban lets the server decide",
       [](TKorvaneTS3& c) {
         int64_t banid = 0;
         // The client does not refuse a ban without address, name or uid; the line goes out with
         // just time and reason.
         c.BanAdd("", "", "", 60, "r", banid);
       },
       "banadd time=60 banreason=r"},
      {"banlist",
       [](TKorvaneTS3& c) {
         TBanListResponse r;
         c.BanList(r);
         EXPECT_EQ(r.banid, (std::vector<int64_t>{1, 2}));
         // The first ban has no uid and the second no ip. Each gap holds "" so that both lists
         // stay aligned with banid.
         EXPECT_EQ(r.ip, (std::vector<std::string>{"1.2.3.4", ""}));
         EXPECT_EQ(r.uid, (std::vector<std::string>{"", "abc"}));
         EXPECT_EQ(r.reason, (std::vector<std::string>{"too loud", ""}));
         EXPECT_EQ(r.duration, (std::vector<int64_t>{0, 3600}));
         EXPECT_EQ(r.enforcements, (std::vector<int64_t>{4, -1}));
         // The second entry has no invoker name, but the list still has one element for each ban.
         EXPECT_EQ(r.invokername.size(), 2u);
       },
       "banlist",
       Reply().Line("banid=1 ip=1.2.3.4 created=10 duration=0 invokername=Admin invokercldbid=1 reason=too\\sloud "
                    "enforcements=4|banid=2 uid=abc duration=3600").Ok()},
      {"banlist without bans",
       [](TKorvaneTS3& c) {
         TBanListResponse r;
         // Leftovers from an earlier call must not survive an answer without bans.
         r.banid = {9};
         r.reason = {"x"};
         c.BanList(r);
         EXPECT_TRUE(r.banid.empty());
         EXPECT_TRUE(r.reason.empty());
       },
       "banlist", Reply().Line("").Ok()},
      {"bandel", [](TKorvaneTS3& c) { c.BanDel(5); }, "bandel banid=5"},
      {"bandelall", [](TKorvaneTS3& c) { c.BanDelAll(); }, "bandelall"},
      {"banclient, two data lines",
       [](TKorvaneTS3& c) {
         TBanClientResponse r;
         // One call can produce two bans. Their numbers arrive here on separate data lines, in the
         // next case as two entries of one line, and both forms must fill the same two fields.
         c.BanClient(7, 600, "go away", r);
         EXPECT_EQ(r.FirstBanID, 11);
         EXPECT_EQ(r.SecondBanID, 12);
       },
       "banclient clid=7 time=600 banreason=go\\saway", Reply().Line("banid=11").Line("banid=12").Ok()},
      {"banclient, one line with two entries",
       [](TKorvaneTS3& c) {
         TBanClientResponse r;
         c.BanClient(7, 0, "", r);
         EXPECT_EQ(r.FirstBanID, 21);
         EXPECT_EQ(r.SecondBanID, 22);
       },
       "banclient clid=7 time=0 banreason=", Reply().Line("banid=21|banid=22").Ok()},
      {"banclient, one ban",
       [](TKorvaneTS3& c) {
         TBanClientResponse r;
         c.BanClient(7, 0, "", r);
         EXPECT_EQ(r.FirstBanID, 31);
         // With a single ban in the answer, -1 marks the second as absent.
         EXPECT_EQ(r.SecondBanID, -1);
       },
       "banclient clid=7 time=0 banreason=", Reply().Line("banid=31").Ok()},
      {"complainlist, all",
       [](TKorvaneTS3& c) {
         TComplainListResponse r;
         c.ComplainList(r);
         EXPECT_EQ(r.tcldbid, (std::vector<int64_t>{3}));
         EXPECT_EQ(r.tname, (std::vector<std::string>{"Bad Guy"}));
         // The escaped bar belongs to the text. Entries are split at plain bars, so this message
         // stays whole and is unescaped to "he|she".
         EXPECT_EQ(r.message, (std::vector<std::string>{"he|she"}));
         EXPECT_EQ(r.timestamp, (std::vector<int64_t>{99}));
       },
       "complainlist",
       Reply().Line("tcldbid=3 tname=Bad\\sGuy fcldbid=4 fname=Me message=he\\pshe timestamp=99").Ok()},
      {"complainlist, negative is all",
       [](TKorvaneTS3& c) {
         TComplainListResponse r;
         // A negative client number drops the filter and sends the same line as the overload
         // without a number.
         c.ComplainList(-1, r);
       },
       "complainlist", Reply().Line("").Ok()},
      {"complainlist for one client",
       [](TKorvaneTS3& c) {
         TComplainListResponse r;
         // Zero is sent as a filter, so the boundary between "all" and "one client" lies at 0, not
         // at 1.
         c.ComplainList(0, r);
       },
       "complainlist tcldbid=0", Reply().Line("").Ok()},
      {"complainadd", [](TKorvaneTS3& c) { c.ComplainAdd(3, "rude words"); }, "complainadd tcldbid=3 message=rude\\swords"},
      {"complaindelall", [](TKorvaneTS3& c) { c.ComplainDelAll(3); }, "complaindelall tcldbid=3"},
      {"complaindel", [](TKorvaneTS3& c) { c.ComplainDel(3, 4); }, "complaindel tcldbid=3 fcldbid=4"},
  };
}

// The fixture is a template over the client class, so the same tables check both kinds of client.
template <class Client>
class Commands : public ::testing::Test {
 protected:
  // Runs every case on one connection: each sends its line and reads its answer.
  void RunAll(const std::vector<CommandCase>& cases) {
    // Declared before the client and therefore destroyed after it, so the client never outlives
    // the server it is connected to.
    FakeQueryServer server;
    auto client = test_util::Connect<Client>(server);
    for (const auto& c : cases) {
      // Adds the case name to any failure message below, since all cases share the same source
      // lines.
      SCOPED_TRACE(c.name);
      // Drops what earlier cases sent, so that the comparison below sees the bytes of this case
      // alone.
      server.ClearReceived();
      // The answer has to be in place before the call, which waits for it.
      server.Script(c.answer);
      c.call(*client);
      // A failed assertion returns from RunAll, so the remaining cases are skipped once a line
      // does not arrive.
      ASSERT_TRUE(server.WaitForLines(1));
      // Compares raw bytes, including the "\n\r" that ends a command, so an extra command or a
      // wrong line end fails too.
      EXPECT_EQ(server.ReceivedBytes(), c.expectedLine + "\n\r");
    }
  }
};

using ClientKinds = ::testing::Types<TKorvaneTS3, TThreadedKorvaneTS3>;
// Instantiates every typed test below twice, once for the plain and once for the threaded client.
TYPED_TEST_SUITE(Commands, ClientKinds);

// RunAll belongs to a base class that depends on the template parameter, so the call needs this->
// to be found.
TYPED_TEST(Commands, SessionAndServerCommands) { this->RunAll(SessionCases()); }
TYPED_TEST(Commands, BanAndComplaintCommands) { this->RunAll(BanCases()); }

// An error answer must raise, must not change the caller's variables and must leave the connection
// in step for the next command.
TYPED_TEST(Commands, ServerErrorLeavesTheRecordUntouchedAndTheClientUsable) {
  FakeQueryServer server;
  auto client = test_util::Connect<TypeParam>(server);
  TBanListResponse bans;
  bans.banid = {42};
  // A data line comes before the error on purpose: its banid=1 must not reach the record. The last
  // argument, 4711, is the number of the missing permission.
  server.Script(Reply().Line("banid=1").Error(2568, "insufficient\\sclient\\spermissions", 4711));
  // Serves a second request made within the same BanList call, in which the client looks up the
  // name of permission 4711. Both answers are scripted beforehand because the test regains control
  // only after the lookup.
  server.Script(Reply().Line("permsid=b_client_ban_list permid=4711").Ok());
  try {
    client->BanList(bans);
    // Reached only if no exception was raised; it ends the test at once.
    FAIL() << "the error line must raise";
  } catch (const TTS3Error& e) {
    EXPECT_EQ(e.Error().commandName, "banlist");
    // Combines the number from the error line with the name from the lookup.
    EXPECT_EQ(e.Error().failedPermText, "#4711 (b_client_ban_list)");
  }
  EXPECT_EQ(bans.banid, (std::vector<int64_t>{42}));

  int64_t banid = 5;
  // Names no permission, so no lookup follows and one scripted answer is enough.
  server.Script(Reply().Error(1538, "invalid\\sparameter"));
  EXPECT_THROW(client->BanAdd("", "", "", 0, "", banid), TTS3Error);
  // Stays 5. The -1 for a missing number applies to successful answers, not to refused commands.
  EXPECT_EQ(banid, 5);

  server.Script(Reply().Line("banid=6").Ok());
  client->BanAdd("1.2.3.4", "", "", 0, "", banid);
  // Shows that the same connection still pairs a command with its own answer after two errors.
  EXPECT_EQ(banid, 6);
}

TYPED_TEST(Commands, FieldThatFailsToConvertLeavesTheClientUsable) {
  // The reader gives the answer back even when reading it throws.
  FakeQueryServer server;
  auto client = test_util::Connect<TypeParam>(server);
  // The trailing "y" makes the value invalid as a number although it starts like one.
  server.Script(Reply().Line("x=1.5y").Ok());
  // Sends a raw command and keeps its answer, whose fields are then read by key.
  client->SendCommand("cmd", true, true);
  EXPECT_THROW(client->GetFloat("x"), TConversionError);
  // The failed read does not end the use of the answer, so it is released explicitly before the
  // next command.
  client->ReleaseAnswer();
  server.Script(Reply().Line("banid=9").Ok());
  int64_t banid = 0;
  client->BanAdd("a", "", "", 0, "", banid);
  // Getting 9 proves that the new answer was read and not the one with the bad field.
  EXPECT_EQ(banid, 9);
}

// Checks that the refusal happens before anything goes out, since a half-sent pair list could not
// be taken back.
TEST(CommandArguments, ListsOfDifferentLengthsAreRefusedBeforeSending) {
  FakeQueryServer server;
  TKorvaneTS3 client("127.0.0.1", server.Port(), false);
  TServerCreateResponse r;
  // Two keys but one value; the next call has one key and no value. Both throw in the client
  // itself.
  EXPECT_THROW(client.ServerCreate(Texts{"a", "b"}, Texts{"1"}, r), std::invalid_argument);
  EXPECT_THROW(client.InstanceEdit(Texts{"a"}, Texts{}), std::invalid_argument);
  // Acts as a marker: had a refused call sent something, it would stand before this line in what
  // the server received.
  client.Logout();
  ASSERT_TRUE(server.WaitForLines(1));
  // Compares the whole list, so "logout" must be the sole line on the connection.
  EXPECT_EQ(server.ReceivedLines(), std::vector<std::string>{"logout"});
}

}  // namespace
}  // namespace korvane
