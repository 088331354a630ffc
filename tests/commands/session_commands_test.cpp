// Session, instance and virtual-server commands: the exact line each sends
// and how each fills its record, on the plain and the threaded client.
#include <gtest/gtest.h>

#include "commands/CommandCases.h"

namespace korvane {
namespace {

using namespace test_util;

// Builds a table of commands, giving for each a name, a call on the client, the line that call
// must send and, where a record is to be filled, the reply to feed back. The typed test at the end
// hands the table to RunAll once per client type in ClientKinds. Records are created inside the
// calls, so cases share no state and their order carries no meaning. The checks sit right after
// the command in the same lambda, so a command must have filled its record by the time it returns.
std::vector<CommandCase> SessionCases() {
  // Backslashes are doubled for C++: on the wire a space is \s, a slash \/ and a pipe \p. Use
  // picks its key from the argument's integer type: int64_t{1} sends sid=1 and uint16_t{9987}
  // sends port=9987. A plain int 2 sends sid=2, so a port not typed as uint16_t would go out as a
  // server id.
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
         // The reply carries three keys in all; fields are matched by key, and a number whose key
         // is missing reads -1.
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
         // Zero is sent in the reply here, so it must stay distinct from the -1 that marks an
         // absent number.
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
         // A pipe separates rows, and each row adds one entry. The inner parentheses keep the
         // preprocessor from splitting the braced list at its comma into extra macro arguments.
         EXPECT_EQ(r.ip, (std::vector<std::string>{"0.0.0.0", "::"}));
       },
       "bindinglist", Reply().Line("ip=0.0.0.0|ip=::").Ok()},
      {"serverlist, every list",
       [](TKorvaneTS3& c) {
         TServerListResponse r;
         // The first flag adds -uid and the third -short; the second and fourth account for -all
         // and -onlyoffline.
         c.ServerList(true, true, false, true, r);
         EXPECT_EQ(r.virtualserver_id, (std::vector<int64_t>{1, 2}));
         EXPECT_EQ(r.virtualserver_port, (std::vector<int64_t>{9987, 9988}));
         EXPECT_EQ(r.virtualserver_status, (std::vector<std::string>{"online", "offline"}));
         // The second row has no name, yet it still adds an empty entry, so one index means the
         // same server in every list. Its other gaps become false for autostart and -1 for
         // clientsonline.
         EXPECT_EQ(r.virtualserver_name, (std::vector<std::string>{"Main Server", ""}));
         EXPECT_EQ(r.virtualserver_autostart, (std::vector<bool>{true, false}));
         EXPECT_EQ(r.virtualserver_clientsonline, (std::vector<int64_t>{3, -1}));
         // Only the first equals sign parts key from value, so the trailing one in abc= survives.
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
         // Filled beforehand with sizes that differ from the one-row reply, so any clearing or
         // appending would show.
         r.virtualserver_name = {"kept", "kept"};
         r.virtualserver_unique_identifier = {"kept"};
         c.ServerList(true, false, true, false, r);
         EXPECT_EQ(r.virtualserver_id, (std::vector<int64_t>{5}));
         EXPECT_EQ(r.virtualserver_status, (std::vector<std::string>{"online"}));
         // The reply does hold name=x and an identifier y, but with -short neither is read, even
         // though -uid was asked for as well.
         EXPECT_EQ(r.virtualserver_name, (std::vector<std::string>{"kept", "kept"}));
         EXPECT_EQ(r.virtualserver_unique_identifier, (std::vector<std::string>{"kept"}));
       },
       "serverlist -uid -short",
       Reply().Line("virtualserver_id=5 virtualserver_port=1 virtualserver_status=online virtualserver_name=x "
                    "virtualserver_unique_identifier=y").Ok()},
      {"serverlist without servers",
       [](TKorvaneTS3& c) {
         TServerListResponse r;
         // Old entries that an empty reply must remove, or a caller reusing the record would see
         // servers that were not listed.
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
         // Parsing to a number and back would turn 007 into 7.
         EXPECT_EQ(r.server_id, (std::vector<std::string>{"007"}));
       },
       "serveridgetbyport virtualserver_port=9987", Reply().Line("server_id=007").Ok()},
      {"serverdelete", [](TKorvaneTS3& c) { c.ServerDelete(3); }, "serverdelete sid=3"},
      {"servercreate keeps the low 32 bits",
       [](TKorvaneTS3& c) {
         TServerCreateResponse r;
         c.ServerCreate(Texts{"virtualserver_name", "virtualserver_port"}, Texts{"New One", "9990"}, r);
         // The reply's 4294967297 is 2^32 + 1, so its low 32 bits are 1. Widening this field would
         // change the result.
         EXPECT_EQ(r.sid, 1);
         EXPECT_EQ(r.virtualserver_port, 9990);
         EXPECT_EQ(r.token, "tok+en/=");
       },
       "servercreate virtualserver_name=New\\sOne virtualserver_port=9990",
       Reply().Line("sid=4294967297 virtualserver_port=9990 token=tok+en\\/=").Ok()},
      {"servercreate, bare",
       [](TKorvaneTS3& c) {
         TServerCreateResponse r;
         // Empty key and value lists add nothing after the command name, not even a trailing
         // space. The reply also omits virtualserver_port, which must not upset the call.
         c.ServerCreate(Texts{}, Texts{}, r);
       },
       "servercreate", Reply().Line("sid=2 token=x").Ok()},
      {"serverstart", [](TKorvaneTS3& c) { c.ServerStart(4); }, "serverstart sid=4"},
      {"serverstop", [](TKorvaneTS3& c) { c.ServerStop(4); }, "serverstop sid=4"},
      {"serverprocessstop", [](TKorvaneTS3& c) { c.ServerProcessStop(); }, "serverprocessstop"},
      {"permget by number",
       [](TKorvaneTS3& c) {
         TPermGetResponse r;
         // An integer argument goes out as permid, while the text argument in the next case goes
         // out as permsid.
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
         EXPECT_EQ(r.permid, -1);
       },
       "permget permsid=b_virtualserver_create", Reply().Line("permsid=b_virtualserver_create").Ok()},
  };
}

// The alias gives the shared fixture a suite name of its own, which the gtest macros below use to
// register the tests.
template <class Client>
using SessionCommands = Commands<Client>;
TYPED_TEST_SUITE(SessionCommands, ClientKinds);

// The this-> is required: the base class depends on the type parameter, so a bare RunAll would not
// be looked up there.
TYPED_TEST(SessionCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(SessionCases()); }

}  // namespace
}  // namespace korvane
