// Privilege keys, offline messages, custom data, whoami, plugin commands and
// the parameterless commands: the exact line each sends and how each fills
// its record, on the plain and the threaded client; the listings of the
// records against the keys and types of the protocol; and the commands
// against the simulated server of the demo.
#include <gtest/gtest.h>

#include "SimulatedServerProcess.h"
#include "commands/CommandCases.h"
#include "commands/FieldListing.h"
#include "query/commands/MiscellanyFields.h"

namespace korvane {
namespace {

using namespace test_util;

// Shared by the cases in which a refused privilege key call has to throw and leave the caller's
// record as it was.
const Reply kInvalidParameter = Reply().Error(1538, "invalid\\sparameter");

std::vector<CommandCase> MiscellanyCases() {
  // The list is not const because the loop at the end appends the bare commands to it.
  std::vector<CommandCase> cases = {
      {"privilegekeylist",
       [](TKorvaneTS3& c) {
         TPrivelegeKeyListResponse r;
         c.PrivilegeKeyList(r);
         EXPECT_EQ(r.token, (Texts{"AJpXj+FK9xzB0QVEqXF7ihaFvPDHCmzJoDR0uNdv", "bT+/x"}));
         EXPECT_EQ(r.token_type, (std::vector<bool>{false, true}));
         EXPECT_EQ(r.token_id1, (std::vector<int64_t>{6, 5}));
         // What the second id holds goes with the type: the entry of type 0 has 0 here, the entry
         // of type 1 has 12. The lists run in parallel, so index 1 is the key "bT+/x" throughout.
         EXPECT_EQ(r.token_id2, (std::vector<int64_t>{0, 12}));
         EXPECT_EQ(r.token_created, (std::vector<int64_t>{1700000000, 1700000500}));
         // The second entry sends "token_description" with no "=" at all. Such a key counts as
         // empty text and still adds an element, which keeps this list as long as the others.
         EXPECT_EQ(r.token_description, (Texts{"Admin für Anna", ""}));
       },
       "privilegekeylist",
       Reply().Line("token=AJpXj+FK9xzB0QVEqXF7ihaFvPDHCmzJoDR0uNdv token_type=0 token_id1=6 token_id2=0 "
                    "token_created=1700000000 token_description=Admin\\sfür\\sAnna|token=bT+\\/x token_type=1 "
                    "token_id1=5 token_id2=12 token_created=1700000500 token_description").Ok()},
      {"privilegekeyadd for a server group sends tokenid2 as 0",
       [](TKorvaneTS3& c) {
         TPrivilegeKeyAddResponse r;
         // For token type 0 the caller's second id is not used: 7 is passed and "tokenid2=0" is
         // sent. Empty texts drop their parameters altogether, so neither "tokendescription" nor
         // "tokencustomset" appears in the line.
         c.PrivilegeKeyAdd(0, 6, 7, "", "", r);
         EXPECT_EQ(r.token, "AJpXj+FK9xzB0QVEqXF7ihaFvPDHCmzJoDR0uNdv");
       },
       "privilegekeyadd tokentype=0 tokenid1=6 tokenid2=0",
       Reply().Line("token=AJpXj+FK9xzB0QVEqXF7ihaFvPDHCmzJoDR0uNdv").Ok()},
      {"privilegekeyadd for a channel group, with description and custom set",
       [](TKorvaneTS3& c) {
         TPrivilegeKeyAddResponse r;
         // For type 1 the second id goes out as given. The custom set is itself a list with "="
         // and "|" in it, but it is sent as one value: spaces become "\s", the pipe becomes "\p"
         // and "=" stays. Without the escaped pipe the line would split into two entries.
         c.PrivilegeKeyAdd(1, 5, 7, "für den Kanal", "ident=forum_id value=42|ident=forum_user value=anna", r);
       },
       "privilegekeyadd tokentype=1 tokenid1=5 tokenid2=7 tokendescription=für\\sden\\sKanal "
       "tokencustomset=ident=forum_id\\svalue=42\\pident=forum_user\\svalue=anna",
       Reply().Line("token=x").Ok()},
      {"privilegekeyadd, short form",
       [](TKorvaneTS3& c) {
         TPrivilegeKeyAddResponse r;
         // The short form takes the first id, the description and the custom set. It fixes the
         // type to 0, and so "tokenid2=0" is sent as well.
         c.PrivilegeKeyAdd(6, "Gast", "", r);
         EXPECT_EQ(r.token, "k1");
       },
       "privilegekeyadd tokentype=0 tokenid1=6 tokenid2=0 tokendescription=Gast", Reply().Line("token=k1").Ok()},
      {"privilegekeyadd, short form refused: the record stays",
       [](TKorvaneTS3& c) {
         // The record starts with a text that no reply contains, so the check after the throw
         // shows that an error reply leaves it unwritten.
         TPrivilegeKeyAddResponse r{"mine"};
         EXPECT_THROW(c.PrivilegeKeyAdd(99, "", "", r), TTS3Error);
         EXPECT_EQ(r.token, "mine");
       },
       "privilegekeyadd tokentype=0 tokenid1=99 tokenid2=0", kInvalidParameter},
      {"privilegekeydelete", [](TKorvaneTS3& c) { c.PrivilegeKeyDelete("bT+/x"); }, "privilegekeydelete token=bT+\\/x"},
      {"privilegekeyuse", [](TKorvaneTS3& c) { c.PrivilegeKeyUse("bT+/x"); }, "privilegekeyuse token=bT+\\/x"},
      {"privilegekeylist2",
       [](TKorvaneTS3& c) {
         TPrivelegeKeyListResponse r;
         // The second group has method names of its own but sends the same command words; there is
         // no "privilegekeylist2" on the wire.
         c.PrivilegeKeyList2(r);
         EXPECT_EQ(r.token, (Texts{"t"}));
       },
       "privilegekeylist", Reply().Line("token=t token_type=0").Ok()},
      {"privilegekeyadd2",
       [](TKorvaneTS3& c) {
         TPrivilegeKeyAddResponse r;
         c.PrivilegeKeyAdd2(1, 5, 7, "", "", r);
         EXPECT_EQ(r.token, "k2");
       },
       "privilegekeyadd tokentype=1 tokenid1=5 tokenid2=7", Reply().Line("token=k2").Ok()},
      {"privilegekeyadd2, short form",
       [](TKorvaneTS3& c) {
         TPrivilegeKeyAddResponse r{"mine"};
         // Here the description is empty and the custom set is not, which shows that each of the
         // two is left out on its own account. The refusal must pass through the second group as
         // an exception too, with the record untouched.
         EXPECT_THROW(c.PrivilegeKeyAdd2(6, "", "set", r), TTS3Error);
         EXPECT_EQ(r.token, "mine");
       },
       "privilegekeyadd tokentype=0 tokenid1=6 tokenid2=0 tokencustomset=set", kInvalidParameter},
      {"privilegekeydelete2", [](TKorvaneTS3& c) { c.PrivilegeKeyDelete2("t"); }, "privilegekeydelete token=t"},
      {"privilegekeyuse2", [](TKorvaneTS3& c) { c.PrivilegeKeyUse2("t"); }, "privilegekeyuse token=t"},
      {"messagelist",
       [](TKorvaneTS3& c) {
         TMessageListResponse r;
         c.MessageList(r);
         EXPECT_EQ(r.msgid, (std::vector<int64_t>{3, 4}));
         EXPECT_EQ(r.cluid, (Texts{"abc=", "def="}));
         // The second message sends "subject" without "=", which gives an empty text in its place,
         // so its sender and time keep the same index.
         EXPECT_EQ(r.subject, (Texts{"Hallo Anna", ""}));
         EXPECT_EQ(r.timestamp, (std::vector<int64_t>{1700000000, 1700000001}));
         EXPECT_EQ(r.flag_read, (std::vector<bool>{true, false}));
       },
       "messagelist",
       Reply().Line("msgid=3 cluid=abc= subject=Hallo\\sAnna timestamp=1700000000 flag_read=1|msgid=4 "
                    "cluid=def= subject timestamp=1700000001 flag_read=0").Ok()},
      {"messageadd",
       [](TKorvaneTS3& c) { c.MessageAdd("abc=", "Treffen", "Morgen um 8|9?"); },
       "messageadd cluid=abc= subject=Treffen message=Morgen\\sum\\s8\\p9?"},
      {"messagedel", [](TKorvaneTS3& c) { c.MessageDel(3); }, "messagedel msgid=3"},
      {"messageget",
       [](TKorvaneTS3& c) {
         TMessageGetResponse r;
         // One message is read into single values, unlike the list above, which has one element
         // per message and no text of the message.
         c.MessageGet(3, r);
         EXPECT_EQ(r.msgid, 3);
         EXPECT_EQ(r.cluid, "abc=");
         EXPECT_EQ(r.subject, "Treffen");
         // "\n" in the reply is an escape of the protocol, written in the source as a backslash
         // and the letter n; the record has to hold a real line break.
         EXPECT_EQ(r.message, "Morgen um 8\nbis dann");
         EXPECT_EQ(r.timestamp, 1700000000);
       },
       "messageget msgid=3",
       Reply().Line("msgid=3 cluid=abc= subject=Treffen message=Morgen\\sum\\s8\\nbis\\sdann timestamp=1700000000")
           .Ok()},
      {"messageupdateflag sends false as 0", [](TKorvaneTS3& c) { c.MessageUpdateFlag(3, false); },
       "messageupdateflag msgid=3 flag=0"},
      {"messageupdateflag sends true as 1", [](TKorvaneTS3& c) { c.MessageUpdateFlag(3, true); },
       "messageupdateflag msgid=3 flag=1"},
      {"customsearch",
       [](TKorvaneTS3& c) {
         TCustomSearchResponse r;
         // The percent signs of the pattern need no escape and reach the server unchanged.
         c.CustomSearch("forum_account", "%anna%", r);
         EXPECT_EQ(r.cldbid, (std::vector<int64_t>{2, 9}));
         EXPECT_EQ(r.ident, (Texts{"forum_account", "forum_account"}));
         EXPECT_EQ(r.value, (Texts{"anna", "Anna B"}));
       },
       "customsearch ident=forum_account pattern=%anna%",
       Reply().Line("cldbid=2 ident=forum_account value=anna|cldbid=9 ident=forum_account value=Anna\\sB").Ok()},
      {"custominfo: the client once, its data per entry",
       [](TKorvaneTS3& c) {
         TCustomInfoResponse r;
         c.CustomInfo(2, r);
         // Only the first entry of the reply names the client, so its id is a single number, while
         // "ident" and "value" gain one element per entry. The second entry has no "cldbid", and
         // that must not turn the 2 into -1.
         EXPECT_EQ(r.cldbid, 2);
         EXPECT_EQ(r.ident, (Texts{"forum_account", "forum_id"}));
         EXPECT_EQ(r.value, (Texts{"anna", "42"}));
       },
       "custominfo cldbid=2", Reply().Line("cldbid=2 ident=forum_account value=anna|ident=forum_id value=42").Ok()},
      {"custominfo with an empty data line",
       [](TKorvaneTS3& c) {
         TCustomInfoResponse r;
         // The old values make the clearing visible: an empty data line has to empty both lists
         // and set the id to -1. With fresh lists the test would pass even if nothing were
         // cleared. This differs from the client list of a server group, where lists that were not
         // asked for are kept.
         r.ident = {"old"};
         r.value = {"old"};
         c.CustomInfo(2, r);
         EXPECT_EQ(r.cldbid, -1);
         EXPECT_TRUE(r.ident.empty());
         EXPECT_TRUE(r.value.empty());
       },
       "custominfo cldbid=2", Reply().Line("").Ok()},
      {"whoami",
       [](TKorvaneTS3& c) {
         TWhoAmIResponse r;
         c.WhoAmI(r);
         EXPECT_EQ(r.virtualserver_status, "online");
         EXPECT_EQ(r.virtualserver_unique_identifier, "gNITtWtKs9+Uh3L4LKv8/YHsn5c=");
         EXPECT_EQ(r.virtualserver_port, 9987);
         EXPECT_EQ(r.virtualserver_id, 1);
         EXPECT_EQ(r.client_id, 3);
         EXPECT_EQ(r.client_channel_id, 1);
         EXPECT_EQ(r.client_nickname, "serveradmin from 127.0.0.1:50124");
         EXPECT_EQ(r.client_database_id, 1);
         EXPECT_EQ(r.client_login_name, "serveradmin");
         EXPECT_EQ(r.client_unique_identifier, "serveradmin");
         // This 0 is read from the reply. A missing number would give -1, so the check also shows
         // that the key was found.
         EXPECT_EQ(r.client_origin_server_id, 0);
       },
       "whoami",
       Reply().Line("virtualserver_status=online virtualserver_id=1 "
                    "virtualserver_unique_identifier=gNITtWtKs9+Uh3L4LKv8\\/YHsn5c= virtualserver_port=9987 "
                    "client_id=3 client_channel_id=1 client_nickname=serveradmin\\sfrom\\s127.0.0.1:50124 "
                    "client_database_id=1 client_login_name=serveradmin client_unique_identifier=serveradmin "
                    "client_origin_server_id=0").Ok()},
      {"plugincmd puts targetmode before target",
       [](TKorvaneTS3& c) { c.PluginCmd("n", "d", 5, 2); }, "plugincmd name=n data=d targetmode=2 target=5"},
      {"plugincmd without a target",
       [](TKorvaneTS3& c) { c.PluginCmd("mein plugin", "a|b", uint8_t{1}); },
       "plugincmd name=mein\\splugin data=a\\pb targetmode=1"},
      {"verifyserverpassword refused by the server",
       [](TKorvaneTS3& c) { EXPECT_THROW(c.VerifyServerPassword(), TTS3Error); }, "verifyserverpassword",
       Reply().Error(256, "command\\snot\\sfound")},
  };
  // The bare command words, each sent alone.
  const std::pair<const char*, void (TKorvaneTS3::*)()> bare[] = {
      {"dummy_connectfailed", &TKorvaneTS3::DummyConnectFailed},
      {"dummy_connectionlost", &TKorvaneTS3::DummyConnectionLost},
      {"dummy_newip", &TKorvaneTS3::DummyNewIP},
      {"connectioninfoautoupdate", &TKorvaneTS3::ConnectionInfoAutoUpdate},
      {"setconnectioninfo", &TKorvaneTS3::SetConnectionInfo},
      {"clientsitereport", &TKorvaneTS3::ClientSiteReport},
      {"verifyserverpassword", &TKorvaneTS3::VerifyServerPassword},
      {"verifychannelpassword", &TKorvaneTS3::VerifyChannelPassword},
  };
  // The word serves as the title and as the whole expected line, so a stray parameter or space
  // would fail. The method pointer is captured by value because the array ends with this function,
  // while the cases run after it has returned. "verifyserverpassword" is thus covered twice:
  // refused in the list above, and here without an error reply of its own.
  for (const auto& [word, method] : bare) cases.push_back({word, [method](TKorvaneTS3& c) { (c.*method)(); }, word});
  return cases;
}

// A suite name of its own for the shared fixture; the recorder test below is registered under it
// as well and also runs once per client kind.
template <class Client>
using MiscellanyCommands = Commands<Client>;
TYPED_TEST_SUITE(MiscellanyCommands, ClientKinds);

TYPED_TEST(MiscellanyCommands, EachSendsItsLineAndFillsItsRecord) { this->RunAll(MiscellanyCases()); }

// The second privilege-key group reaches the first through the virtual
// calls, so a client that overrides the first group changes both.
template <class Client>
class FirstGroupRecorder : public Client {
 public:
  using Client::Client;
  // The overrides note the call and send nothing, so whatever reaches the fake server must have
  // gone round them.
  void PrivilegeKeyList(TPrivelegeKeyListResponse&) override { Calls.push_back("list"); }
  // Overriding this overload hides the short PrivilegeKeyAdd of the base class for calls made on
  // the recorder itself. The test calls only the second group, so it is not affected.
  void PrivilegeKeyAdd(uint8_t tokentype, int64_t, int64_t tokenid2, const std::string&, const std::string&,
                       TPrivilegeKeyAddResponse& result) override {
    // std::to_string takes the uint8_t as a number, so type 1 is noted as "1" and not as a control
    // character. The first id is not noted, so a mix-up there would not show in Calls.
    Calls.push_back("add " + std::to_string(tokentype) + " " + std::to_string(tokenid2));
    // A fixed text that lets the test see whether the caller's own record was handed through to
    // this method.
    result.token = "recorded";
  }
  void PrivilegeKeyDelete(const std::string&) override { Calls.push_back("delete"); }
  void PrivilegeKeyUse(const std::string&) override { Calls.push_back("use"); }
  // Kept in call order and compared as a whole, so a missing, extra or swapped call fails the
  // test.
  std::vector<std::string> Calls;
};

TYPED_TEST(MiscellanyCommands, SecondPrivilegeKeyGroupForwardsToTheFirst) {
  FakeQueryServer server;
  auto client = Connect<FirstGroupRecorder<TypeParam>>(server);
  TPrivelegeKeyListResponse list;
  TPrivilegeKeyAddResponse added;
  client->PrivilegeKeyList2(list);
  client->PrivilegeKeyAdd2(1, 5, 7, "", "", added);
  // The short form arrives at the long one as type 0 with a second id of -1, noted as "add 0 -1".
  // That -1 never shows on the wire: as the cases above show, the first group sends "tokenid2=0"
  // for type 0 whatever it was given.
  client->PrivilegeKeyAdd2(5, "", "", added);
  client->PrivilegeKeyDelete2("t");
  client->PrivilegeKeyUse2("t");
  EXPECT_EQ(client->Calls, (Texts{"list", "add 1 7", "add 0 -1", "delete", "use"}));
  EXPECT_EQ(added.token, "recorded");
  // This is the other half of the proof: had the second group built its own command lines, they
  // would show up here although the calls were noted.
  EXPECT_TRUE(server.ReceivedLines().empty());
}

TEST(MiscellanyListings, EachRecordReadsTheProtocolsKeysWithTheirTypes) {
  // The expected listings go through Sorted, so they can be written in any order and a new key can
  // be added wherever it reads best.
  EXPECT_EQ(ListingOf<TPrivelegeKeyListResponse>(), Sorted({{"token", "list of text"},
                                                            {"token_type", "list of bool"},
                                                            {"token_id1", "list of int64"},
                                                            {"token_id2", "list of int64"},
                                                            {"token_created", "list of int64"},
                                                            {"token_description", "list of text"}}));
  EXPECT_EQ(ListingOf<TPrivilegeKeyAddResponse>(), Sorted({{"token", "text"}}));
  EXPECT_EQ(ListingOf<TMessageListResponse>(), Sorted({{"msgid", "list of int64"},
                                                       {"cluid", "list of text"},
                                                       {"subject", "list of text"},
                                                       {"timestamp", "list of int64"},
                                                       {"flag_read", "list of bool"}}));
  EXPECT_EQ(ListingOf<TMessageGetResponse>(), Sorted({{"msgid", "int64"},
                                                      {"cluid", "text"},
                                                      {"subject", "text"},
                                                      {"message", "text"},
                                                      {"timestamp", "int64"}}));
  EXPECT_EQ(ListingOf<TCustomSearchResponse>(),
            Sorted({{"cldbid", "list of int64"}, {"ident", "list of text"}, {"value", "list of text"}}));
  // The id is a single "int64" here but a list in the search record above: one answer concerns one
  // client, the other may find several.
  EXPECT_EQ(ListingOf<TCustomInfoResponse>(),
            Sorted({{"cldbid", "int64"}, {"ident", "list of text"}, {"value", "list of text"}}));
  EXPECT_EQ(ListingOf<TWhoAmIResponse>(), Sorted({{"virtualserver_status", "text"},
                                                  {"virtualserver_unique_identifier", "text"},
                                                  {"virtualserver_port", "int64"},
                                                  {"virtualserver_id", "int64"},
                                                  {"client_id", "int64"},
                                                  {"client_channel_id", "int64"},
                                                  {"client_nickname", "text"},
                                                  {"client_database_id", "int64"},
                                                  {"client_login_name", "text"},
                                                  {"client_unique_identifier", "text"},
                                                  {"client_origin_server_id", "int64"}}));
}

// ---- against the simulated server of the demo ------------------------------------

#if defined(SIMULATED_SERVER_BINARY)

TEST(MiscellanyWithSimulatedServer, IdentityAndPrivilegeKeys) {
  // The folder must outlive the server that uses it, and the server the client; destruction in
  // reverse order of declaration takes care of both.
  TempFolder folder;
  SimulatedServer server(folder);
  TKorvaneTS3 client("127.0.0.1", server.Port(), false);
  TWhoAmIResponse me;
  // Asked before the login and before a server is selected, the answer is "unknown" with an empty
  // login name. The same record is filled again below, so the second set of checks also shows that
  // these old values are replaced.
  client.WhoAmI(me);
  EXPECT_EQ(me.virtualserver_status, "unknown");
  EXPECT_EQ(me.client_login_name, "");
  client.Login("serveradmin", "secret");
  client.Use(int64_t{1}, false);
  client.WhoAmI(me);
  EXPECT_EQ(me.virtualserver_status, "online");
  EXPECT_EQ(me.virtualserver_id, 1);
  EXPECT_EQ(me.virtualserver_port, 9987);
  EXPECT_EQ(me.client_login_name, "serveradmin");
  TServerInfoResponse info;
  client.ServerInfo(info);
  // The identifier is compared with what the server reports about itself, so the test does not
  // depend on a particular value.
  EXPECT_EQ(me.virtualserver_unique_identifier, info.virtualserver_unique_identifier);

  TPrivilegeKeyAddResponse serverGroupKey, channelGroupKey;
  client.PrivilegeKeyAdd(6, "für Anna", "", serverGroupKey);
  // The second group is used on purpose next to the first, for a key to channel group 5 in channel
  // 1. Both keys have to end up in the same list.
  client.PrivilegeKeyAdd2(1, 5, 1, "", "ident=forum_id value=42", channelGroupKey);
  EXPECT_EQ(serverGroupKey.token.size(), 40u);
  EXPECT_NE(serverGroupKey.token, channelGroupKey.token);
  // For type 1 the second id is sent as given, so 0 reaches the server and is refused with 1538.
  // The refusal must leave channelGroupKey alone, because its token is compared, and deleted,
  // further down.
  EXPECT_EQ(ErrorIdOf([&] { client.PrivilegeKeyAdd(1, 5, 0, "", "", channelGroupKey); }), 1538);  // no channel
  TPrivelegeKeyListResponse keys;
  client.PrivilegeKeyList(keys);
  // The keys come in the order they were added, and the refused one has left no entry.
  EXPECT_EQ(keys.token, (Texts{serverGroupKey.token, channelGroupKey.token}));
  EXPECT_EQ(keys.token_type, (std::vector<bool>{false, true}));
  EXPECT_EQ(keys.token_id1, (std::vector<int64_t>{6, 5}));
  // The 0 belongs to the server group key, whose short form has no second id; the 1 is the channel
  // given for the other key.
  EXPECT_EQ(keys.token_id2, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(keys.token_description, (Texts{"für Anna", ""}));

  client.PrivilegeKeyUse(serverGroupKey.token);
  // Using a key removes it, so the second attempt finds nothing and fails with 1281.
  EXPECT_EQ(ErrorIdOf([&] { client.PrivilegeKeyUse(serverGroupKey.token); }), 1281);  // used once
  client.PrivilegeKeyDelete2(channelGroupKey.token);
  // One key is used up and the other deleted. With none left, the server answers with error 1281
  // and not with an empty list, so a caller has to expect an exception from PrivilegeKeyList when
  // there are no keys.
  EXPECT_EQ(ErrorIdOf([&] { client.PrivilegeKeyList(keys); }), 1281);
  EXPECT_EQ(server.Stop(), 0);
}

#endif  // SIMULATED_SERVER_BINARY

}  // namespace
}  // namespace korvane
