/*
 * Turns the command line into an Options value, or into one error message for the first thing
 * found wrong. ParseOptions walks the arguments once, takes flags at once and hands the values of
 * other options to the small parsers above it. Those parsers return false on bad text and may
 * already have written to their target by then, which does no harm because ParseOptions drops the
 * half-filled Options on any error.
 */
#include "simulated_server/Options.h"

#include <charconv>

namespace korvane::simulated {
namespace {

// The type of value sets the range: with the uint16_t port, "65535" passes while "65536" and "-1"
// fail. Text after the digits fails too, but value has been overwritten by then: "80x" returns
// false and leaves 80.
template <class Int>
bool ParseNumber(const std::string& text, Int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "1,2,5" into {1, 2, 5}.
bool ParseServers(const std::string& text, std::set<int64_t>& servers) {
  // The set starts out holding the default server 1; without clearing it, "--servers 2,5" would
  // give 1, 2 and 5.
  servers.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    int64_t sid = 0;
    // For the last item comma is npos, and the huge length that results is cut by substr to the
    // end of the text. Empty items fail in ParseNumber, so "1,,2" and "1," are both refused; for
    // "1," start equals the text's size, which substr still accepts.
    if (!ParseNumber(text.substr(start, comma - start), sid) || sid <= 0) return false;
    servers.insert(sid);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Seconds, perhaps with a fraction ("3", "0.5"), into milliseconds; more than 0.
bool ParseSeconds(const std::string& text, std::chrono::milliseconds& period) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads "nan" and "inf" for a double. Written as !(seconds > 0), the test
  // refuses NaN, for which every comparison is false. The upper bound of one day refuses infinity
  // and keeps the conversion to int64_t below in range.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || !(seconds > 0) ||
      seconds > 86400) {
    return false;
  }
  // Adding 0.5 rounds to the nearest millisecond instead of cutting off. A tiny value can still
  // become zero: 0.0004 gives 0.4 + 0.5 = 0.9, cut to 0, and the check on the next line refuses
  // it, since a period of 0 means "off" elsewhere.
  period = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 + 0.5));
  return period.count() > 0;
}

// Seconds as for ParseSeconds, or 0 for none.
bool ParseSecondsOrNone(const std::string& text, std::chrono::milliseconds& period) {
  // Only the exact text "0" means none; "0.0" goes on to ParseSeconds and is refused there.
  if (text == "0") {
    period = std::chrono::milliseconds(0);
    return true;
  }
  return ParseSeconds(text, period);
}

// "10/3": 10 commands within 3 seconds.
bool ParseFloodLimit(const std::string& text, ServerConfig& config) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  // "10/3" sets floodCommands to 10 and floodPeriod to 3000 ms. Only the first slash splits, so
  // "10/3/1" fails on the seconds "3/1".
  return ParseNumber(text.substr(0, slash), config.floodCommands) && config.floodCommands > 0 &&
         ParseSeconds(text.substr(slash + 1), config.floodPeriod);
}

}  // namespace

// A const pointer at namespace scope would be private to this source; the extern declaration in
// Options.h is what lets other sources link to it.
const char* const kUsage =
    "usage: ts3-simulated-server [--port N | --stdio] [--user NAME] [--password PASS]\n"
    "                            [--servers 1,2,...] [--dump-bans-on-exit]\n"
    "                            [--flood-limit N/SECONDS] [--idle-timeout SECONDS]\n"
    "                            [--visitors SECONDS] [--ban-file FILE] [--deny-ban-list]\n"
    "                            [--concurrent] [--login NAME:PASS] [--refuse-use SID]\n"
    "A query server for the demo and the tests: listens on 127.0.0.1 (port 0, the default,\n"
    "takes any free port), prints \"listening on 127.0.0.1:<port>\" and runs until SIGINT or\n"
    "SIGTERM. A file-transfer port on another free port of 127.0.0.1 (announced in the answers\n"
    "of ftinitupload and ftinitdownload) moves the bytes of the transfers. Logins and bans are\n"
    "logged to stderr; with --dump-bans-on-exit the bans it holds are printed to stdout when it\n"
    "stops. Defaults: user serveradmin, empty password, virtual server 1.\n"
    "With --stdio it serves one session on standard input and output instead, until the\n"
    "input ends or the client quits: an SSH server runs it so for each SSH session. The SSH\n"
    "login has logged that session in already, as the user $USER names (sshd sets it; --user\n"
    "when it is unset), and --dump-bans-on-exit prints to stderr.\n"
    "--flood-limit 10/3 refuses a line beyond 10 within 3 seconds with error 524 (\"client is\n"
    "flooding\", extra_msg \"please wait N seconds\"), as a real server does for a client not on\n"
    "its whitelist; refused lines do not count. --idle-timeout 300 closes a connection that\n"
    "sent no line for 300 seconds. Both take fractions of a second (0.5); both are off by\n"
    "default. The test-only command testdrop closes the connection without an answer\n"
    "(testdrop -reset aborts it), as a restarting server or a broken network would.\n"
    "A session registered for notifications hears what it registered for, its own doings\n"
    "included. Registered for server events, it sees a visitor enter a pause after it\n"
    "registered or after the last visitor left (--visitors SECONDS, 1 by default, 0 for none);\n"
    "the visitor answers the session's first private message, leaves after the second, and\n"
    "otherwise after 30 pauses. Test-only commands: testcliententer client_nickname=NAME\n"
    "(a voice client connects; answers clid=N), testclientleave clid=N [reasonmsg=TEXT]\n"
    "(a client leaves), and testas clid=N <command line>, which carries the line out for\n"
    "client N as if another session had sent it (the invoker of its notifications).\n"
    "--ban-file keeps the bans in a file instead of in memory, so that the sessions of an SSH\n"
    "server, each a process of its own, share them. --deny-ban-list refuses banlist with error\n"
    "2568, as for a login that may add bans but not list them.\n"
    "--concurrent serves every connection at once, each with its own session (without\n"
    "--idle-timeout), rather than one at a time, a new one replacing the old. --login\n"
    "NAME:PASS adds a further login (each may be given again); banlist names who made each\n"
    "ban (invokername, and invokercldbid: 1 for the first login, 2, 3, ... for the further\n"
    "ones in order). --refuse-use SID refuses use of that virtual server with error 2568,\n"
    "while serverlist, which lists every virtual server, still names it.\n";

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Options without a value are handled before the check for a following argument, so that they
    // may stand last on the line.
    if (name == "--dump-bans-on-exit") {
      options.dumpBansOnExit = true;
      continue;
    }
    if (name == "--stdio") {
      options.stdio = true;
      continue;
    }
    if (name == "--deny-ban-list") {
      options.config.banListDenied = true;
      continue;
    }
    if (name == "--concurrent") {
      options.concurrent = true;
      continue;
    }
    // Nothing follows this argument, so it is either an option lacking its value or an unknown
    // one. The list of names must match the chain below: an option added only there would be
    // reported as unknown when it comes last.
    if (i + 1 == arguments.size()) {
      error = name == "--port" || name == "--user" || name == "--password" || name == "--servers" ||
                      name == "--flood-limit" || name == "--idle-timeout" || name == "--visitors" ||
                      name == "--ban-file" || name == "--login" || name == "--refuse-use"
                  ? name + " needs a value"
                  : "unknown option " + name;
      return std::nullopt;
    }
    // The next argument is taken as the value whatever it looks like: "--user --stdio" sets the
    // user name to "--stdio". The increment also keeps the loop from reading the value as an
    // option.
    const std::string& value = arguments[++i];
    if (name == "--port") {
      if (!ParseNumber(value, options.port)) {
        error = "--port wants a number from 0 to 65535";
        return std::nullopt;
      }
    } else if (name == "--user") {
      options.config.user = value;
    } else if (name == "--password") {
      options.config.password = value;
    } else if (name == "--servers") {
      if (!ParseServers(value, options.config.servers)) {
        error = "--servers wants positive numbers separated by commas";
        return std::nullopt;
      }
    } else if (name == "--flood-limit") {
      if (!ParseFloodLimit(value, options.config)) {
        error = "--flood-limit wants commands/seconds, e.g. 10/3";
        return std::nullopt;
      }
    } else if (name == "--visitors") {
      if (!ParseSecondsOrNone(value, options.config.visitorPause)) {
        error = "--visitors wants seconds, or 0 for none";
        return std::nullopt;
      }
    } else if (name == "--login") {
      // The first colon splits, so a password may contain colons: "ann:x:y" is the name "ann" with
      // the password "x:y". The name must not be empty, but the password may be.
      const size_t colon = value.find(':');
      if (colon == std::string::npos || colon == 0) {
        error = "--login wants NAME:PASSWORD";
        return std::nullopt;
      }
      // The position in this vector decides the client database id that LoginDatabaseId gives, so
      // the order on the command line must be kept.
      options.config.otherLogins.emplace_back(value.substr(0, colon), value.substr(colon + 1));
    } else if (name == "--refuse-use") {
      int64_t sid = 0;
      if (!ParseNumber(value, sid) || sid <= 0) {
        error = "--refuse-use wants a virtual server id";
        return std::nullopt;
      }
      // Repeating the option adds further ids, whereas a second --servers replaces the first list.
      options.config.refusedServers.insert(sid);
    } else if (name == "--ban-file") {
      options.config.banFile = value;
    } else if (name == "--idle-timeout") {
      if (!ParseSeconds(value, options.idleTimeout)) {
        error = "--idle-timeout wants seconds, more than 0";
        return std::nullopt;
      }
    } else {
      error = "unknown option " + name;
      return std::nullopt;
    }
  }
  // Checked after the loop, so the order of the two options does not matter. An explicit "--port
  // 0" cannot be told from the default and is accepted along with --stdio.
  if (options.stdio && options.port != 0) {
    error = "--stdio and --port exclude each other";
    return std::nullopt;
  }
  return options;
}

}  // namespace korvane::simulated
