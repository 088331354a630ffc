// Virtual server information and settings: "serverinfo", "serveredit",
// "serverrequestconnectioninfo", "servertemppasswordadd",
// "servertemppassworddel", "servertemppasswordlist", "sendtextmessage",
// "gm", "logview" and "logadd".
#include <algorithm>
#include <ctime>
#include <ostream>
#include <set>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Population.h"
#include "simulated_server/commands/ServerEvents.h"
#include "simulated_server/commands/VirtualServerData.h"
#include "simulated_server/commands/Visitors.h"

namespace korvane::simulated {
namespace {

// Whole seconds since the epoch, the same scale as VirtualServers::started and the log timestamps,
// so the values can be subtracted and compared directly.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// ---- properties -----------------------------------------------------------------

// The properties a virtual server starts with, as a 3.13 server reports them.
ServerProperties InitialProperties(int64_t sid, int64_t created) {
  const std::string id = std::to_string(sid);
  // The order here is the order "serverinfo" sends. The list also fixes which keys exist:
  // ServerEdit refuses a key it does not find here. The uptime, password and flag_password entries
  // must stay, because ServerInfo and ServerEdit dereference the result of PropertyOf for them
  // without a null check.
  return {
      {"virtualserver_unique_identifier", ServerUniqueIdOf(sid)},
      {"virtualserver_name", "Simulated Server " + id},
      {"virtualserver_welcomemessage", "Welcome to the simulated TS3 server " + id},
      {"virtualserver_platform", "Linux"},
      {"virtualserver_version", "3.13.7 [Build: 1655727713]"},
      {"virtualserver_maxclients", "32"},
      {"virtualserver_password", ""},
      {"virtualserver_clientsonline", "1"},
      {"virtualserver_channelsonline", "1"},
      {"virtualserver_created", std::to_string(created)},
      {"virtualserver_uptime", "0"},
      {"virtualserver_codec_encryption_mode", "0"},
      {"virtualserver_hostmessage", ""},
      {"virtualserver_hostmessage_mode", "0"},
      {"virtualserver_filebase", "files/virtualserver_" + id},
      {"virtualserver_default_server_group", "8"},
      {"virtualserver_default_channel_group", "8"},
      {"virtualserver_flag_password", "0"},
      {"virtualserver_default_channel_admin_group", "5"},
      {"virtualserver_max_download_total_bandwidth", "18446744073709551615"},
      {"virtualserver_max_upload_total_bandwidth", "18446744073709551615"},
      {"virtualserver_hostbanner_url", ""},
      {"virtualserver_hostbanner_gfx_url", ""},
      {"virtualserver_hostbanner_gfx_interval", "0"},
      {"virtualserver_complain_autoban_count", "5"},
      {"virtualserver_complain_autoban_time", "1200"},
      {"virtualserver_complain_remove_time", "3600"},
      {"virtualserver_min_clients_in_channel_before_forced_silence", "100"},
      {"virtualserver_priority_speaker_dimm_modificator", "-18.0000"},
      {"virtualserver_id", id},
      {"virtualserver_antiflood_points_tick_reduce", "5"},
      {"virtualserver_antiflood_points_needed_command_block", "150"},
      {"virtualserver_antiflood_points_needed_ip_block", "250"},
      {"virtualserver_client_connections", "0"},
      {"virtualserver_query_client_connections", "1"},
      {"virtualserver_hostbutton_tooltip", ""},
      {"virtualserver_hostbutton_url", ""},
      {"virtualserver_hostbutton_gfx_url", ""},
      {"virtualserver_queryclientsonline", "1"},
      {"virtualserver_download_quota", "18446744073709551615"},
      {"virtualserver_upload_quota", "18446744073709551615"},
      {"virtualserver_month_bytes_downloaded", "0"},
      {"virtualserver_month_bytes_uploaded", "0"},
      {"virtualserver_total_bytes_downloaded", "0"},
      {"virtualserver_total_bytes_uploaded", "0"},
      {"virtualserver_port", std::to_string(VoicePortOf(sid))},
      {"virtualserver_autostart", "1"},
      {"virtualserver_machine_id", ""},
      {"virtualserver_needed_identity_security_level", "8"},
      {"virtualserver_log_client", "0"},
      {"virtualserver_log_query", "0"},
      {"virtualserver_log_channel", "0"},
      {"virtualserver_log_permissions", "1"},
      {"virtualserver_log_server", "0"},
      {"virtualserver_log_filetransfer", "0"},
      {"virtualserver_min_client_version", "1445512488"},
      {"virtualserver_name_phonetic", ""},
      {"virtualserver_icon_id", "0"},
      {"virtualserver_reserved_slots", "0"},
      {"virtualserver_total_packetloss_speech", "0.0000"},
      {"virtualserver_total_packetloss_keepalive", "0.0000"},
      {"virtualserver_total_packetloss_control", "0.0000"},
      {"virtualserver_total_packetloss_total", "0.0000"},
      {"virtualserver_total_ping", "0.0000"},
      {"virtualserver_ip", "0.0.0.0, ::"},
      {"virtualserver_weblist_enabled", "1"},
      {"virtualserver_ask_for_privilegekey", "0"},
      {"virtualserver_hostbanner_mode", "0"},
      {"virtualserver_channel_temp_delete_delay_default", "0"},
      {"virtualserver_min_android_version", "1407159763"},
      {"virtualserver_min_ios_version", "1407159763"},
      {"virtualserver_nickname", ""},
      {"virtualserver_antiflood_points_needed_plugin_block", "0"},
      {"virtualserver_status", "online"},
  };
}

// The traffic counters, which stay at rest here: no voice clients ever connect.
const std::vector<std::string> kTrafficCounters = {
    "connection_filetransfer_bandwidth_sent", "connection_filetransfer_bandwidth_received",
    "connection_filetransfer_bytes_sent_total", "connection_filetransfer_bytes_received_total",
    "connection_packets_sent_speech", "connection_bytes_sent_speech", "connection_packets_received_speech",
    "connection_bytes_received_speech", "connection_packets_sent_keepalive", "connection_bytes_sent_keepalive",
    "connection_packets_received_keepalive", "connection_bytes_received_keepalive",
    "connection_packets_sent_control", "connection_bytes_sent_control", "connection_packets_received_control",
    "connection_bytes_received_control", "connection_packets_sent_total", "connection_bytes_sent_total",
    "connection_packets_received_total", "connection_bytes_received_total",
    "connection_bandwidth_sent_last_second_total", "connection_bandwidth_sent_last_minute_total",
    "connection_bandwidth_received_last_second_total", "connection_bandwidth_received_last_minute_total"};

// Properties that report the server's state; "serveredit" cannot set them.
const std::set<std::string> kReadOnly = {
    "virtualserver_unique_identifier", "virtualserver_platform", "virtualserver_version",
    "virtualserver_clientsonline", "virtualserver_channelsonline", "virtualserver_created",
    "virtualserver_uptime", "virtualserver_filebase", "virtualserver_flag_password", "virtualserver_id",
    "virtualserver_client_connections", "virtualserver_query_client_connections",
    "virtualserver_queryclientsonline", "virtualserver_month_bytes_downloaded",
    "virtualserver_month_bytes_uploaded", "virtualserver_total_bytes_downloaded",
    "virtualserver_total_bytes_uploaded", "virtualserver_port", "virtualserver_machine_id",
    "virtualserver_total_packetloss_speech", "virtualserver_total_packetloss_keepalive",
    "virtualserver_total_packetloss_control", "virtualserver_total_packetloss_total", "virtualserver_total_ping",
    "virtualserver_ip", "virtualserver_status"};

// Fills in a server's properties on the first request for that server and returns the same stored
// list afterwards, so edits last and are seen by later commands. The reference stays valid when
// other servers are added, since std::map does not move its elements.
ServerProperties& PropertiesOf(CommandContext& context, int64_t sid) {
  VirtualServers& servers = context.Data<VirtualServers>();
  auto [found, added] = servers.properties.try_emplace(sid);
  // Only a new entry gets the initial values; filling it each time would undo earlier edits. The
  // creation time is the moment the shared data was made, not the moment of this first use.
  if (added) found->second = InitialProperties(sid, servers.started);
  return found->second;
}

// A linear search, because the list is a vector that keeps the sending order. The pointer leads
// into the list, so a caller can assign through it, and it holds as long as no pair is added or
// removed. An unknown key gives null.
std::string* PropertyOf(ServerProperties& properties, const std::string& key) {
  const auto found =
      std::find_if(properties.begin(), properties.end(), [&](const auto& property) { return property.first == key; });
  return found == properties.end() ? nullptr : &found->second;
}

// Refreshes the stored uptime first, then joins all properties and the resting traffic counters
// into one line. Uptime is the one value worked out at the time of the request; the others are
// sent as stored.
Reply ServerInfo(CommandContext& context, const QueryCommand&) {
  const int64_t sid = context.session.selected;
  ServerProperties& properties = PropertiesOf(context, sid);
  *PropertyOf(properties, "virtualserver_uptime") = std::to_string(Now() - context.Data<VirtualServers>().started);
  std::string line;
  // The separator goes before each pair except the first, so the line has no leading space. The
  // counters that follow can add theirs unconditionally, as the property list is not empty.
  for (const auto& [key, value] : properties) line += (line.empty() ? "" : " ") + Field(key, value);
  for (const std::string& counter : kTrafficCounters) line += " " + counter + "=0";
  return Reply().Line(line).Ok();
}

// Every pair is checked before any is set: a refused edit changes nothing.
Reply ServerEdit(CommandContext& context, const QueryCommand& command) {
  ServerProperties& properties = PropertiesOf(context, context.session.selected);
  for (const auto& [key, value] : command.entries.front()) {
    const std::string* current = PropertyOf(properties, key);
    // An unknown key and a read-only key get the same error. The null test comes first and also
    // guards the dereference of current below.
    if (current == nullptr || kReadOnly.contains(key)) return InvalidParameter();
    // The kind of a property is read off its present value: virtualserver_maxclients holds "32",
    // so "64" is accepted and "many" is a convert error, while a property holding plain text takes
    // any value.
    if (ToInteger(*current) && !ToInteger(value)) return ConvertError();
  }
  // Collects the pairs for the notification, each with a leading space so that it can follow the
  // invoker fields directly. The password flag worked out below is not among them.
  std::string changed;
  for (const auto& [key, value] : command.entries.front()) {
    *PropertyOf(properties, key) = value;
    // The first loop has found every key, so the assignment above cannot meet a null pointer.
    changed += " " + Field(key, value);
  }
  *PropertyOf(properties, "virtualserver_flag_password") =
      PropertyOf(properties, "virtualserver_password")->empty() ? "0" : "1";
  // The flag follows from the password and cannot be set by the client: a password "abc" makes it
  // "1", an empty one "0". It is worked out again after every edit, whether or not the password
  // was part of it.
  Reply reply = Reply().Ok();
  Notify(context, reply, Registration::Server,
         "notifyserveredited reasonid=10 " + InvokerOf(context).Fields() + changed);
  return reply;
}

// Sends the part of kTrafficCounters that is not split by kind of packet, followed by the
// connection time and fixed loss and ping values.
Reply ServerRequestConnectionInfo(CommandContext& context, const QueryCommand&) {
  std::string line;
  for (const std::string& counter : kTrafficCounters) {
    // Leaves out the speech, keepalive and control counters, 12 of the 24 names. The file
    // transfer, total and bandwidth counters remain.
    if (counter.find("_speech") == std::string::npos && counter.find("_keepalive") == std::string::npos &&
        counter.find("_control") == std::string::npos) {
      // The space comes after each counter here, so the connection time can be appended without
      // one of its own.
      line += counter + "=0 ";
    }
  }
  const int64_t uptime = Now() - context.Data<VirtualServers>().started;
  // The connection time is sent in milliseconds while uptime counts seconds: 90 seconds become
  // 90000. It therefore moves in steps of 1000.
  return Reply()
      .Line(line + "connection_connected_time=" + std::to_string(uptime * 1000) +
            " connection_packetloss_total=0.0000 connection_ping=0.0000")
      .Ok();
}

// ---- temporary passwords -------------------------------------------------------

struct TempPassword {
  // The server the password belongs to; the passwords of all servers share one list, and this
  // field tells them apart.
  int64_t sid = 0;
  std::string nickname, uid, desc, pw;
  // Both times are in seconds since the epoch, and the password counts as expired once end is
  // reached. tcid is 0 when the command names no channel.
  int64_t start = 0, end = 0, tcid = 0;
  // Kept with the entry but not part of what "servertemppasswordlist" sends.
  std::string tcpw;
};

// A type of its own, so that context.Data can find the list by type. Expired entries stay in it
// until the next listing removes them.
struct TempPasswords {
  std::vector<TempPassword> held;
};

// Checks all parameters before anything is stored, so a refused command leaves neither a password
// nor a log entry. A second password with the same text is accepted as a separate entry.
Reply ServerTempPasswordAdd(CommandContext& context, const QueryCommand& command) {
  TempPassword password;
  password.sid = context.session.selected;
  password.pw = command.Param("pw").value_or("");
  const auto duration = command.Param("duration");
  // A missing password and an empty one are treated alike. The duration is only checked for
  // presence here; whether it is a number is decided below, with a different error.
  if (password.pw.empty() || !duration) return InvalidParameter();
  const auto seconds = ToInteger(*duration);
  const auto tcid = ToInteger(command.Param("tcid").value_or("0"));
  if (!seconds || !tcid) return ConvertError();
  // The creator is always given as the configured query user, even when a "testas" line names
  // another client.
  password.nickname = password.uid = context.config.user;
  password.desc = command.Param("desc").value_or("");
  password.start = Now();
  // With a start of 1000 and a duration of 60 the password ends at 1060. A duration of 0 is
  // accepted too, and the entry is then gone at the next listing.
  password.end = password.start + *seconds;
  password.tcid = *tcid;
  password.tcpw = command.Param("tcpw").value_or("");
  context.Data<TempPasswords>().held.push_back(password);
  // Level 4 is info. The entry goes to the log of the same server, where "logview" shows it.
  context.Data<ServerLogs>().Add(password.sid, 4, "VirtualServer",
                                 "temporary password created by client '" + context.config.user + "'");
  return Reply().Ok();
}

// Removes every entry of the selected server with this password, so duplicates go together. The
// same password on another server stays. An entry that has expired but has not been cleared yet
// still counts as a match.
Reply ServerTempPasswordDel(CommandContext& context, const QueryCommand& command) {
  const std::string pw = command.Param("pw").value_or("");
  const size_t erased = std::erase_if(context.Data<TempPasswords>().held, [&](const TempPassword& password) {
    return password.sid == context.session.selected && password.pw == pw;
  });
  // The number of erased entries tells success from a password that was not found.
  return erased == 0 ? EmptyResult() : Reply().Ok();
}

// Clears expired entries first, so the list never shows one, then joins those of the selected
// server with "|". If none are left, the answer is the empty result error rather than an empty
// line.
Reply ServerTempPasswordList(CommandContext& context, const QueryCommand&) {
  std::vector<TempPassword>& held = context.Data<TempPasswords>().held;
  // This covers the passwords of every server, not just the selected one. An entry ending at 1060
  // is removed from second 1060 on, because the comparison includes equality.
  std::erase_if(held, [](const TempPassword& password) { return password.end <= Now(); });
  std::string line;
  for (const TempPassword& password : held) {
    if (password.sid != context.session.selected) continue;
    line += (line.empty() ? "" : "|") + Field("nickname", password.nickname) + " " + Field("uid", password.uid) +
            " " + Field("desc", password.desc) + " " + Field("pw_clear", password.pw) +
            " start=" + std::to_string(password.start) + " end=" + std::to_string(password.end) +
            " tcid=" + std::to_string(password.tcid);
  }
  return line.empty() ? EmptyResult() : Reply().Line(line).Ok();
}

// ---- text messages -------------------------------------------------------------

// A private message goes to a client online (the query client's own among
// them); a client the simulated server plays may answer it (Visitors.h).
Reply SendTextMessage(CommandContext& context, const QueryCommand& command) {
  // A missing targetmode becomes an empty text, which leads to the same error as an unknown mode.
  // A missing target counts as 0, which suits mode 3, where the target is not looked at.
  const auto mode = ToInteger(command.Param("targetmode").value_or(""));
  const auto target = ToInteger(command.Param("target").value_or("0"));
  const auto msg = command.Param("msg");
  if (!mode || !target || !msg) return InvalidParameter();
  const Invoker invoker = InvokerOf(context);
  // The query session has no entry of its own to look up: its connection number serves as its
  // client id, the same id InvokerOf gives it.
  const int64_t self = static_cast<int64_t>(context.session.connection);
  std::string to;
  std::string targetField;
  // Has no initial value because each case that goes on sets it, and the default case returns. A
  // new mode must set it as well.
  Registration heard;
  switch (*mode) {
    case 1:
      // The session's own id is tested first, so that it can write to itself without being looked
      // up in the population.
      if (*target != self && SelectedPopulation(context).Client(*target) == nullptr) return InvalidClientId();
      to = "client " + std::to_string(*target);
      // Only a private message carries a target field; for the other modes it stays empty and adds
      // nothing to the notification.
      targetField = " target=" + std::to_string(*target);
      heard = Registration::TextPrivate;
      break;
    case 2:  // a channel: the only one here is the default channel
      if (*target != 1) return InvalidChannelId();
      to = "channel 1";
      heard = Registration::TextChannel;
      break;
    case 3:  // the selected server, whatever the target
      to = "every client";
      heard = Registration::TextServer;
      break;
    default:
      return InvalidParameter();
  }
  context.log << "text message to " << to << " on server " << context.session.selected << ": " << *msg << std::endl;
  Reply reply = Reply().Ok();
  // The query client hears a private message it sent or received, and every other one.
  if (*mode != 1 || invoker.clid == self || *target == self) {
    Notify(context, reply, heard,
           "notifytextmessage targetmode=" + std::to_string(*mode) + " " + Field("msg", *msg) + targetField + " " +
               invoker.Fields());
  }
  // Comes after Notify, so that the session sees its own message before the visitor's answer or
  // departure. Messages sent by an acting client do not reach the visitor's schedule.
  if (*mode == 1 && invoker.clid == self) VisitorHeard(context, reply, *target);
  return reply;
}

// The message is only written to the simulated server's output; no notification is added for it.
Reply GlobalMessage(CommandContext& context, const QueryCommand& command) {
  const auto msg = command.Param("msg");
  if (!msg) return InvalidParameter();
  context.log << "text message to every server: " << *msg << std::endl;
  return Reply().Ok();
}

// ---- the log -----------------------------------------------------------------

// "2024-01-01 10:00:00.000000|INFO    |VirtualServer |1  |listening on ..."
std::string LogLine(const LogEntry& entry) {
  // Indexed by the level itself, with an empty text at 0 so that 1 is "ERROR" and 4 is "INFO". The
  // level must lie between 0 and 4; LogAdd checks this for levels that come from a client.
  static constexpr const char* kLevels[] = {"", "ERROR", "WARNING", "DEBUG", "INFO"};
  auto padded = [](std::string text, size_t width) {
    // Pads but never cuts: "INFO" becomes eight characters, while "VirtualServerBase" with its 17
    // stays whole in a column of 14. Resizing to the width alone would shorten it.
    text.resize(std::max(text.size(), width), ' ');
    return text;
  };
  const std::time_t time = entry.timestamp;
  std::tm utc{};
  // UTC keeps the text independent of the time zone of the machine that runs the tests.
  gmtime_r(&time, &utc);
  // The format gives 19 characters and a terminating null, so 24 bytes are enough for four-digit
  // years.
  char date[24];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc);
  // Entries hold whole seconds, so the fraction is a constant. The instance, server 0, gets a
  // blank server column.
  return std::string(date) + ".000000|" + padded(kLevels[entry.level], 8) + "|" + padded(entry.channel, 14) + "|" +
         padded(entry.sid == 0 ? "" : std::to_string(entry.sid), 3) + "|" + entry.msg;
}

// "logview limitcount=... [comparator=... timestamp=...]": the last entries
// whose time compares so, oldest first.
Reply LogViewEntries(const std::vector<LogEntry>& log, const QueryCommand& command) {
  // Dereferenced without a check: the caller must make sure that limitcount is present, as LogView
  // does.
  const auto limit = ToInteger(*command.Param("limitcount"));
  const std::string comparator = command.Param("comparator").value_or("");
  const auto timestamp = ToInteger(command.Param("timestamp").value_or("0"));
  if (!limit || !timestamp) return ConvertError();
  // Points into the log instead of copying entries, which works because the log is not changed
  // while the answer is built.
  std::vector<const LogEntry*> kept;
  for (const LogEntry& entry : log) {
    // Without a comparator every entry passes. One other than "<", ">" and "=" matches nothing, so
    // the answer is the empty result.
    if (comparator.empty() || (comparator == "<" && entry.timestamp < *timestamp) ||
        (comparator == ">" && entry.timestamp > *timestamp) || (comparator == "=" && entry.timestamp == *timestamp)) {
      kept.push_back(&entry);
    }
  }
  // A negative limit counts as 0. Without this the conversion to an unsigned type would turn it
  // into a huge number and keep everything.
  const size_t keep = static_cast<size_t>(std::max<int64_t>(*limit, 0));
  // Erases from the front, where the oldest entries are: with 5 matches and a limit of 2 the first
  // 3 go and the newest 2 stay.
  if (kept.size() > keep) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(keep));
  std::string line;
  for (const LogEntry* entry : kept) {
    line += (line.empty() ? "" : "|") + std::string("timestamp=") + std::to_string(entry->timestamp) +
            " level=" + std::to_string(entry->level) + " " + Field("channel", entry->channel) + " " +
            Field("msg", entry->msg);
  }
  return line.empty() ? EmptyResult() : Reply().Line(line).Ok();
}

// "logview lines=... reverse=... instance=... begin_pos=...": up to `lines`
// raw lines that end at or before begin_pos (the end of the file when 0),
// and in last_pos where they begin, from where the next call reads on.
Reply LogViewLines(const std::vector<LogEntry>& log, const QueryCommand& command) {
  // Each line is given a position as if the log were a file. With lines of 9, 19 and 29 characters
  // the starts are 0, 10 and 30 and the size is 60. Asking for 2 lines from position 0 shows the
  // last two and gives last_pos 10; asking again from 10 shows the first and gives 0. A caller has
  // to stop there, as 0 means the end of the file again.
  const auto lines = ToInteger(command.Param("lines").value_or("100"));
  const auto beginPos = ToInteger(command.Param("begin_pos").value_or("0"));
  if (!lines || !beginPos) return ConvertError();
  std::vector<std::string> text;
  std::vector<int64_t> starts;
  int64_t fileSize = 0;
  for (const LogEntry& entry : log) {
    text.push_back(LogLine(entry));
    starts.push_back(fileSize);
    // The extra 1 is the line break each line would have in a file; the test for a line's end
    // below counts it too.
    fileSize += static_cast<int64_t>(text.back().size()) + 1;
  }
  // A position that is zero, negative or beyond the file is taken as the end of the file. One in
  // the middle of a line leaves that line out.
  const int64_t end = *beginPos > 0 && *beginPos <= fileSize ? *beginPos : fileSize;
  size_t last = 0;  // one past the last line that ends at or before end
  while (last < text.size() && starts[last] + static_cast<int64_t>(text[last].size()) + 1 <= end) ++last;
  // The number of lines is held between 1 and 100, and never exceeds those available, so the
  // subtraction cannot go below zero.
  const size_t first = last - std::min<size_t>(last, static_cast<size_t>(std::clamp<int64_t>(*lines, 1, 100)));
  std::vector<std::string> shown(text.begin() + first, text.begin() + last);
  // Changes only the order in which the lines are shown; last_pos is still the start of the oldest
  // one.
  if (command.Param("reverse") == "1") std::reverse(shown.begin(), shown.end());
  // In an empty log there is no start to read, so the file size, 0, is used.
  std::string line = "last_pos=" + std::to_string(first < starts.size() ? starts[first] : fileSize) +
                     " file_size=" + std::to_string(fileSize);
  for (size_t i = 0; i < shown.size(); ++i) line += (i == 0 ? " " : "|") + Field("l", shown[i]);
  return Reply().Line(line).Ok();
}

// Chooses the log and then the form of the answer: a limitcount asks for separate entries,
// anything else for raw lines.
Reply LogView(CommandContext& context, const QueryCommand& command) {
  const bool instance = command.Param("instance") == "1";
  // The command needs only a login, so it can arrive with no server selected. Without this check 0
  // would silently mean the instance's log.
  if (!instance && context.session.selected == 0) return InvalidServerId();
  const std::vector<LogEntry>& log = context.Data<ServerLogs>().Of(instance ? 0 : context.session.selected);
  return command.Param("limitcount") ? LogViewEntries(log, command) : LogViewLines(log, command);
}

// With no server selected the entry goes to the instance's log, since 0 is its id there.
Reply LogAdd(CommandContext& context, const QueryCommand& command) {
  const auto level = ToInteger(command.Param("loglevel").value_or(""));
  const auto msg = command.Param("logmsg");
  // The range is checked here because LogLine uses the level as an array index.
  if (!level || *level < 1 || *level > 4 || !msg) return InvalidParameter();
  context.Data<ServerLogs>().Add(context.session.selected, static_cast<int>(*level), "Query", *msg);
  return Reply().Ok();
}

// The handlers marked Needs::Server use session.selected without checking it themselves. Those
// marked Needs::Login have to cope with 0, as LogView and LogAdd do.
const CommandGroup kServerInfoCommands({
    {"serverinfo", Needs::Server, ServerInfo},
    {"serveredit", Needs::Server, ServerEdit},
    {"serverrequestconnectioninfo", Needs::Server, ServerRequestConnectionInfo},
    {"servertemppasswordadd", Needs::Server, ServerTempPasswordAdd},
    {"servertemppassworddel", Needs::Server, ServerTempPasswordDel},
    {"servertemppasswordlist", Needs::Server, ServerTempPasswordList},
    {"sendtextmessage", Needs::Server, SendTextMessage},
    {"gm", Needs::Login, GlobalMessage},
    {"logview", Needs::Login, LogView},
    {"logadd", Needs::Login, LogAdd},
});

}  // namespace
}  // namespace korvane::simulated
