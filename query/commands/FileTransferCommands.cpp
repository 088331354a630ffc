// File-transfer commands: setting uploads and downloads up, listing the
// transfers in progress and the files of a channel, stopping transfers,
// deleting, creating and renaming files and directories. The data
// connection of a transfer is the application's; these only talk query.
#include "query/commands/FileTransferFields.h"
#include "query/Query.h"

namespace korvane {
namespace {

using detail::CommandLine;

// "word cid=.. cpw=..": a channel's file storage and its password, which is
// sent also when empty.
CommandLine InChannel(std::string_view word, int64_t cid, const std::string& cpw) {
  // Built in a named local so that the line itself is returned, whatever type the Add chain
  // yields. InChannel("ftdeletefile", 5, "") starts the command as "ftdeletefile cid=5 cpw=", and
  // callers append their own parameters to it.
  CommandLine line(word);
  line.Add("cid", cid).Add("cpw", cpw);
  return line;
}

// A set-up answer: a status in its data line means the server refused the
// transfer (TTS3FtInitError); otherwise the record is read.
template <class Record>
void ReadSetUp(TKorvaneTS3& client, Record& result) {
  // Nothing here looks at refused after the check: a refusal leaves this function as an exception,
  // so the caller's record is not touched.
  TFtInitError refused;
  // Has to come before the read. A refusal arrives in the data line, where the record would
  // otherwise be, and reading it first would fill result from an answer that describes no
  // transfer.
  client.CheckFtError(refused);
  detail::ReadRecord(client.LastResponseLine(), result);
}

}  // namespace

// Goes through QueryWith with a callback instead of handing result to Query, because the answer
// must be checked for a refusal before it is read. The caller sends the size and gets back the
// seekpos at which the upload is to start, along with the key and port for the data connection.
void TKorvaneTS3::FtInitUpload(uint16_t clientftfid, const std::string& name, int64_t cid, const std::string& cpw,
                               int64_t size, bool overwrite, bool resume, TFtInitUploadResponse& result) {
  QueryWith(CommandLine("ftinitupload")
                .Add("clientftfid", clientftfid)
                .Add("name", name)
                .Add("cid", cid)
                .Add("cpw", cpw)
                .Add("size", size)
                .Add("overwrite", overwrite)
                .Add("resume", resume),
            [&] { ReadSetUp(*this, result); });
}

// For a channel without a password: cpw still goes out, but empty.
void TKorvaneTS3::FtInitUpload(uint16_t clientftfid, const std::string& name, int64_t cid, int64_t size,
                               bool overwrite, bool resume, TFtInitUploadResponse& result) {
  FtInitUpload(clientftfid, name, cid, std::string(), size, overwrite, resume, result);
}

// The mirror image of an upload: the caller sends seekpos and the answer brings the size. The
// answer is checked for a refusal in the same way.
void TKorvaneTS3::FtInitDownload(uint16_t clientftfid, const std::string& name, int64_t cid, const std::string& cpw,
                                 int64_t seekpos, TFtInitDownloadResponse& result) {
  QueryWith(CommandLine("ftinitdownload")
                .Add("clientftfid", clientftfid)
                .Add("name", name)
                .Add("cid", cid)
                .Add("cpw", cpw)
                .Add("seekpos", seekpos),
            [&] { ReadSetUp(*this, result); });
}

void TKorvaneTS3::FtInitDownload(uint16_t clientftfid, const std::string& name, int64_t cid, int64_t seekpos,
                                 TFtInitDownloadResponse& result) {
  FtInitDownload(clientftfid, name, cid, std::string(), seekpos, result);
}

void TKorvaneTS3::FtList(TFtListResponse& result) { QueryList(CommandLine("ftlist"), result); }

// One channel and one directory path per call; the entries of the answer fill result as a list.
void TKorvaneTS3::FtGetFileList(int64_t cid, const std::string& cpw, const std::string& path,
                                TFtGetFileListResponse& result) {
  QueryList(InChannel("ftgetfilelist", cid, cpw).Add("path", path), result);
}

void TKorvaneTS3::FtGetFileList(int64_t cid, const std::string& path, TFtGetFileListResponse& result) {
  FtGetFileList(cid, std::string(), path, result);
}

// The three vectors run in parallel, and index i of each makes one entry. With cid {1, 2}, two
// empty passwords and name {"a", "b"}, the parameters are "cid=1 cpw= name=a|cid=2 cpw= name=b".
// This form can therefore ask about files in different channels at once.
void TKorvaneTS3::FtGetFileInfo(const std::vector<int64_t>& cid, const std::vector<std::string>& cpw,
                                const std::vector<std::string>& name, TFtGetFileInfoResponse& result) {
  QueryList(CommandLine("ftgetfileinfo").Entries({"cid", "cpw", "name"}, cid, cpw, name), result);
}

void TKorvaneTS3::FtGetFileInfo(const std::vector<int64_t>& cid, const std::vector<std::string>& name,
                                TFtGetFileInfoResponse& result) {
  // One empty password per channel keeps the three vectors the same length, so each name stays
  // with its own cid.
  FtGetFileInfo(cid, std::vector<std::string>(cid.size()), name, result);
}

// Several files of a single channel: cid and cpw are given once in front of the names instead of
// once per entry.
void TKorvaneTS3::FtGetFileInfo(int64_t cid, const std::string& cpw, const std::vector<std::string>& name,
                                TFtGetFileInfoResponse& result) {
  QueryList(InChannel("ftgetfileinfo", cid, cpw).Repeated("name", name), result);
}

void TKorvaneTS3::FtGetFileInfo(int64_t cid, const std::vector<std::string>& name, TFtGetFileInfoResponse& result) {
  FtGetFileInfo(cid, std::string(), name, result);
}

// Each value becomes a vector of one element, its type deduced from the argument, so the call
// lands on the parallel-vector form above and a single file takes the same path as many.
void TKorvaneTS3::FtGetFileInfo(int64_t cid, const std::string& cpw, const std::string& name,
                                TFtGetFileInfoResponse& result) {
  FtGetFileInfo(std::vector{cid}, std::vector{cpw}, std::vector{name}, result);
}

void TKorvaneTS3::FtGetFileInfo(int64_t cid, const std::string& name, TFtGetFileInfoResponse& result) {
  FtGetFileInfo(cid, std::string(), name, result);
}

// Takes the server's id of the transfer, as found in the set-up answers and in FtList, not the
// clientftfid chosen by the caller. The parameter is called deleteFile because delete is a C++
// keyword; the key sent is still "delete".
void TKorvaneTS3::FtStop(int64_t serverftfid, bool deleteFile) {
  Query(CommandLine("ftstop").Add("serverftfid", serverftfid).Add("delete", deleteFile));
}

// The channel comes first, then one entry per name: for channel 5 and the names a and b, "cid=5
// cpw= name=a|name=b".
void TKorvaneTS3::FtDeleteFile(int64_t cid, const std::string& cpw, const std::vector<std::string>& name) {
  Query(InChannel("ftdeletefile", cid, cpw).Entries({"name"}, name));
}

void TKorvaneTS3::FtDeleteFile(int64_t cid, const std::string& cpw, const std::string& name) {
  FtDeleteFile(cid, cpw, std::vector{name});
}

void TKorvaneTS3::FtDeleteFile(int64_t cid, const std::vector<std::string>& name) {
  FtDeleteFile(cid, std::string(), name);
}

// The type of name picks the overload: a string goes on to the single-name form, which wraps it in
// a vector, while a vector goes straight to the list form.
void TKorvaneTS3::FtDeleteFile(int64_t cid, const std::string& name) { FtDeleteFile(cid, std::string(), name); }

void TKorvaneTS3::FtCreateDir(int64_t cid, const std::string& cpw, const std::string& dirname) {
  Query(InChannel("ftcreatedir", cid, cpw).Add("dirname", dirname));
}

// Both names lie in the same channel; moving a file to another channel takes the overload with
// tcid.
void TKorvaneTS3::FtRenameFile(int64_t cid, const std::string& cpw, const std::string& oldname,
                               const std::string& newname) {
  Query(InChannel("ftrenamefile", cid, cpw).Add("oldname", oldname).Add("newname", newname));
}

// Renames across channels: cid and cpw belong to the channel that holds oldname, tcid and tcpw to
// the one that receives newname. Each channel has its own password.
void TKorvaneTS3::FtRenameFile(int64_t cid, const std::string& cpw, int64_t tcid, const std::string& tcpw,
                               const std::string& oldname, const std::string& newname) {
  Query(InChannel("ftrenamefile", cid, cpw)
            .Add("tcid", tcid)
            .Add("tcpw", tcpw)
            .Add("oldname", oldname)
            .Add("newname", newname));
}

void TKorvaneTS3::FtRenameFile(int64_t cid, const std::string& oldname, const std::string& newname) {
  FtRenameFile(cid, std::string(), oldname, newname);
}

// This overload and the one with a password both take four arguments, and the type of the second
// decides: an integer is the target channel, a string is the password of the source channel.
void TKorvaneTS3::FtRenameFile(int64_t cid, int64_t tcid, const std::string& oldname, const std::string& newname) {
  FtRenameFile(cid, std::string(), tcid, std::string(), oldname, newname);
}

}  // namespace korvane
