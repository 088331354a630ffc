// Bans: "banadd", "banlist", "bandel", "bandelall".
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <ostream>
#include <stdexcept>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Bans.h"

namespace korvane::simulated {
namespace {

std::string Number(int64_t value) { return std::to_string(value); }

// The bans as one command works on them: the server's memory, or with a ban
// file what the file holds, read under an exclusive lock that is held until
// the command is done and written back when the command changed them.
class BanAccess {
 public:
  explicit BanAccess(CommandContext& context) : bans_(context.Data<Bans>()) {
    const std::string& path = context.config.banFile;
    // Without a ban file fd_ stays -1: the command works on the shared memory alone, and the
    // destructor has nothing to write or unlock.
    if (path.empty()) return;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Waits while another process holds the lock. Loading only after this keeps two servers on one
    // file from working on the same old state and giving out a number twice.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot use the ban file " + path);
    Load();
  }
  ~BanAccess() {
    if (fd_ < 0) return;
    // Runs when the command function returns. A command refused before it calls Changed() leaves
    // the file as it was.
    if (changed_) Store();
    ::close(fd_);  // lets go of the lock
  }
  // A copy would write and close the same descriptor a second time.
  BanAccess(const BanAccess&) = delete;
  BanAccess& operator=(const BanAccess&) = delete;

  Bans* operator->() { return &bans_; }
  void Changed() { changed_ = true; }

 private:
  // A first line "next=<ban number>", then one line of fields per ban.
  void Load() {
    std::string text;
    char buffer[4096];
    // Reads on from the offset already gathered, so files longer than the buffer arrive whole
    // whatever the descriptor's own position.
    for (ssize_t got; (got = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
      text.append(buffer, static_cast<size_t>(got));
    }
    // What memory held gives way to the file, which another process may have changed. An empty
    // file has no "next=" line, so nextBanid keeps its value from memory.
    bans_.held.clear();
    for (size_t start = 0; start < text.size();) {
      // For a last line without a line end, find gives npos and min makes it the text's size.
      const size_t end = std::min(text.find('\n', start), text.size());
      const QueryCommand line = ParseCommand(std::string_view(text).substr(start, end - start));
      start = end + 1;
      // ParseCommand delivers "next=7" whole as the word; substr(5) skips "next=" and leaves "7".
      if (line.word.starts_with("next=")) {
        bans_.nextBanid = ToInteger(line.word.substr(5)).value_or(bans_.nextBanid);
        continue;
      }
      auto integer = [&](const char* key) { return ToInteger(line.Param(key).value_or("")).value_or(0); };
      Ban ban;
      ban.sid = integer("sid");
      ban.banid = integer("banid");
      ban.created = integer("created");
      ban.duration = integer("duration");
      ban.ip = line.Param("ip").value_or("");
      ban.name = line.Param("name").value_or("");
      ban.uid = line.Param("uid").value_or("");
      ban.reason = line.Param("reason").value_or("");
      ban.invokerName = line.Param("invokername").value_or("");
      ban.invokerDatabaseId = integer("invokercldbid");
      bans_.held.push_back(ban);
    }
  }

  void Store() {
    std::string text = "next=" + Number(bans_.nextBanid) + "\n";
    for (const Ban& ban : bans_.held) {
      // The leading "ban" fills the place of the word. Without it Load would take the sid pair for
      // the word and lose it.
      text += "ban " + Field("sid", Number(ban.sid)) + " " + Field("banid", Number(ban.banid)) + " " +
              Field("created", Number(ban.created)) + " " + Field("duration", Number(ban.duration)) + " " +
              Field("ip", ban.ip) + " " + Field("name", ban.name) + " " + Field("uid", ban.uid) + " " +
              Field("reason", ban.reason) + " " + Field("invokername", ban.invokerName) + " " +
              Field("invokercldbid", Number(ban.invokerDatabaseId)) + "\n";
    }
    // Cut to nothing first: when bans were removed the new text is shorter, and the end of the old
    // one would remain behind it.
    if (::ftruncate(fd_, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
    }
  }

  Bans& bans_;
  int fd_ = -1;
  bool changed_ = false;
};

// "lastnickname" goes out as a bare key, which has no value. Ban holds no unique id of the
// invoker, so "invokeruid" repeats the name.
std::string BanListEntry(const Ban& ban) {
  return Field("banid", std::to_string(ban.banid)) + " " + Field("ip", ban.ip) + " " + Field("name", ban.name) +
         " " + Field("uid", ban.uid) + " lastnickname " + Field("created", std::to_string(ban.created)) + " " +
         Field("duration", std::to_string(ban.duration)) +
         " " + Field("invokername", ban.invokerName) + " " +
         Field("invokercldbid", std::to_string(ban.invokerDatabaseId)) + " " + Field("invokeruid", ban.invokerName) +
         " " + Field("reason", ban.reason) +
         " enforcements=0";
}

Reply BanAdd(CommandContext& context, const QueryCommand& command) {
  BanAccess bans(context);
  Ban ban;
  ban.sid = context.session.selected;
  ban.ip = command.Param("ip").value_or("");
  ban.name = command.Param("name").value_or("");
  ban.uid = command.Param("uid").value_or("");
  ban.reason = command.Param("banreason").value_or("");
  ban.invokerName = context.session.user;
  ban.invokerDatabaseId = context.session.databaseId;
  // A ban needs at least one thing to match on: ip, name or uid.
  if (ban.ip.empty() && ban.name.empty() && ban.uid.empty()) return InvalidParameter();
  // Without "time" the ban gets duration 0 and lasts for ever; text that is no number is refused
  // rather than taken as 0.
  const std::optional<int64_t> duration = ToInteger(command.Param("time").value_or("0"));
  if (!duration) return ConvertError();
  ban.duration = *duration;
  ban.created = static_cast<int64_t>(std::time(nullptr));
  // Taken only after the checks, so a refused command uses up no number. The count runs across all
  // virtual servers: after ban 1 on one server, the next on another is 2.
  ban.banid = bans->nextBanid++;
  bans->held.push_back(ban);
  bans.Changed();
  context.log << "ban " << ban.banid << " on server " << ban.sid << ": ip=\"" << ban.ip << "\" time=" << ban.duration
              << " reason=\"" << ban.reason << "\"" << std::endl;
  return Reply().Line("banid=" + std::to_string(ban.banid)).Ok();
}

Reply BanList(CommandContext& context, const QueryCommand&) {
  // Refused before BanAccess is made, so the ban file is neither opened nor locked.
  if (context.config.banListDenied) return ErrorReply(2568, "insufficient client permissions");
  BanAccess bans(context);
  std::string line;
  for (const Ban& ban : bans->held) {
    // The bans of all virtual servers lie in one list; only those of the selected one are shown.
    if (ban.sid != context.session.selected) continue;
    if (!line.empty()) line += '|';
    line += BanListEntry(ban);
  }
  if (line.empty()) return EmptyResult();
  return Reply().Line(line).Ok();
}

Reply BanDel(CommandContext& context, const QueryCommand& command) {
  BanAccess bans(context);
  std::vector<Ban>& held = bans->held;
  const std::optional<int64_t> banid = ToInteger(command.Param("banid").value_or(""));
  if (!banid) return ConvertError();
  const auto found = std::find_if(held.begin(), held.end(), [&](const Ban& ban) {
    // Both must match: the number of a ban on another virtual server counts as not found.
    return ban.sid == context.session.selected && ban.banid == *banid;
  });
  if (found == held.end()) return EmptyResult();
  held.erase(found);
  bans.Changed();
  return Reply().Ok();
}

Reply BanDelAll(CommandContext& context, const QueryCommand&) {
  BanAccess bans(context);
  std::erase_if(bans->held, [&](const Ban& ban) { return ban.sid == context.session.selected; });
  // Set even when no ban was removed; the file is then rewritten with the same bans.
  bans.Changed();
  return Reply().Ok();
}

// Each command is marked Needs::Server, because the functions use session.selected without
// checking it themselves.
const CommandGroup kBanCommands({
    {"banadd", Needs::Server, BanAdd},
    {"banlist", Needs::Server, BanList},
    {"bandel", Needs::Server, BanDel},
    {"bandelall", Needs::Server, BanDelAll},
});

}  // namespace
}  // namespace korvane::simulated
