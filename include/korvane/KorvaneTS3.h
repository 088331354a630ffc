// The query client: one object, one TCP connection to a server's text query
// port. It composes escaped command lines, sends them in UTF-8 ended by LF CR,
// reads each answer up to its "error" line, reads fields out of the answer and
// turns a non-zero error id into a TTS3Error.
//
//   auto client = std::make_unique<korvane::TKorvaneTS3>("localhost", 10011, false);
//   client->Login("serveradmin", password);
//   client->Use(int64_t{1}, false);
//   int64_t banid;
//   client->BanAdd("192.0.2.7", "", "", 3600, "spam", banid);
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvane/KorvaneTS3A.h"
#include "korvane/KorvaneTS3Errors.h"
#include "korvane/KorvaneTS3Ssh.h"

namespace korvane {

namespace platform {
class Transport;
class RawLogFile;
}  // namespace platform
namespace detail {
class AnswerFramer;
class CommandLine;
class FirstLine;
class TrafficLogMasker;
class WireGate;
}  // namespace detail

// The optional parts a list command asks for, named: a call says what it
// wants, the rest stays false.
//
//   client.ClientList({.uid = true, .times = true}, clients);
struct TClientListOptions {
  bool uid = false;
  bool away = false;
  bool voice = false;
  bool times = false;
  bool groups = false;
  bool info = false;
  bool icon = false;
  bool country = false;
  bool ip = false;
  bool badges = false;
};
struct TChannelListOptions {
  bool topic = false;
  bool flags = false;
  bool voice = false;
  bool limits = false;
  bool icon = false;
  bool secondsempty = false;
};

class TKorvaneTS3 {
 public:
  // Connects at once to host:port. A host that begins with "[" is an IPv6
  // literal. With logTraffic the raw traffic goes to "KorvaneTS3.log" beside
  // the executable. Throws TSocketError or TFileError.
  TKorvaneTS3(const std::string& host, uint16_t port, bool logTraffic);
  // Connects at once over SSH to host:port (the query interface's SSH port,
  // 10022 unless configured otherwise), checks the server's host key,
  // authenticates as ssh.user and opens the query session, which the server
  // has logged in: Login is not needed. Throws TSocketError, THostKeyError,
  // TAuthenticationError or TFileError (see korvane/KorvaneTS3Ssh.h).
  TKorvaneTS3(const std::string& host, uint16_t port, const TSshOptions& ssh, bool logTraffic);
  virtual ~TKorvaneTS3();
  TKorvaneTS3(const TKorvaneTS3&) = delete;
  TKorvaneTS3& operator=(const TKorvaneTS3&) = delete;

  // ---- public settings ----------------------------------------------------
  bool ResolvePermNames = true;    // name a missing permission in errors
  bool IgnoreEmptyResult = false;  // let error id 1281 pass the check
  int16_t WaitCursor = 0;          // cursor shown while waiting; 0 = none
  int32_t LongTimeout = 0;         // timeout of the long snapshot commands

  // ---- transport ----------------------------------------------------------
  // Sends one line; with waitForAnswer, returns once AnswerLines holds the
  // complete answer. Throws TSocketError when the connection is not open,
  // TTimeoutError when the answer does not arrive, and TUsageError, sending
  // nothing, when waiting for a line that would get no answer (one not
  // ended, or empty).
  virtual void SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd);
  // The line in front of the error line; empty when there is none.
  virtual std::string LastResponseLine();
  // Time a read may wait for the next byte; 0 or less means no limit.
  virtual void SetTimeout(int32_t milliseconds);
  // The host the query connection was opened to, as given (an IPv6 literal
  // in brackets); file transfers connect their data connections there.
  std::string QueryHost() const;
  // The most bytes an answer in progress may take (64 MiB unless set): one
  // more ends the connection with a TSocketError, so a server that never
  // ends its line cannot use up the memory.
  void SetMaxAnswerSize(size_t bytes) { MaxAnswerBytes = bytes; }
  size_t MaxAnswerSize() const { return MaxAnswerBytes.load(); }
  virtual void SendEmptyLine();
  virtual void Quit();
  // The first line the server sent on this connection: "TS3" from a query
  // server (over SSH too, as the query session's first line), the version
  // line "SSH-2.0-..." from an SSH server, anything from anything else.
  // Waits up to timeoutMs (0 or less: without limit) for it. Call it before
  // the first command: from a server that sends no greeting, the first line
  // of the first answer is the first line. Throws TTimeoutError when no
  // line came in time, TSocketError when the connection ended before one.
  virtual std::string Greeting(int32_t timeoutMs);

  // ---- the server's flood limit and idle connections ----------------------
  // All off by default. A server takes only so many commands within a few
  // seconds from an address not on its whitelist (10 in 3 s unless its
  // administrator changed that) and refuses the rest with error 524.
  //
  // Pacing: at most `commands` lines within any `periodMs` leave the client;
  // a line waits before its write as long as that needs. Every thread that
  // sends on this client shares the one limit. 0 for either: no pacing.
  void SetFloodPacing(int32_t commands, int32_t periodMs);
  // Retry: a line sent waiting for its answer, whole in one write (every
  // command method, a waited SendCommand, the threaded client's ...Async
  // commands), that the server refuses with error 524 ("client is
  // flooding") is sent again after the wait its answer names in extra_msg
  // ("please wait 2 seconds"; 1 s when it names none), up to maxRetries
  // times; after that its TTS3Error goes to the caller as without retry.
  // 0: no retry. It applies to the lines sent after it is set.
  void SetFloodRetry(int32_t maxRetries);
  int32_t FloodRetry() const { return FloodRetries.load(); }
  // Keep-alive: once no line has left for intervalMs, "whoami" is sent, so
  // that a server closing idle query connections keeps this one; its
  // answer is dropped. 0: never. The threaded client sends it by itself;
  // the plain client reads only inside a command, so it sends it when
  // KeepAlive() is called and it is due: call that now and then while idle.
  void SetKeepAlive(int32_t intervalMs);
  // Sends the keep-alive line when it is due; true when it did.
  bool KeepAlive();
  // Gives the answer lines back to the client once the caller has read them.
  // Command methods do this themselves; nothing to give back here, the
  // threaded client overrides it.
  virtual void ReleaseAnswer();

  // ---- encoding -----------------------------------------------------------
  // Turns received bytes into UTF-8 text: valid UTF-8 passes unchanged.
  virtual std::string DecodeUTF8(const std::string& raw);
  virtual std::string Escape(const std::string& value);
  virtual std::string Unescape(const std::string& value);
  // " key=escaped-value"
  virtual std::string FormatParam(const std::string& key, const std::string& value);

  // ---- answer fields ------------------------------------------------------
  virtual std::string GetStr(const std::string& key, const std::string& line);
  virtual std::string GetStr(const std::string& key);
  virtual int64_t GetInt(const std::string& key, const std::string& line);
  virtual int64_t GetInt(const std::string& key);
  virtual int64_t GetUInt(const std::string& key, const std::string& line);
  virtual int64_t GetUInt(const std::string& key);
  virtual double GetFloat(const std::string& key, const std::string& line);
  virtual double GetFloat(const std::string& key);
  static int64_t ParseDigits(const std::string& text, int64_t fallback);
  static double ParseDecimalFraction(const std::string& text);

  // ---- error checks -------------------------------------------------------
  virtual void CheckError(TError& error);
  virtual void CheckFtError(TFtInitError& error);
  static std::string FallbackPermName(int64_t permid);
  virtual void ParsePermList(bool byName, TGenericPermListResponse& result);

  // ---- generic commands ---------------------------------------------------
  // Sends the command text followed by " key=value" for each key, with the
  // values escaped, and checks the answer. The command text may carry fixed
  // parameters; refused with TUsageError, before anything is sent: a command
  // text holding a line end, fewer values than keys, and a key that is empty
  // or holds a blank, "=", "|" or a control character.
  virtual void Execute(const std::string& command, const std::string& key, const std::string& value);
  virtual void Execute(const std::string& command, const std::vector<std::string>& keys,
                       const std::vector<std::string>& values);

  // Each command group below is implemented in query/commands/<Group>Commands.cpp,
  // its answer records are in include/korvane/answers/<Group>Answers.h.

  // ---- permissions (query/commands/PermissionCommands.cpp) ----------------
  // "permget permid=..."
  virtual void PermGet(int64_t permid, TPermGetResponse& result);
  // "permget permsid=..."
  virtual void PermGet(const std::string& permsid, TPermGetResponse& result);
  // ---- end of permissions -------------------------------------------------

  // ---- session, instance and virtual servers (SessionCommands.cpp) -------
  // "login"
  virtual void Login(const std::string& client_login_name, const std::string& client_login_password);
  // "logout"
  virtual void Logout();
  // "version": read before its error line is checked.
  virtual void Version(TVersionResponse& result);
  // "hostinfo"
  virtual void HostInfo(THostInfoResponse& result);
  // "instanceinfo"
  virtual void InstanceInfo(TInstanceInfoResponse& result);
  // "instanceedit"; keys are checked as by Execute.
  virtual void InstanceEdit(const std::string& key, const std::string& value);
  virtual void InstanceEdit(const std::vector<std::string>& keys, const std::vector<std::string>& values);
  // "bindinglist"
  virtual void BindingList(TBindingListResponse& result);
  // "use sid=..." (with " -virtual" when isVirtual)
  virtual void Use(int64_t sid, bool isVirtual);
  // "use port=..."
  virtual void Use(uint16_t port, bool isVirtual);
  // Any other integer selects by server number, as int64_t does.
  template <std::integral Number>
    requires(!std::same_as<Number, int64_t> && !std::same_as<Number, uint16_t> &&
             !std::same_as<Number, bool>)
  void Use(Number sid, bool isVirtual) {
    Use(static_cast<int64_t>(sid), isVirtual);
  }
  // "serverlist" with -uid, -all, -short, -onlyoffline
  virtual void ServerList(bool uid, bool all, bool shortList, bool onlyOffline, TServerListResponse& result);
  // "serveridgetbyport"
  virtual void ServerIDGetByPort(int32_t virtualserver_port, TServerIDGetByPortResponse& result);
  // "serverdelete"
  virtual void ServerDelete(int32_t sid);
  // "servercreate"; keys are checked as by Execute.
  virtual void ServerCreate(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                            TServerCreateResponse& result);
  // "serverstart"
  virtual void ServerStart(int32_t sid);
  // "serverstop"
  virtual void ServerStop(int32_t sid);
  // "serverprocessstop"
  virtual void ServerProcessStop();
  // ---- end of session -----------------------------------------------------

  // ---- bans and complaints (BanCommands.cpp) -----------------------------
  // "complainlist tcldbid=..."; a negative tcldbid lists every complaint.
  virtual void ComplainList(int64_t tcldbid, TComplainListResponse& result);
  // "complainlist"
  virtual void ComplainList(TComplainListResponse& result);
  // "complainadd"
  virtual void ComplainAdd(int64_t tcldbid, const std::string& message);
  // "complaindelall"
  virtual void ComplainDelAll(int64_t tcldbid);
  // "complaindel"
  virtual void ComplainDel(int64_t tcldbid, int64_t fcldbid);
  // "banclient"
  virtual void BanClient(int64_t clid, int64_t time, const std::string& banreason, TBanClientResponse& result);
  // "banlist"
  virtual void BanList(TBanListResponse& result);
  // "banadd"; empty ip, name and uid are left out.
  virtual void BanAdd(const std::string& ip, const std::string& name, const std::string& uid, int64_t time,
                      const std::string& banreason, int64_t& banid);
  // "bandel"
  virtual void BanDel(int64_t banid);
  // "bandelall"
  virtual void BanDelAll();
  // ---- end of bans --------------------------------------------------------

  // ---- privilege keys, offline messages, custom data, miscellany ----------
  // (MiscellanyCommands.cpp)
  // "privilegekeylist"
  virtual void PrivilegeKeyList(TPrivelegeKeyListResponse& result);
  // "privilegekeyadd": tokentype 0 is a server group (tokenid1), and then
  // tokenid2 is sent as 0; 1 a channel group (tokenid1) in a channel
  // (tokenid2). An empty description or custom set is left out.
  virtual void PrivilegeKeyAdd(uint8_t tokentype, int64_t tokenid1, int64_t tokenid2,
                               const std::string& tokendescription, const std::string& tokencustomset,
                               TPrivilegeKeyAddResponse& result);
  // "privilegekeyadd" for a server group.
  virtual void PrivilegeKeyAdd(int64_t tokenid1, const std::string& tokendescription,
                               const std::string& tokencustomset, TPrivilegeKeyAddResponse& result);
  // "privilegekeydelete"
  virtual void PrivilegeKeyDelete(const std::string& token);
  // "privilegekeyuse"
  virtual void PrivilegeKeyUse(const std::string& token);
  // "messagelist"
  virtual void MessageList(TMessageListResponse& result);
  // "messageadd"
  virtual void MessageAdd(const std::string& cluid, const std::string& subject, const std::string& message);
  // "messagedel"
  virtual void MessageDel(int64_t msgid);
  // "messageget"
  virtual void MessageGet(int64_t msgid, TMessageGetResponse& result);
  // "messageupdateflag"
  virtual void MessageUpdateFlag(int64_t msgid, bool flag);
  // "customsearch"
  virtual void CustomSearch(const std::string& ident, const std::string& pattern, TCustomSearchResponse& result);
  // "custominfo"
  virtual void CustomInfo(int64_t cldbid, TCustomInfoResponse& result);
  // "whoami"
  virtual void WhoAmI(TWhoAmIResponse& result);
  // "privilegekeylist", "privilegekeyadd", "privilegekeydelete",
  // "privilegekeyuse" once more: the same commands as the methods above.
  virtual void PrivilegeKeyList2(TPrivelegeKeyListResponse& result);
  virtual void PrivilegeKeyAdd2(uint8_t tokentype, int64_t tokenid1, int64_t tokenid2,
                                const std::string& tokendescription, const std::string& tokencustomset,
                                TPrivilegeKeyAddResponse& result);
  virtual void PrivilegeKeyAdd2(int64_t tokenid1, const std::string& tokendescription,
                                const std::string& tokencustomset, TPrivilegeKeyAddResponse& result);
  virtual void PrivilegeKeyDelete2(const std::string& token);
  virtual void PrivilegeKeyUse2(const std::string& token);
  // "plugincmd" without a target
  virtual void PluginCmd(const std::string& name, const std::string& data, uint8_t targetmode);
  // "plugincmd" to one target; note the order: target comes before
  // targetmode here, while the line carries targetmode first.
  virtual void PluginCmd(const std::string& name, const std::string& data, int64_t target, uint8_t targetmode);
  // The bare command words; the server decides what they do.
  // "dummy_connectfailed"
  virtual void DummyConnectFailed();
  // "dummy_connectionlost"
  virtual void DummyConnectionLost();
  // "dummy_newip"
  virtual void DummyNewIP();
  // "connectioninfoautoupdate"
  virtual void ConnectionInfoAutoUpdate();
  // "setconnectioninfo"
  virtual void SetConnectionInfo();
  // "clientsitereport"
  virtual void ClientSiteReport();
  // "verifyserverpassword"
  virtual void VerifyServerPassword();
  // "verifychannelpassword"
  virtual void VerifyChannelPassword();
  // ---- end of miscellany --------------------------------------------------

  // ---- channels (ChannelCommands.cpp) -------------------------------------
  // "channellist" with -topic, -flags, -voice, -limits, -icon, -secondsempty
  virtual void ChannelList(bool topic, bool flags, bool voice, bool limits, bool icon, bool secondsempty,
                           TChannelListResponse& result);
  // "channellist" with the switches the options name
  virtual void ChannelList(const TChannelListOptions& options, TChannelListResponse& result);
  // "channelinfo"
  virtual void ChannelInfo(int64_t cid, TChannelInfoResponse& result);
  // "channelfind"
  virtual void ChannelFind(const std::string& pattern, TChannelFindResponse& result);
  // "channelmove"; an order of 0 or less leaves the placement to the server.
  virtual void ChannelMove(int64_t cid, int64_t cpid, int64_t order);
  // "channelcreate" with further properties; cid receives the new channel's
  // number. Keys are checked as by Execute.
  virtual void ChannelCreate(const std::string& channel_name, const std::vector<std::string>& keys,
                             const std::vector<std::string>& values, int64_t& cid);
  // "channelcreate" with one property; cid receives the new channel's number.
  virtual void ChannelCreate(const std::string& channel_name, const std::string& key, const std::string& value,
                             int64_t& cid);
  // "channelcreate" with one property.
  virtual void ChannelCreate(const std::string& channel_name, const std::string& key, const std::string& value);
  // "channelcreate"
  virtual void ChannelCreate(const std::string& channel_name);
  // "channeldelete"; force is always sent.
  virtual void ChannelDelete(int64_t cid, bool force);
  // "channeledit"; keys are checked as by Execute.
  virtual void ChannelEdit(int64_t cid, const std::string& key, const std::string& value);
  virtual void ChannelEdit(int64_t cid, const std::vector<std::string>& keys, const std::vector<std::string>& values);
  // ---- end of channels ----------------------------------------------------

  // ---- virtual server information and settings (ServerInfoCommands.cpp) ---
  // "serverinfo", in the form whose anti-flood thresholds the caller wants.
  virtual void ServerInfo(TServerInfoResponse& result);
  virtual void ServerInfo(TServerInfoKickBanResponse& result);
  virtual void ServerInfo(TServerInfoCommandStopResponse& result);
  virtual void ServerInfo(TServerInfoCommandBlockResponse& result);
  // "serverrequestconnectioninfo"
  virtual void ServerRequestConnectionInfo(TServerRequestConnectionInfoResponse& result);
  // "servertemppasswordadd": an empty tcpw is left out, an empty desc is sent.
  virtual void ServerTempPasswordAdd(const std::string& pw, const std::string& desc, int64_t duration, int64_t tcid,
                                     const std::string& tcpw);
  // "servertemppassworddel"
  virtual void ServerTempPasswordDel(const std::string& pw);
  // "servertemppasswordlist"
  virtual void ServerTempPasswordList(TServerTempPasswordListResponse& result);
  // "serveredit"; keys are checked as by Execute.
  virtual void ServerEdit(const std::string& key, const std::string& value);
  virtual void ServerEdit(const std::vector<std::string>& keys, const std::vector<std::string>& values);
  // "serversnapshotcreate": the snapshot as the server sent it, still
  // escaped, ready for ServerSnapshotDeploy. With useLongTimeout the answer
  // may take LongTimeout; the timeout is 5000 ms afterwards, however the
  // call ends.
  virtual void ServerSnapshotCreate(bool useLongTimeout, std::string& snapshot);
  // "serversnapshotdeploy": the snapshot is sent byte for byte after one
  // blank; a snapshot holding a line end is refused with TUsageError before
  // anything is sent. Timeout as for ServerSnapshotCreate.
  virtual void ServerSnapshotDeploy(const std::string& snapshot, bool useLongTimeout);
  // "sendtextmessage"
  virtual void SendTextMessage(uint8_t targetmode, int64_t target, const std::string& msg);
  // "gm": to every virtual server.
  virtual void GM(const std::string& msg);
  // "logview limitcount=..."
  virtual void LogView(uint16_t limitcount, TLogViewResponse& result);
  // "logview limitcount=... comparator=... timestamp=...": the entries whose
  // time compares so with timestamp; a negative timestamp sends limitcount
  // alone. The comparator ("<", ">", "=") travels as its UTF-8 text; code 0,
  // a surrogate and codes beyond U+10FFFF are refused with TUsageError.
  virtual void LogView(uint16_t limitcount, char32_t comparator, int64_t timestamp, TLogViewResponse& result);
  // "logview lines=... reverse=... instance=... begin_pos=..."
  virtual void LogView(uint8_t lines, bool reverse, bool instance, int64_t begin_pos, TLogView301Response& result);
  // "logadd"
  virtual void LogAdd(uint8_t loglevel, const std::string& logmsg);
  // ---- end of server information ------------------------------------------

  // ---- server groups and channel groups (GroupCommands.cpp) ---------------
  // "servergrouplist"
  virtual void ServerGroupList(TServerGroupListResponse& result);
  // "servergroupadd"; sgid receives the new group's number.
  virtual void ServerGroupAdd(const std::string& name, uint8_t type, int64_t& sgid);
  // "servergroupdel"
  virtual void ServerGroupDel(int64_t sgid, bool force);
  // "servergroupcopy"; sgid receives the target's number (-1 when the answer
  // names none, as for a copy onto an existing group).
  virtual void ServerGroupCopy(int64_t ssgid, int64_t tsgid, const std::string& name, uint8_t type, int64_t& sgid);
  // "servergrouprename"
  virtual void ServerGroupRename(int64_t sgid, const std::string& name);
  // "servergroupaddclient"
  virtual void ServerGroupAddClient(int64_t sgid, int64_t cldbid);
  // "servergroupdelclient"
  virtual void ServerGroupDelClient(int64_t sgid, int64_t cldbid);
  // "servergroupclientlist" (with -names when names)
  virtual void ServerGroupClientList(int64_t sgid, bool names, TServerGroupClientListResponse& result);
  // "servergroupsbyclientid"
  virtual void ServerGroupsByClientID(int64_t cldbid, TServerGroupsByClientIDResponse& result);
  // "channelgrouplist"
  virtual void ChannelGroupList(TChannelGroupListResponse& result);
  // "channelgroupadd"; cgid receives the new group's number.
  virtual void ChannelGroupAdd(const std::string& name, uint8_t type, int64_t& cgid);
  // "channelgroupdel"
  virtual void ChannelGroupDel(int64_t cgid, bool force);
  // "channelgroupcopy"; cgid receives the target's number (-1 when the
  // answer names none).
  virtual void ChannelGroupCopy(int64_t scgid, int64_t tcgid, const std::string& name, uint8_t type, int64_t& cgid);
  // "channelgrouprename"
  virtual void ChannelGroupRename(int64_t cgid, const std::string& name);
  // "channelgroupclientlist"; each filter is sent only when 0 or more.
  virtual void ChannelGroupClientList(int64_t cid, int64_t cldbid, int64_t cgid,
                                      TChannelGroupClientListResponse& result);
  // "channelgroupclientlist" unfiltered
  virtual void ChannelGroupClientList(TChannelGroupClientListResponse& result);
  // "channelgroupclientlist" filtered by channel and channel group
  virtual void ChannelGroupClientList(int64_t cid, int64_t cgid, TChannelGroupClientListResponse& result);
  // "channelgroupclientlist" filtered by client database id (cldbid, not a
  // channel or group)
  virtual void ChannelGroupClientList(int64_t cldbid, TChannelGroupClientListResponse& result);
  // "setclientchannelgroup"
  virtual void SetClientChannelGroup(int64_t cgid, int64_t cid, int64_t cldbid);
  // ---- end of groups ------------------------------------------------------

  // ---- clients and the client database (ClientCommands.cpp) ---------------
  // "clientlist" with -uid, -away, -voice, -times, -groups, -info, -icon,
  // -country, -ip, -badges, always in this order
  virtual void ClientList(bool uid, bool away, bool voice, bool times, bool groups, bool info, bool icon,
                          bool country, bool ip, bool badges, TClientListResponse& result);
  // "clientlist" with the switches the options name
  virtual void ClientList(const TClientListOptions& options, TClientListResponse& result);
  // "clientinfo"
  virtual void ClientInfo(int64_t clid, TClientInfoResponse& result);
  // "clientfind": the first client that matches.
  virtual void ClientFind(const std::string& pattern, TClientFindResponse& result);
  // "clientedit"; keys are checked as by Execute.
  virtual void ClientEdit(int64_t clid, const std::string& key, const std::string& value);
  virtual void ClientEdit(int64_t clid, const std::vector<std::string>& keys, const std::vector<std::string>& values);
  // "clientdblist" (with -count when count)
  virtual void ClientDBList(int64_t start, int64_t duration, bool count, TClientDBListResponse& result);
  // "clientdbinfo"
  virtual void ClientDBInfo(int64_t cldbid, TClientDBInfoResponse& result);
  // "clientdbfind" (with -uid when uid: the pattern is a unique identifier)
  virtual void ClientDBFind(const std::string& pattern, bool uid, TClientDBFindResponse& result);
  // "clientdbedit"; keys are checked as by Execute.
  virtual void ClientDBEdit(int64_t cldbid, const std::string& key, const std::string& value);
  virtual void ClientDBEdit(int64_t cldbid, const std::vector<std::string>& keys,
                            const std::vector<std::string>& values);
  // "clientdbdelete"
  virtual void ClientDBDelete(int64_t cldbid);
  // "clientgetids"
  virtual void ClientGetIDs(const std::string& cluid, TClientGetIDsResponse& result);
  // "clientgetdbidfromuid"
  virtual void ClientGetDBIDFromUID(const std::string& cluid, TClientGetDBIDFromUIDResponse& result);
  // "clientgetnamefromuid"
  virtual void ClientGetNameFromUID(const std::string& cluid, TClientGetNameResponse& result);
  // "clientgetnamefromdbid"
  virtual void ClientGetNameFromDBID(int64_t cldbid, TClientGetNameResponse& result);
  // "clientsetserverquerylogin": result receives the new password.
  virtual void ClientSetServerQueryLogin(const std::string& client_login_name,
                                         TClientSetServerQueryLoginResponse& result);
  // "clientupdate"; keys are checked as by Execute.
  virtual void ClientUpdate(const std::string& key, const std::string& value);
  virtual void ClientUpdate(const std::vector<std::string>& keys, const std::vector<std::string>& values);
  // "clientmove"; an empty cpw is left out.
  virtual void ClientMove(const std::vector<int64_t>& clid, int64_t cid, const std::string& cpw);
  virtual void ClientMove(int64_t clid, int64_t cid, const std::string& cpw);
  // "clientkick"; reasonid 4 kicks from the channel, 5 from the server; an
  // empty reasonmsg is left out.
  virtual void ClientKick(const std::vector<int64_t>& clid, uint8_t reasonid, const std::string& reasonmsg);
  virtual void ClientKick(int64_t clid, uint8_t reasonid, const std::string& reasonmsg);
  // "clientpoke"
  virtual void ClientPoke(const std::string& msg, int64_t clid);
  // ---- end of clients -----------------------------------------------------

  // ---- notification registrations (NotifyCommands.cpp) -------------------
  // What the server then sends reaches TThreadedKorvaneTS3's handlers
  // (OnNotify, OnClientEnterView, ...); with reconnecting on, a new
  // connection is registered again.
  //
  // "servernotifyregister event=server": clients entering and leaving the
  // virtual server, its settings edited
  virtual void ServerNotifyRegisterServer();
  // "servernotifyregister event=channel id=...": the channel events of
  // channel cid (clients moving in and out, the channel created below it,
  // edited, moved, deleted); cid 0 for every channel
  virtual void ServerNotifyRegisterChannel(int64_t cid);
  // "servernotifyregister event=channel id=0": every channel
  virtual void ServerNotifyRegisterChannel();
  // "servernotifyregister event=textserver": text messages to the virtual server
  virtual void ServerNotifyRegisterTextServer();
  // "servernotifyregister event=textchannel": text messages to the client's channel
  virtual void ServerNotifyRegisterTextChannel();
  // "servernotifyregister event=textprivate": private text messages to and from the client
  virtual void ServerNotifyRegisterTextPrivate();
  // "servernotifyregister event=tokenused": privilege keys used
  virtual void ServerNotifyRegisterTokenUsed();
  // "servernotifyunregister": every registration ends
  virtual void ServerNotifyUnregister();
  // ---- end of notification registrations -----------------------------------

  // ---- permission assignment (PermissionAssignmentCommands.cpp) -----------
  // Six kinds of holder (server group, server-group type, channel group,
  // channel, client, client in a channel) each have an add, a delete and
  // (but the server-group type) a list command. Add and delete take the
  // permissions by number (permid) or by name (permsid), as parallel lists or
  // one at a time; one call sends one line. The number of entries is the
  // length of the permission list: a shorter value list is refused with
  // TUsageError before anything is sent, the extra elements of a longer one
  // are not sent, and an empty permission list sends the targets alone.
  // Pass lists as std::vector: a braced {12} binds the single form, and so
  // does {} (permission 0); an empty list is std::vector<int64_t>{}.
  // The list commands fill permsid when byName, permid otherwise; the other
  // id list keeps the caller's content.
  //
  // "servergrouppermlist" (with " -permsid" when byName)
  virtual void ServerGroupPermList(int64_t sgid, bool byName, TGenericPermListResponse& result);
  // "servergroupaddperm"
  virtual void ServerGroupAddPerm(int64_t sgid, const std::vector<int64_t>& permid,
                                  const std::vector<int64_t>& permvalue, const std::vector<bool>& permnegated,
                                  const std::vector<bool>& permskip);
  // "servergroupaddperm"
  virtual void ServerGroupAddPerm(int64_t sgid, const std::vector<std::string>& permsid,
                                  const std::vector<int64_t>& permvalue, const std::vector<bool>& permnegated,
                                  const std::vector<bool>& permskip);
  // "servergroupaddperm"
  virtual void ServerGroupAddPerm(int64_t sgid, int64_t permid, int64_t permvalue, bool permnegated, bool permskip);
  // "servergroupaddperm"
  virtual void ServerGroupAddPerm(int64_t sgid, const std::string& permsid, int64_t permvalue, bool permnegated,
                                  bool permskip);
  // "servergroupdelperm"
  virtual void ServerGroupDelPerm(int64_t sgid, const std::vector<int64_t>& permid);
  // "servergroupdelperm"
  virtual void ServerGroupDelPerm(int64_t sgid, const std::vector<std::string>& permsid);
  // "servergroupdelperm"
  virtual void ServerGroupDelPerm(int64_t sgid, int64_t permid);
  // "servergroupdelperm"
  virtual void ServerGroupDelPerm(int64_t sgid, const std::string& permsid);

  // "servergroupautoaddperm": every server group of the type sgtype
  virtual void ServerGroupAutoAddPerm(uint8_t sgtype, const std::vector<int64_t>& permid,
                                      const std::vector<int64_t>& permvalue, const std::vector<bool>& permnegated,
                                      const std::vector<bool>& permskip);
  // "servergroupautoaddperm"
  virtual void ServerGroupAutoAddPerm(uint8_t sgtype, const std::vector<std::string>& permsid,
                                      const std::vector<int64_t>& permvalue, const std::vector<bool>& permnegated,
                                      const std::vector<bool>& permskip);
  // "servergroupautoaddperm"
  virtual void ServerGroupAutoAddPerm(uint8_t sgtype, int64_t permid, int64_t permvalue, bool permnegated,
                                      bool permskip);
  // "servergroupautoaddperm"
  virtual void ServerGroupAutoAddPerm(uint8_t sgtype, const std::string& permsid, int64_t permvalue,
                                      bool permnegated, bool permskip);
  // "servergroupautodelperm"
  virtual void ServerGroupAutoDelPerm(uint8_t sgtype, const std::vector<int64_t>& permid);
  // "servergroupautodelperm"
  virtual void ServerGroupAutoDelPerm(uint8_t sgtype, const std::vector<std::string>& permsid);
  // "servergroupautodelperm"
  virtual void ServerGroupAutoDelPerm(uint8_t sgtype, int64_t permid);
  // "servergroupautodelperm"
  virtual void ServerGroupAutoDelPerm(uint8_t sgtype, const std::string& permsid);

  // "channelgrouppermlist" (with " -permsid" when byName)
  virtual void ChannelGroupPermList(int64_t cgid, bool byName, TGenericPermListResponse& result);
  // "channelgroupaddperm"
  virtual void ChannelGroupAddPerm(int64_t cgid, const std::vector<int64_t>& permid,
                                   const std::vector<int64_t>& permvalue);
  // "channelgroupaddperm"
  virtual void ChannelGroupAddPerm(int64_t cgid, const std::vector<std::string>& permsid,
                                   const std::vector<int64_t>& permvalue);
  // "channelgroupaddperm"
  virtual void ChannelGroupAddPerm(int64_t cgid, int64_t permid, int64_t permvalue);
  // "channelgroupaddperm"
  virtual void ChannelGroupAddPerm(int64_t cgid, const std::string& permsid, int64_t permvalue);
  // "channelgroupdelperm"
  virtual void ChannelGroupDelPerm(int64_t cgid, const std::vector<int64_t>& permid);
  // "channelgroupdelperm"
  virtual void ChannelGroupDelPerm(int64_t cgid, const std::vector<std::string>& permsid);
  // "channelgroupdelperm"
  virtual void ChannelGroupDelPerm(int64_t cgid, int64_t permid);
  // "channelgroupdelperm"
  virtual void ChannelGroupDelPerm(int64_t cgid, const std::string& permsid);

  // "channelpermlist" (with " -permsid" when byName)
  virtual void ChannelPermList(int64_t cid, bool byName, TGenericPermListResponse& result);
  // "channeladdperm"
  virtual void ChannelAddPerm(int64_t cid, const std::vector<int64_t>& permid, const std::vector<int64_t>& permvalue);
  // "channeladdperm"
  virtual void ChannelAddPerm(int64_t cid, const std::vector<std::string>& permsid,
                              const std::vector<int64_t>& permvalue);
  // "channeladdperm"
  virtual void ChannelAddPerm(int64_t cid, int64_t permid, int64_t permvalue);
  // "channeladdperm"
  virtual void ChannelAddPerm(int64_t cid, const std::string& permsid, int64_t permvalue);
  // "channeldelperm"
  virtual void ChannelDelPerm(int64_t cid, const std::vector<int64_t>& permid);
  // "channeldelperm"
  virtual void ChannelDelPerm(int64_t cid, const std::vector<std::string>& permsid);
  // "channeldelperm"
  virtual void ChannelDelPerm(int64_t cid, int64_t permid);
  // "channeldelperm"
  virtual void ChannelDelPerm(int64_t cid, const std::string& permsid);

  // "clientpermlist" (with " -permsid" when byName)
  virtual void ClientPermList(int64_t cldbid, bool byName, TGenericPermListResponse& result);
  // "clientaddperm"
  virtual void ClientAddPerm(int64_t cldbid, const std::vector<int64_t>& permid, const std::vector<int64_t>& permvalue,
                             const std::vector<bool>& permskip);
  // "clientaddperm"
  virtual void ClientAddPerm(int64_t cldbid, const std::vector<std::string>& permsid,
                             const std::vector<int64_t>& permvalue, const std::vector<bool>& permskip);
  // "clientaddperm"
  virtual void ClientAddPerm(int64_t cldbid, int64_t permid, int64_t permvalue, bool permskip);
  // "clientaddperm"
  virtual void ClientAddPerm(int64_t cldbid, const std::string& permsid, int64_t permvalue, bool permskip);
  // "clientdelperm"
  virtual void ClientDelPerm(int64_t cldbid, const std::vector<int64_t>& permid);
  // "clientdelperm"
  virtual void ClientDelPerm(int64_t cldbid, const std::vector<std::string>& permsid);
  // "clientdelperm"
  virtual void ClientDelPerm(int64_t cldbid, int64_t permid);
  // "clientdelperm"
  virtual void ClientDelPerm(int64_t cldbid, const std::string& permsid);

  // "channelclientpermlist" (with " -permsid" when byName)
  virtual void ChannelClientPermList(int64_t cid, int64_t cldbid, bool byName, TGenericPermListResponse& result);
  // "channelclientaddperm"
  virtual void ChannelClientAddPerm(int64_t cid, int64_t cldbid, const std::vector<int64_t>& permid,
                                    const std::vector<int64_t>& permvalue);
  // "channelclientaddperm"
  virtual void ChannelClientAddPerm(int64_t cid, int64_t cldbid, const std::vector<std::string>& permsid,
                                    const std::vector<int64_t>& permvalue);
  // "channelclientaddperm"
  virtual void ChannelClientAddPerm(int64_t cid, int64_t cldbid, int64_t permid, int64_t permvalue);
  // "channelclientaddperm"
  virtual void ChannelClientAddPerm(int64_t cid, int64_t cldbid, const std::string& permsid, int64_t permvalue);
  // "channelclientdelperm"
  virtual void ChannelClientDelPerm(int64_t cid, int64_t cldbid, const std::vector<int64_t>& permid);
  // "channelclientdelperm"
  virtual void ChannelClientDelPerm(int64_t cid, int64_t cldbid, const std::vector<std::string>& permsid);
  // "channelclientdelperm"
  virtual void ChannelClientDelPerm(int64_t cid, int64_t cldbid, int64_t permid);
  // "channelclientdelperm"
  virtual void ChannelClientDelPerm(int64_t cid, int64_t cldbid, const std::string& permsid);
  // ---- end of permission assignment ---------------------------------------

  // ---- permission queries (PermissionCommands.cpp) ------------------------
  // The list forms send one "|"-joined entry per permission (an empty list
  // sends the command with a trailing blank). Pass lists as std::vector: a
  // braced {12} binds the single form, and so does {}.
  //
  // "permissionlist" (with " -new" when newFormat)
  virtual void PermissionList(bool newFormat, TPermissionListResponse& result);
  // "permidgetbyname"
  virtual void PermIDGetByName(const std::vector<std::string>& permsid, TPermIDGetByNameResponse& result);
  // "permidgetbyname"
  virtual void PermIDGetByName(const std::string& permsid, TPermIDGetByNameResponse& result);
  // "permoverview"
  virtual void PermOverview(int64_t cid, int64_t cldbid, const std::vector<int64_t>& permid,
                            TPermOverviewResponse& result);
  // "permoverview"
  virtual void PermOverview(int64_t cid, int64_t cldbid, const std::vector<std::string>& permsid,
                            TPermOverviewResponse& result);
  // "permoverview"
  virtual void PermOverview(int64_t cid, int64_t cldbid, int64_t permid, TPermOverviewResponse& result);
  // "permoverview"
  virtual void PermOverview(int64_t cid, int64_t cldbid, const std::string& permsid, TPermOverviewResponse& result);
  // "permoverview permid=0": every permission
  virtual void PermOverview(int64_t cid, int64_t cldbid, TPermOverviewResponse& result);
  // "permfind"
  virtual void PermFind(const std::vector<int64_t>& permid, TPermFindResponse& result);
  // "permfind"
  virtual void PermFind(const std::vector<std::string>& permsid, TPermFindResponse& result);
  // "permfind"
  virtual void PermFind(int64_t permid, TPermFindResponse& result);
  // "permfind"
  virtual void PermFind(const std::string& permsid, TPermFindResponse& result);
  // "permreset": every permission back to its default; returns the privilege
  // key token of the answer ("" when it holds none).
  virtual std::string PermReset();
  // ---- end of permission queries ------------------------------------------

  // ---- file transfer (FileTransferCommands.cpp) ---------------------------
  // These set transfers up and manage the stored files; the data connection
  // of a transfer is up to the application. A password (cpw, tcpw) is always
  // sent, also when empty; the forms without one send it empty. Pass lists
  // as std::vector: a braced {1} binds the single form, so
  // FtGetFileInfo({1}, names, result) is the one-channel form.
  //
  // "ftinitupload": a status in the answer raises TTS3FtInitError.
  virtual void FtInitUpload(uint16_t clientftfid, const std::string& name, int64_t cid, const std::string& cpw,
                            int64_t size, bool overwrite, bool resume, TFtInitUploadResponse& result);
  // "ftinitupload"
  virtual void FtInitUpload(uint16_t clientftfid, const std::string& name, int64_t cid, int64_t size, bool overwrite,
                            bool resume, TFtInitUploadResponse& result);
  // "ftinitdownload": a status in the answer raises TTS3FtInitError.
  virtual void FtInitDownload(uint16_t clientftfid, const std::string& name, int64_t cid, const std::string& cpw,
                              int64_t seekpos, TFtInitDownloadResponse& result);
  // "ftinitdownload"
  virtual void FtInitDownload(uint16_t clientftfid, const std::string& name, int64_t cid, int64_t seekpos,
                              TFtInitDownloadResponse& result);
  // "ftlist"
  virtual void FtList(TFtListResponse& result);
  // "ftgetfilelist"
  virtual void FtGetFileList(int64_t cid, const std::string& cpw, const std::string& path,
                             TFtGetFileListResponse& result);
  // "ftgetfilelist"
  virtual void FtGetFileList(int64_t cid, const std::string& path, TFtGetFileListResponse& result);
  // "ftgetfileinfo cid=.. cpw=.. name=..|...": one entry per element of cid;
  // cpw and name must be at least as long (TUsageError otherwise).
  virtual void FtGetFileInfo(const std::vector<int64_t>& cid, const std::vector<std::string>& cpw,
                             const std::vector<std::string>& name, TFtGetFileInfoResponse& result);
  // "ftgetfileinfo": as above, every entry without password
  virtual void FtGetFileInfo(const std::vector<int64_t>& cid, const std::vector<std::string>& name,
                             TFtGetFileInfoResponse& result);
  // "ftgetfileinfo cid=.. cpw=.. name=.. name=..": several files of one channel
  virtual void FtGetFileInfo(int64_t cid, const std::string& cpw, const std::vector<std::string>& name,
                             TFtGetFileInfoResponse& result);
  // "ftgetfileinfo": one channel, without password
  virtual void FtGetFileInfo(int64_t cid, const std::vector<std::string>& name, TFtGetFileInfoResponse& result);
  // "ftgetfileinfo": one file
  virtual void FtGetFileInfo(int64_t cid, const std::string& cpw, const std::string& name,
                             TFtGetFileInfoResponse& result);
  // "ftgetfileinfo": one file, without password
  virtual void FtGetFileInfo(int64_t cid, const std::string& name, TFtGetFileInfoResponse& result);
  // "ftstop": with deleteFile, the server deletes the file of the stopped transfer
  virtual void FtStop(int64_t serverftfid, bool deleteFile);
  // "ftdeletefile cid=.. cpw=.. name=..|name=.."
  virtual void FtDeleteFile(int64_t cid, const std::string& cpw, const std::vector<std::string>& name);
  // "ftdeletefile"
  virtual void FtDeleteFile(int64_t cid, const std::string& cpw, const std::string& name);
  // "ftdeletefile"
  virtual void FtDeleteFile(int64_t cid, const std::vector<std::string>& name);
  // "ftdeletefile"
  virtual void FtDeleteFile(int64_t cid, const std::string& name);
  // "ftcreatedir"
  virtual void FtCreateDir(int64_t cid, const std::string& cpw, const std::string& dirname);
  // "ftrenamefile": within one channel
  virtual void FtRenameFile(int64_t cid, const std::string& cpw, const std::string& oldname,
                            const std::string& newname);
  // "ftrenamefile": into the channel tcid
  virtual void FtRenameFile(int64_t cid, const std::string& cpw, int64_t tcid, const std::string& tcpw,
                            const std::string& oldname, const std::string& newname);
  // "ftrenamefile": within one channel, without password
  virtual void FtRenameFile(int64_t cid, const std::string& oldname, const std::string& newname);
  // "ftrenamefile": into the channel tcid, without passwords
  virtual void FtRenameFile(int64_t cid, int64_t tcid, const std::string& oldname, const std::string& newname);
  // ---- end of file transfer -----------------------------------------------

 protected:
  // The road of every command method, one statement each: send a composed
  // line, wait for its answer, check the error line, then read while the
  // answer is held. The hold ends inside the helper, also when reading
  // throws, so no method can read an answer already given back. Defined in
  // query/Query.h.
  //
  //   void TKorvaneTS3::BanList(TBanListResponse& r) { QueryList(CommandLine("banlist"), r); }
  //
  // No answer fields.
  void Query(const detail::CommandLine& line);
  // A single-entry record from the data line.
  template <class Record>
  void Query(const detail::CommandLine& line, Record& record);
  // A list record from the "|"-separated entries of the data line; only the
  // parts the line's switches asked for.
  template <class Record>
  void QueryList(const detail::CommandLine& line, Record& record);
  // Anything else: read(*this) while the answer is held; returns its result.
  template <class Read>
  auto QueryWith(const detail::CommandLine& line, Read&& read);
  // For the rare command whose fields are read before its error line is
  // checked.
  template <class Read>
  auto QueryWithCheckAfter(const detail::CommandLine& line, Read&& read);

  // The data lines of the last answer (every line but the error line).
  std::vector<std::string> DataLines() const;

  // The parts of CheckError, for an answer held elsewhere: the fields of an
  // error line; whether they refuse the command; and the TTS3Error, with
  // the name of a missing permission looked up when ResolvePermNames.
  void ReadErrorLine(const std::string& line, const std::string& command, TError& error);
  bool IsRefusal(const TError& error) const;
  [[noreturn]] void ThrowRefusal(TError& error);

  // Which hold on the answer lines the calling method has; 0 when holding
  // means nothing (this class). The threaded client hands out a new token for
  // every answer and releases only the hold that a token names.
  virtual uint64_t CurrentAnswerToken();
  virtual void ReleaseAnswerToken(uint64_t token);

  // Reads bytes until the answer is complete (TTimeoutError on failure).
  void ReadResponse();
  // SendCommand without flood retry; whether the bytes held one whole line
  // (only that may be sent again after a flood refusal).
  bool SendOnce(const std::string& command, bool waitForAnswer, bool appendLineEnd);
  // Splits a decoded answer into AnswerLines (drops the final line end).
  void SetAnswerLines(const std::string& rawAnswer);
  // The first word of a command line: the text before its first blank.
  static std::string CommandWord(const std::string& command);
  // Appends a line about to be sent to the raw traffic log (when there is
  // one), with the value of a login password masked.
  void LogSentLine(const std::string& bytes);
  // Appends received bytes to the raw traffic log (when there is one), with
  // the value of a login password masked.
  void LogReceived(std::string_view bytes);

  // ---- the read step of both clients (query/ArrivedBytes.cpp) -------------
  // What one read brought.
  enum class Arrival {
    Silence,       // no byte within the transport's read timeout
    Ended,         // the connection ended or failed
    Bytes,         // bytes taken into ReceiveBuffer, nothing completed yet
    Answer,        // ReceiveBuffer holds a complete answer
    Notification,  // a notification line left ReceiveBuffer: TakenNotification
    TooLarge,      // ReceiveBuffer holds more than MaxAnswerSize bytes
  };
  // Waits for the next byte, at most the transport's read timeout: Bytes
  // with byte set, Silence or Ended.
  Arrival AwaitByte(uint8_t& byte);
  // Takes byte and the bytes that arrived with it into ReceiveBuffer, line
  // after line up to the first complete answer or notification, writes them
  // to the raw log and notes the connection's first line. Throws what the
  // raw log throws.
  Arrival TakeArrived(uint8_t byte);
  // The notification TakeArrived reported: the line without its line end.
  std::string TakenNotification() const;
  // ReceiveBuffer is emptied: the next byte begins a new answer.
  void StartNewAnswer();
  // A new connection: nothing received yet, its first line still to come.
  void StartNewConnection();
  // From now on notification lines leave ReceiveBuffer (Arrival::Notification)
  // rather than standing among an answer's lines.
  void CutNotifications();
  // Whether the connection's first line has come, and the line.
  bool FirstLineArrived() const;
  std::string FirstLineText() const;

  // Takes the transport (not yet connected) and connects it.
  TKorvaneTS3(std::unique_ptr<platform::Transport> transport, bool logTraffic);

  // The connection: plain TCP or SSH, whichever the constructor chose.
  std::unique_ptr<platform::Transport> TcpClient;
  std::string ReceiveBuffer;              // raw bytes of the answer in progress
  std::vector<std::string> AnswerLines;   // lines of the last complete answer
  std::string LastCommand;                // first word of the last line sent
  std::string AnswerCommand;              // first word of the command AnswerLines answer
  std::atomic<bool> Busy{false};
  std::atomic<size_t> MaxAnswerBytes{size_t{64} << 20};
  std::unique_ptr<platform::RawLogFile> RawLog;
  // Keeps a password out of the log when received bytes reach it in pieces.
  std::unique_ptr<detail::TrafficLogMasker> ReceivedLogMasker;
  // Pacing and the time of the last line, for every sender.
  std::unique_ptr<detail::WireGate> Gate;
  std::atomic<int32_t> FloodRetries{0};
  // The harmless line a keep-alive sends.
  static constexpr const char* kKeepAliveCommand = "whoami";

 private:
  // The plain client's wait for Busy, and its read loop's decisions: the
  // answers of lines sent without waiting come first and are skipped.
  void WaitWhileBusy();
  // The next byte and what came with it; Ended when the raw log failed.
  Arrival ReadAndTake();
  void EndConnectionAfterFailedRead();
  // Whether the answer that just came is the one waited for; if not it is
  // one to skip, and is dropped.
  bool AnswerIsAwaited();

  std::unique_ptr<detail::AnswerFramer> Framer;
  std::unique_ptr<detail::FirstLine> FirstLineSeen;
  bool LineOpen = false;             // a line begun and not yet ended
  size_t AnswersToSkip = 0;          // answers of lines sent without waiting, still to come
  bool ReceiveBufferHoldsAnswer = false;  // an answer already read, until the next line goes
  int32_t ReadTimeoutMs = 5000;      // SetTimeout's, for reads after a Greeting

  // A command method's hold on the answer lines: from the moment its
  // SendCommand returned until the method has read what it needs. Giving the
  // lines back happens exactly once, also when reading throws.
  class AnswerLease {
   public:
    explicit AnswerLease(TKorvaneTS3& client);
    AnswerLease(AnswerLease&& other) noexcept;
    AnswerLease(const AnswerLease&) = delete;
    AnswerLease& operator=(const AnswerLease&) = delete;
    AnswerLease& operator=(AnswerLease&&) = delete;
    ~AnswerLease();

   private:
    TKorvaneTS3* client_;
    uint64_t token_;
  };

  // Sends a line and waits for its answer; the lease holds that answer.
  // Only the query helpers use it, so the hold never outlives them.
  AnswerLease SendAndHold(const std::string& line);
};

// Destroys a client; does nothing on a null one.
template <class Client>
void Dispose(std::unique_ptr<Client>& client) {
  client.reset();
}

}  // namespace korvane
