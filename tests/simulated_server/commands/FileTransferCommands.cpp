// File transfer: setting uploads and downloads up ("ftinitupload",
// "ftinitdownload"), the transfers in progress ("ftlist", "ftstop") and the
// files of a channel ("ftgetfilelist", "ftgetfileinfo", "ftcreatedir",
// "ftdeletefile"). Channel passwords are not checked.
//
// A set-up that the file store refuses answers with a status in its data
// line and error id 0, as a query server does. An upload shows up at once as
// an incomplete file of its announced size. The bytes travel over the
// file-transfer port (FileTransferPort.cpp).
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "simulated_server/CommandTable.h"
#include "simulated_server/commands/Files.h"

namespace korvane::simulated {
namespace {

using Files = std::map<std::string, StoredFile>;

// Whole seconds, so the times derived from it, such as the runtime in FtList, advance in steps of
// one second.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The map's operator[] creates an empty file map for a pair not seen before, so even a lookup in
// an unused channel succeeds and finds nothing. Whether the channel exists is not checked. The
// reference stays valid while other channels are added, as std::map does not move its elements.
Files& ChannelFiles(CommandContext& context, int64_t cid) {
  return context.Data<FileStore>().channels[{context.session.selected, cid}];
}

// "/a/b" lies in "/a", "/a" in "/".
std::string DirectoryOf(const std::string& path) {
  // For "/a" the slash is at 0 and substr would give an empty string, hence the special case for
  // the root. Callers pass paths that contain a slash; Placeable tests for it first.
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The root has no entry of its own in the map, so it is recognised by its path alone.
bool IsDirectory(const Files& files, const std::string& path) {
  const auto found = files.find(path);
  return path == "/" || (found != files.end() && found->second.directory);
}

// A path names a file or directory: it begins with "/", does not end with
// one and lies in a directory that exists.
bool Placeable(const Files& files, const std::string& path) {
  // The size test comes first because front() and back() need a non-empty string; it also rules
  // out "/" itself. A doubled slash fails too: "/a//b" lies in "/a/", and no stored name ends with
  // a slash.
  return path.size() > 1 && path.front() == '/' && path.back() != '/' && IsDirectory(files, DirectoryOf(path));
}

// Uploads and downloads both count, so the set-up commands, which ask here first, allow one
// transfer per file at a time. The pointer leads into a vector and is good only until transfers
// are added or removed.
const Transfer* TransferOf(CommandContext& context, int64_t cid, const std::string& name) {
  for (const Transfer& transfer : context.Data<FileStore>().transfers) {
    if (transfer.sid == context.session.selected && transfer.cid == cid && transfer.name == name) return &transfer;
  }
  return nullptr;
}

Reply Refused(int64_t clientftfid, int64_t status, const std::string& message, int64_t size = 0) {
  return Reply()
      .Line("clientftfid=" + std::to_string(clientftfid) + " status=" + std::to_string(status) + " " +
            Field("msg", message) + " size=" + std::to_string(size))
      .Ok();
}

// 32 hexadecimal digits, different for every transfer.
std::string FtKey(int64_t serverftfid) {
  // The product is taken before the XOR. Multiplying by an odd constant modulo 2^64 maps different
  // numbers to different products, so two transfers registered in the same second start from
  // different states. The time varies the keys between runs.
  uint64_t state = static_cast<uint64_t>(serverftfid) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(Now());
  std::string key;
  for (int half = 0; half < 2; ++half) {
    // The state carries over from the first half to the second, so the second 16 digits are mixed
    // further instead of repeating the first.
    state ^= state >> 31;
    state *= 0xBF58476D1CE4E5B9ull;
    // Sixteen digits and the terminating null. The zero padding keeps small values at full width,
    // so the two halves always make the kFtKeySize characters that the data port reads.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(state));
    key += digits;
  }
  return key;
}

// Registers the transfer and answers with what its data connection needs.
Reply SetUp(CommandContext& context, Transfer transfer, const std::string& lastField) {
  // Callers fill in what the client asked for; number, connection, server, start time and key are
  // set here. The number must be drawn before the key, which is computed from it.
  FileStore& store = context.Data<FileStore>();
  transfer.serverftfid = store.nextServerftfid++;
  transfer.clid = static_cast<int64_t>(context.session.connection);
  transfer.sid = context.session.selected;
  transfer.started = Now();
  transfer.ftkey = FtKey(transfer.serverftfid);
  store.transfers.push_back(transfer);
  return Reply()
      .Line("clientftfid=" + std::to_string(transfer.clientftfid) + " serverftfid=" +
            std::to_string(transfer.serverftfid) + " ftkey=" + transfer.ftkey +
            " port=" + std::to_string(store.dataPort) + " " + lastField)
      .Ok();
}

// Checks run from the request to the stored file, and nothing is stored until all have passed.
// Unusable numbers are answered as real errors; from the path check on, a refusal goes through
// Refused and repeats the client's own transfer number.
Reply FtInitUpload(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> clientftfid = ToInteger(command.Param("clientftfid").value_or(""));
  const std::optional<int64_t> cid = ToInteger(command.Param("cid").value_or(""));
  const std::optional<int64_t> size = ToInteger(command.Param("size").value_or(""));
  if (!clientftfid || !cid || !size) return ConvertError();
  if (*size < 0) return InvalidParameter();
  const std::string name = command.Param("name").value_or("");
  const bool overwrite = command.Param("overwrite") == "1";
  const bool resume = command.Param("resume") == "1";
  Files& files = ChannelFiles(context, *cid);
  // The iterator is used down to the new entry below. Inserting into a std::map leaves it valid.
  const auto existing = files.find(name);
  if (!Placeable(files, name)) return Refused(*clientftfid, 2054, "invalid file path");
  if (overwrite && resume) return Refused(*clientftfid, 2056, "overwrite excludes resume");
  if (TransferOf(context, *cid, name) != nullptr) return Refused(*clientftfid, 2058, "file already in use");
  // A directory is never replaced, and a complete file only with overwrite=1; resume=1 does not
  // help there. An incomplete file passes in either case. With 400 of 1000 bytes held, resume=1
  // continues at 400, while a request without it starts again at 0.
  if (existing != files.end() && (existing->second.directory || (existing->second.incompletesize == 0 && !overwrite))) {
    return Refused(*clientftfid, 2050, "file already exists", existing->second.size);
  }
  const bool resumed = resume && existing != files.end();
  const int64_t seekpos = resumed ? existing->second.size : 0;
  // A resumed upload keeps sharing the bytes it already has; any other start drops them. Since
  // incompletesize is the announced size, an upload of 0 bytes counts as complete at once.
  files[name] = StoredFile{
      .size = seekpos, .datetime = Now(), .incompletesize = *size, .bytes = resumed ? existing->second.bytes : nullptr};
  return SetUp(context,
               Transfer{.clientftfid = *clientftfid, .cid = *cid, .name = name, .upload = true, .size = *size,
                        .sizedone = seekpos},
               "seekpos=" + std::to_string(seekpos));
}

Reply FtInitDownload(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> clientftfid = ToInteger(command.Param("clientftfid").value_or(""));
  const std::optional<int64_t> cid = ToInteger(command.Param("cid").value_or(""));
  const std::optional<int64_t> seekpos = ToInteger(command.Param("seekpos").value_or(""));
  if (!clientftfid || !cid || !seekpos) return ConvertError();
  const std::string name = command.Param("name").value_or("");
  const Files& files = ChannelFiles(context, *cid);
  const auto file = files.find(name);
  // An incomplete file is reported as not found, so a download cannot start on a file whose upload
  // has not finished.
  if (file == files.end() || file->second.directory || file->second.incompletesize != 0) {
    return Refused(*clientftfid, 2051, "file not found");
  }
  if (TransferOf(context, *cid, name) != nullptr) return Refused(*clientftfid, 2058, "file already in use");
  // The answer gives the size of the whole file, not of the remainder: a file of 1000 bytes
  // requested from seekpos 400 still answers size=1000. The offset is kept in sizedone.
  return SetUp(context,
               Transfer{.clientftfid = *clientftfid, .cid = *cid, .name = name, .size = file->second.size,
                        .sizedone = *seekpos},
               "size=" + std::to_string(file->second.size));
}

// Lists the transfers of all connections on the selected server, not just the caller's own.
Reply FtList(CommandContext& context, const QueryCommand&) {
  std::string line;
  for (const Transfer& t : context.Data<FileStore>().transfers) {
    if (t.sid != context.session.selected) continue;
    // Once a flow exists, its atomic counter gives the progress while the data thread is still
    // working; before that, the starting offset stands in. A transfer begun 3 seconds ago shows
    // runtime=3000. The std::string around "clid=" is needed because two character pointers cannot
    // be added.
    line += (line.empty() ? "" : "|") + std::string("clid=") + std::to_string(t.clid) + " cldbid=1 " +
            Field("path", "files/virtualserver_" + std::to_string(t.sid) + "/channel_" + std::to_string(t.cid)) +
            " " + Field("name", t.name) + " size=" + std::to_string(t.size) +
            " sizedone=" + std::to_string(t.flow ? t.flow->done.load() : t.sizedone) + " clientftfid=" + std::to_string(t.clientftfid) +
            " serverftfid=" + std::to_string(t.serverftfid) + " sender=" + (t.upload ? "1" : "0") +
            " status=0 current_speed=0 average_speed=0 runtime=" + std::to_string((Now() - t.started) * 1000);
  }
  if (line.empty()) return EmptyResult();
  return Reply().Line(line).Ok();
}

// Ends a transfer and its data connection; what an upload received stays as
// an incomplete file, unless delete=1 removes it.
Reply FtStop(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> serverftfid = ToInteger(command.Param("serverftfid").value_or(""));
  if (!serverftfid) return ConvertError();
  FileStore& store = context.Data<FileStore>();
  const Transfer* transfer = FindTransfer(store, *serverftfid);
  // A transfer on another virtual server gets the same answer as an unknown number.
  if (transfer == nullptr || transfer->sid != context.session.selected) {
    return ErrorReply(2053, "invalid file transfer id");
  }
  // Shutting the socket down wakes a thread blocked on it but leaves the descriptor open. This
  // must come before EndTransfer, which removes the element that the pointer refers to.
  if (transfer->flow && transfer->flow->socket >= 0) ::shutdown(transfer->flow->socket, SHUT_RDWR);
  // The data thread may still be writing its buffer at this moment, so the finished bytes are
  // copied, not moved out.
  EndTransfer(store, *serverftfid, command.Param("delete") == "1", /*takeReceived=*/false);
  return Reply().Ok();
}

// The entries of one directory: the first carries the channel and the path.
Reply FtGetFileList(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> cid = ToInteger(command.Param("cid").value_or(""));
  if (!cid) return ConvertError();
  std::string path = command.Param("path").value_or("");
  // DirectoryOf gives "/dir", never "/dir/", so a trailing slash would match nothing. The size
  // test keeps "/" intact.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string line;
  for (const auto& [name, file] : ChannelFiles(context, *cid)) {
    // Keeps direct children only: "/a/b/c" lies in "/a/b" and is left out of a listing of "/a".
    if (DirectoryOf(name) != path) continue;
    line += line.empty() ? "cid=" + std::to_string(*cid) + " " + Field("path", path) + " " : "|";
    line += Field("name", name.substr(name.rfind('/') + 1)) + " size=" + std::to_string(file.size) +
            " datetime=" + std::to_string(file.datetime) + " type=" + (file.directory ? "0" : "1") +
            " incompletesize=" + std::to_string(file.incompletesize);
  }
  if (line.empty()) return EmptyResult();
  return Reply().Line(line).Ok();
}

// Entries of "cid cpw name", or one channel with its names in one entry.
Reply FtGetFileInfo(CommandContext& context, const QueryCommand& command) {
  std::string line;
  std::optional<int64_t> cid;
  for (const QueryEntry& entry : command.entries) {
    // The channel is remembered across entries, so "cid=1 name=/a|name=/b" looks both names up in
    // channel 1. A cid has to come before the first name that uses it. Other keys, cpw among them,
    // are skipped.
    for (const auto& [key, value] : entry) {
      if (key == "cid") cid = ToInteger(value);
      if (key != "name") continue;
      if (!cid) return ConvertError();
      const Files& files = ChannelFiles(context, *cid);
      const auto file = files.find(value);
      // One unknown name fails the whole request, and the entries gathered so far are dropped.
      if (file == files.end()) return ErrorReply(2051, "file not found");
      line += (line.empty() ? "" : "|") + std::string("cid=") + std::to_string(*cid) + " " + Field("name", value) +
              " size=" + std::to_string(file->second.size) + " datetime=" + std::to_string(file->second.datetime);
    }
  }
  if (line.empty()) return InvalidParameter();
  return Reply().Line(line).Ok();
}

Reply FtCreateDir(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> cid = ToInteger(command.Param("cid").value_or(""));
  if (!cid) return ConvertError();
  const std::string dirname = command.Param("dirname").value_or("");
  Files& files = ChannelFiles(context, *cid);
  // Parents are not created on the way: "/a" has to exist before "/a/b" can be made.
  if (!Placeable(files, dirname)) return ErrorReply(2054, "invalid file path");
  if (files.count(dirname) > 0) return ErrorReply(2050, "file already exists");
  files[dirname] = StoredFile{.directory = true, .datetime = Now()};
  return Reply().Ok();
}

// Deletes every name given, a directory with all it holds; nothing when one
// of them does not exist.
Reply FtDeleteFile(CommandContext& context, const QueryCommand& command) {
  const std::optional<int64_t> cid = ToInteger(command.Param("cid").value_or(""));
  if (!cid) return ConvertError();
  Files& files = ChannelFiles(context, *cid);
  const std::vector<std::string> names = command.All("name");
  // All names are checked before the first deletion, which is what keeps a failed request from
  // deleting anything.
  for (const std::string& name : names) {
    if (files.count(name) == 0) return ErrorReply(2051, "file not found");
  }
  for (const std::string& name : names) {
    // The added slash limits the prefix to real contents: deleting "/a" takes "/a/b" but leaves
    // "/ab". Overlapping names do no harm, as the later one just finds nothing. Running transfers
    // are not ended; an upload whose entry is gone stores nothing when it finishes.
    std::erase_if(files, [&](const auto& stored) {
      return stored.first == name || stored.first.starts_with(name + "/");
    });
  }
  return Reply().Ok();
}

const CommandGroup kFileTransferCommands({
    {"ftinitupload", Needs::Server, FtInitUpload},
    {"ftinitdownload", Needs::Server, FtInitDownload},
    {"ftlist", Needs::Server, FtList},
    {"ftstop", Needs::Server, FtStop},
    {"ftgetfilelist", Needs::Server, FtGetFileList},
    {"ftgetfileinfo", Needs::Server, FtGetFileInfo},
    {"ftcreatedir", Needs::Server, FtCreateDir},
    {"ftdeletefile", Needs::Server, FtDeleteFile},
});

}  // namespace
}  // namespace korvane::simulated
