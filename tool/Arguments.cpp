/*
 * Turns the command line of ostrak into an OstrakOptions, or into one line of text that says what
 * is wrong with it. ParseArguments walks the arguments once from left to right; for each one it
 * splits off an attached value and sets up three small lambdas that share the option's name, its
 * value and the error text. The first fault ends the walk, so error holds a single reason. Rules
 * about two options together are checked after the walk, so the order on the command line does not
 * matter to them.
 */
#include "tool/Arguments.h"

#include <charconv>

namespace korvane::tool {
namespace {

// Accepts the text only when the whole of it is a decimal number of 1 or more that fits an
// int64_t. from_chars skips no blanks, takes no plus sign and stops at the first character that
// does not belong to the number, so its end must be compared with the end of the text: "12x"
// parses as 12 and is turned down by that test. Empty text and a number too large come back as a
// failure; "0" and "-3" parse, and fall to the test against 1.
std::optional<int64_t> PositiveNumber(const std::string& text) {
  int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

}  // namespace

// error is written only on the paths that return nothing; on success it keeps what the caller had
// in it. Given more than once, --config adds a path each time, while for --list and --from the
// last one counts.
std::optional<OstrakOptions> ParseArguments(const std::vector<std::string>& arguments, std::string& error) {
  OstrakOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Options that take a value take the next argument, or "--name=value".
    std::string value;
    bool hasValue = false;
    std::string option = name;
    // Splits at the first equals sign, so "--list=a=b.txt" gives the option "--list" and the value
    // "a=b.txt". Only names with two dashes are split: "-h=1" stays whole and ends as an unknown
    // option.
    if (const size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      option = name.substr(0, equals);
      value = name.substr(equals + 1);
      hasValue = true;
    }
    // An attached value is used even when it is empty, and i stays where it is. Otherwise i moves
    // on through the captured reference, so the loop does not read the value as an option again; a
    // second call for the same option would take one argument too many. The next argument is taken
    // whatever it looks like: "--list --unban" names a file called "--unban".
    auto takeValue = [&]() -> std::optional<std::string> {
      if (hasValue) return value;
      if (i + 1 >= arguments.size()) {
        error = option + " needs a value";
        return std::nullopt;
      }
      return arguments[++i];
    };
    // Ban also stands for "no mode chosen yet", as no option sets it. Whatever mode option comes
    // second is therefore refused, the same one repeated included.
    auto setMode = [&](RunMode mode) {
      if (options.mode != RunMode::Ban) {
        error = "only one of --unban, --export and --sync may be given";
        return false;
      }
      options.mode = mode;
      return true;
    };
    // Refuses an attached value instead of ignoring it, so "--dry-run=no" is an error and does not
    // turn the dry run on.
    auto flag = [&](bool& target) {
      if (hasValue) {
        error = option + " takes no value";
        return false;
      }
      target = true;
      return true;
    };

    if (option == "--help" || option == "-h") {
      if (!flag(options.help)) return std::nullopt;
    } else if (option == "--version") {
      if (!flag(options.version)) return std::nullopt;
    } else if (option == "--no-wait") {
      if (!flag(options.noWait)) return std::nullopt;
    } else if (option == "--dry-run") {
      if (!flag(options.dryRun)) return std::nullopt;
    } else if (option == "--config" || option == "--list" || option == "--export") {
      const auto path = takeValue();
      if (!path) return std::nullopt;
      // Reached with "--list=" or with an empty argument after the option. "-" is not empty and
      // passes as a name.
      if (path->empty()) {
        error = option + " needs a file name";
        return std::nullopt;
      }
      if (option == "--config") {
        options.configPaths.push_back(*path);
      } else if (option == "--list") {
        options.listPath = *path;
      } else {
        if (!setMode(RunMode::Export)) return std::nullopt;
        options.exportPath = *path;
      }
    } else if (option == "--unban" || option == "--sync") {
      // A throwaway target: flag is called here only to refuse an attached value, and the choice
      // itself is kept in mode. It runs first, so "--sync=x" is told that it takes no value before
      // the mode is looked at.
      bool given = false;
      if (!flag(given) || !setMode(option == "--unban" ? RunMode::Unban : RunMode::Sync)) return std::nullopt;
    } else if (option == "--from") {
      const auto text = takeValue();
      if (!text) return std::nullopt;
      const auto from = PositiveNumber(*text);
      if (!from) {
        error = "--from needs a whole number of 1 or more, not \"" + *text + "\"";
        return std::nullopt;
      }
      options.from = *from;
    } else {
      // Quotes the whole argument, an attached value included. A bare word such as "list.txt" ends
      // here too, since there are no positional arguments.
      error = "unknown option \"" + name + "\"";
      return std::nullopt;
    }
  }
  // A dry run stays allowed with --unban and --sync.
  if (options.mode == RunMode::Export && options.dryRun) {
    error = "--export changes nothing on the server: --dry-run has no meaning with it";
    return std::nullopt;
  }
  // An explicit "--from 1" cannot be told from the default and passes with every mode; from 2 on,
  // only Ban and Unban accept it.
  if (options.from > 1 && (options.mode == RunMode::Export || options.mode == RunMode::Sync)) {
    error = "--from resumes a run that bans or unbans, not --export or --sync";
    return std::nullopt;
  }
  return options;
}

// The raw literal begins right after its opening parenthesis, so the text has no blank first line.
// A closing parenthesis directly followed by a double quote would end it early. Defaults and
// ranges are written out by hand here: a change to an option or a setting needs the same change in
// this text.
std::string UsageText() {
  return R"(usage: ostrak [options]
Bans every entry of a list file on the virtual servers of a TS3 server, through
its query interface, reporting each step. At the end, or at the first failure,
it waits for Enter.

Options:
  --config FILE  settings file (default: ostrak.ini, which may be missing:
                 every setting then has its default); given several times,
                 each names an instance, and all are worked on together
  --list FILE    list of entries (default: Ostrak.txt)
  --unban        remove the server's address bans of each entry instead
                 (a line each: removed, with the ban's number, or not
                 banned); safe to repeat
  --export FILE  write the server's address bans as a list file instead, in
                 ban order; - writes it to standard output (the console's
                 lines then go to standard error); needs one Server
  --sync         make the bans this list manages equal the list: add what
                 the server lacks, remove the bans of addresses no longer
                 listed that this login made with this Reason; no other ban
                 is touched
  --from N       start at entry N, counting from 1, to resume an earlier run
                 (not with --export or --sync)
  --dry-run      connect, log in and select the server, and show what would
                 be done with each line of the list; change nothing
  --no-wait      do not wait for Enter at the end
  --version      show the version and exit
  --help         show this text and exit

The list: one IPv4 or IPv6 address per line; blanks around it are removed,
blank lines and lines beginning with # are skipped. Any other line stops the
run before it connects, unless Patterns=1.

Where the files are: beside the executable when it lies in a folder of its
own; installed in a system folder of programs (/usr/bin, /usr/local/bin,
/bin and their like), each is looked for in the current folder, then in
~/.config/ostrak/, then in /etc/ostrak/. --config and --list name them
directly.

Settings, section [Settings] of the settings file:
  Protocol=raw     raw: the plain query port, where the password crosses the
                   network in clear; ssh: the query interface over SSH, logged
                   in by the SSH login with User and Pass or KeyFile
  Host=localhost   host of the query port; an IPv6 literal in brackets
  Port=10011       query port; 10022 with Protocol=ssh
  User=serveradmin query login name
  Pass=            query login password; the environment variable OSTRAK_PASS,
                   when set, is used instead
  KeyFile=         ssh: private key file (without passphrase) to log in with,
                   tried before Pass
  KnownHosts=      ssh: known-hosts file that must list the server's host key
                   (default ~/.ssh/known_hosts); an unknown or changed key is
                   refused
  HostKey=         ssh: fingerprint (SHA256:...) of a host key to accept
                   although the known-hosts file does not list it; check it
                   with the server's administrator first
  Server=1         the virtual server: an id, ids separated by commas
                   (1,2,7), or all (every virtual server the instance
                   lists); with several, each gets a connection of its own,
                   its lines begin with [server N], and a table at the end
                   tells what each one got
  Parallel=4       at most this many servers are worked on at once, 1 to 64
  Duration=0       length of each ban in seconds; 0 bans for ever
  Reason=          reason of each ban
  Patterns=0       1: the list holds the server's address patterns (such as
                   198.51.100.*), sent as written
  Pipeline=1       bans sent ahead of the answers, 1 to 1000; more than 1
                   only where the server's flood protection allows it
  FloodRetry=1     1: a command the server refuses as flooding (error 524) is
                   sent again after the wait the server names, up to 10
                   times; 0: the refusal ends the run
  FloodCommands=0  pacing: at most this many commands within FloodSeconds
  FloodSeconds=3   (0 paces nothing); the server's limit for addresses not on
                   its whitelist is 10 within 3 seconds unless changed
  SkipBanned=1     1: entries the server already holds as address bans are
                   skipped, so that a rerun doubles no ban; 0: every entry
                   is sent
  Reconnect=5      attempts in a row to connect again after a lost
                   connection (one on which a ban was answered starts the
                   count again); the bans on their way are then decided by
                   the server's ban list; 0: a lost connection ends the run
  ReconnectPause=1000 first pause before connecting again, in milliseconds;
                   each further one twice as long, up to a minute
Numbers are decimal, or hexadecimal after $ or 0x. A value that is no number
stops the run; an unknown key is named and ignored. The settings in use are
shown on standard error at the start. A change of Duration or Reason while
ostrak runs applies to the bans sent after it. Ctrl-C (or SIGTERM) stops a
run in order: nothing more is sent, the answers on their way are awaited for
a moment, and the last line says where to resume; a second Ctrl-C ends it at
once. Where standard error is a terminal, a progress line under the log shows
the entries done of all, the rate and the time left (the server's flood waits
counted in); the closing summary (counts by outcome, time taken) goes to
standard error on every run.

Exit codes: 0 all done on every server (or checked, with --dry-run); 1 a
failure on a server or its connection was reported (the others went on);
2 the command line, the settings or the list were wrong, and nothing was
sent; 130 stopped by Ctrl-C, 143 by SIGTERM.
)";
}

// Adds the line ends itself, so error comes without one.
void WriteUsageError(std::ostream& out, const std::string& error) {
  out << "ostrak: " << error << "\ntry ostrak --help\n";
}

}  // namespace korvane::tool
