// Privilege keys, offline messages, custom client data, the identity of the
// query connection, plugin commands and the commands without parameters.
#include "query/commands/MiscellanyFields.h"
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

namespace {

// Fills a fresh record and hands it to the caller only when filling
// succeeds, so a failure leaves the caller's record as it was.
template <class Record, class Fill>
void FillFresh(Record& result, Fill&& fill) {
  // Starts from a new record, so nothing from an earlier use of the caller's record carries over
  // into the result.
  Record fresh;
  fill(fresh);
  // Reached only when fill returns normally; an exception from it skips this assignment.
  result = std::move(fresh);
}

}  // namespace

void TKorvaneTS3::PrivilegeKeyList(TPrivelegeKeyListResponse& result) {
  QueryList(CommandLine("privilegekeylist"), result);
}

// The full form lets Query write to result directly, while the short form goes through FillFresh.
// With tokentype 1 and tokenid2 7, the command carries tokenid2=7; with tokentype 0 the same 7 is
// replaced by 0.
void TKorvaneTS3::PrivilegeKeyAdd(uint8_t tokentype, int64_t tokenid1, int64_t tokenid2,
                                  const std::string& tokendescription, const std::string& tokencustomset,
                                  TPrivilegeKeyAddResponse& result) {
  // A server-group key (type 0) has no channel: its tokenid2 is always 0.
  Query(CommandLine("privilegekeyadd")
            .Add("tokentype", tokentype)
            .Add("tokenid1", tokenid1)
            .Add("tokenid2", tokentype != 0 ? tokenid2 : int64_t{0})
            .Optional("tokendescription", tokendescription)
            .Optional("tokencustomset", tokencustomset),
        result);
}

void TKorvaneTS3::PrivilegeKeyAdd(int64_t tokenid1, const std::string& tokendescription,
                                  const std::string& tokencustomset, TPrivilegeKeyAddResponse& result) {
  FillFresh(result, [&](TPrivilegeKeyAddResponse& fresh) {
    // Type 0 makes this a server-group key with tokenid1 as the group. The -1 only fills the
    // parameter and is never sent, since the full form puts 0 in its place for this type.
    PrivilegeKeyAdd(0, tokenid1, -1, tokendescription, tokencustomset, fresh);
  });
}

// Deletes by the key text itself, the token that PrivilegeKeyAdd returned or PrivilegeKeyList
// shows.
void TKorvaneTS3::PrivilegeKeyDelete(const std::string& token) {
  Query(CommandLine("privilegekeydelete").Add("token", token));
}

void TKorvaneTS3::PrivilegeKeyUse(const std::string& token) {
  Query(CommandLine("privilegekeyuse").Add("token", token));
}

// Lists the messages with their read flag but without their text; MessageGet fetches the text of
// one by its msgid.
void TKorvaneTS3::MessageList(TMessageListResponse& result) { QueryList(CommandLine("messagelist"), result); }

// The recipient is named by unique identifier (cluid), not by a connection or database id.
void TKorvaneTS3::MessageAdd(const std::string& cluid, const std::string& subject, const std::string& message) {
  Query(CommandLine("messageadd").Add("cluid", cluid).Add("subject", subject).Add("message", message));
}

void TKorvaneTS3::MessageDel(int64_t msgid) { Query(CommandLine("messagedel").Add("msgid", msgid)); }

// A single record, so it is read by Query and not by QueryList. It brings the message text but no
// read flag, and it leaves the flag to MessageUpdateFlag.
void TKorvaneTS3::MessageGet(int64_t msgid, TMessageGetResponse& result) {
  Query(CommandLine("messageget").Add("msgid", msgid), result);
}

void TKorvaneTS3::MessageUpdateFlag(int64_t msgid, bool flag) {
  Query(CommandLine("messageupdateflag").Add("msgid", msgid).Add("flag", flag));
}

void TKorvaneTS3::CustomSearch(const std::string& ident, const std::string& pattern, TCustomSearchResponse& result) {
  QueryList(CommandLine("customsearch").Add("ident", ident).Add("pattern", pattern), result);
}

// One client can have several ident and value pairs, so the answer is read as a list, with cldbid
// as a value of the whole answer.
void TKorvaneTS3::CustomInfo(int64_t cldbid, TCustomInfoResponse& result) {
  QueryList(CommandLine("custominfo").Add("cldbid", cldbid), result);
}

void TKorvaneTS3::WhoAmI(TWhoAmIResponse& result) { Query(CommandLine("whoami"), result); }

// The second group is the first one under other names.
void TKorvaneTS3::PrivilegeKeyList2(TPrivelegeKeyListResponse& result) { PrivilegeKeyList(result); }

// Sends "privilegekeyadd" as well, so the rule that a type 0 key goes out with tokenid2 0 holds
// here too.
void TKorvaneTS3::PrivilegeKeyAdd2(uint8_t tokentype, int64_t tokenid1, int64_t tokenid2,
                                   const std::string& tokendescription, const std::string& tokencustomset,
                                   TPrivilegeKeyAddResponse& result) {
  PrivilegeKeyAdd(tokentype, tokenid1, tokenid2, tokendescription, tokencustomset, result);
}

// Builds its own fresh record and calls the full form, without going through the short
// PrivilegeKeyAdd. A change to the type or the placeholder there has to be repeated here.
void TKorvaneTS3::PrivilegeKeyAdd2(int64_t tokenid1, const std::string& tokendescription,
                                   const std::string& tokencustomset, TPrivilegeKeyAddResponse& result) {
  FillFresh(result, [&](TPrivilegeKeyAddResponse& fresh) {
    PrivilegeKeyAdd(0, tokenid1, -1, tokendescription, tokencustomset, fresh);
  });
}

void TKorvaneTS3::PrivilegeKeyDelete2(const std::string& token) { PrivilegeKeyDelete(token); }

void TKorvaneTS3::PrivilegeKeyUse2(const std::string& token) { PrivilegeKeyUse(token); }

// Sends no target at all; the overload below adds one for modes that address a particular
// recipient.
void TKorvaneTS3::PluginCmd(const std::string& name, const std::string& data, uint8_t targetmode) {
  Query(CommandLine("plugincmd").Add("name", name).Add("data", data).Add("targetmode", targetmode));
}

// In the call target comes before targetmode, but in the command it comes last. Both are integers,
// so swapped arguments still compile, and a target of 300 passed as the uint8_t mode would become
// 300 - 256 = 44.
void TKorvaneTS3::PluginCmd(const std::string& name, const std::string& data, int64_t target, uint8_t targetmode) {
  Query(CommandLine("plugincmd")
            .Add("name", name)
            .Add("data", data)
            .Add("targetmode", targetmode)
            .Add("target", target));
}

// From here on, each command is sent as its bare word and no record is read from the answer, so a
// call that returns tells the caller only that the query went through.
void TKorvaneTS3::DummyConnectFailed() { Query(CommandLine("dummy_connectfailed")); }

void TKorvaneTS3::DummyConnectionLost() { Query(CommandLine("dummy_connectionlost")); }

void TKorvaneTS3::DummyNewIP() { Query(CommandLine("dummy_newip")); }

void TKorvaneTS3::ConnectionInfoAutoUpdate() { Query(CommandLine("connectioninfoautoupdate")); }

void TKorvaneTS3::SetConnectionInfo() { Query(CommandLine("setconnectioninfo")); }

void TKorvaneTS3::ClientSiteReport() { Query(CommandLine("clientsitereport")); }

void TKorvaneTS3::VerifyServerPassword() { Query(CommandLine("verifyserverpassword")); }

// Like VerifyServerPassword, it takes no arguments: neither a channel nor a password goes out with
// the word.
void TKorvaneTS3::VerifyChannelPassword() { Query(CommandLine("verifychannelpassword")); }

}  // namespace korvane
