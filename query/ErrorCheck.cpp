// Checking an answer's error line, naming a missing permission, and the
// generic commands built on the check.
#include "korvane/KorvaneTS3.h"
#include "query/CommandLine.h"
#include "errors/Messages.h"
#include "query/commands/PermissionFields.h"

namespace korvane {

namespace {

// Names of a few instance permissions, for when the server cannot be asked.
// Each name answers to two ids.
struct FallbackPermission {
  int32_t id;
  int32_t otherId;
  const char* name;
};
constexpr FallbackPermission kFallbackPermissions[] = {
    {1, 4353, "b_serverinstance_help_view"},
    {2, 4354, "b_serverinstance_version_view"},
    {3, 4355, "b_serverinstance_info_view"},
    {4, 4356, "b_serverinstance_virtualserver_list"},
    {5, 4357, "b_serverinstance_binding_list"},
    {6, 4358, "b_serverinstance_permission_list"},
    {7, 4359, "b_serverinstance_permission_find"},
    {8, 4616, "b_virtualserver_create"},
    {9, 4617, "b_virtualserver_delete"},
    {10, 4618, "b_virtualserver_start_any"},
    {11, 4619, "b_virtualserver_stop_any"},
    {12, 4620, "b_virtualserver_change_machine_id"},
    {13, 4621, "b_virtualserver_change_template"},
};

}  // namespace

std::string TKorvaneTS3::FallbackPermName(int64_t permid) {
  const auto id = static_cast<int32_t>(permid);  // only the low 32 bits count
  for (const auto& permission : kFallbackPermissions) {
    if (permission.id == id || permission.otherId == id) return std::string(" (") + permission.name + "?)";
  }
  return std::string();
}

void TKorvaneTS3::CheckError(TError& error) {
  if (AnswerLines.empty()) throw TUsageError(detail::FormatMessage(detail::MessageId::NoAnswerYet));
  ReadErrorLine(AnswerLines.back(), AnswerCommand, error);
  if (!IsRefusal(error)) return;
  // Everything of the answer has been read: give it back before a lookup
  // sends a command of its own.
  ReleaseAnswer();
  ThrowRefusal(error);
}

void TKorvaneTS3::ReadErrorLine(const std::string& line, const std::string& command, TError& error) {
  error.id = GetInt("id", line);
  error.message = GetStr("msg", line);
  error.commandName = command;
  error.failedPermID = GetInt("failed_permid", line);
}

bool TKorvaneTS3::IsRefusal(const TError& error) const {
  return error.id > 0 && !(error.id == 1281 && IgnoreEmptyResult);
}

void TKorvaneTS3::ThrowRefusal(TError& error) {
  if (ResolvePermNames && error.failedPermID > 0) {
    // Appended rather than "#" + to_string(...): g++ 12 at -O3 warns about
    // that form (-Wrestrict) though it is sound.
    std::string number = "#";
    number += std::to_string(error.failedPermID);
    if (error.commandName == "permget") {
      // The lookup itself failed: never start another one.
      error.failedPermText = number + FallbackPermName(error.failedPermID);
    } else {
      try {
        TPermGetResponse permission;
        PermGet(error.failedPermID, permission);
        error.failedPermText = number + " (" + permission.permsid + ")";
      } catch (...) {
        error.failedPermText = number + FallbackPermName(error.failedPermID);
      }
    }
  }
  throw TTS3Error(error);
}

void TKorvaneTS3::CheckFtError(TFtInitError& error) {
  const std::string line = LastResponseLine();
  error.status = GetInt("status", line);
  error.message = GetStr("msg", line);
  error.size = GetInt("size", line);
  if (error.status < 0) return;
  ReleaseAnswer();
  throw TTS3FtInitError(error);
}

void TKorvaneTS3::ParsePermList(bool byName, TGenericPermListResponse& result) {
  detail::ReadList(LastResponseLine(), result, byName ? PermListPart::ByName : PermListPart::ById);
}

void TKorvaneTS3::Execute(const std::string& command, const std::vector<std::string>& keys,
                          const std::vector<std::string>& values) {
  Query(detail::CommandLine::CallerCommand(command).CallerPairs(keys, values));
}

void TKorvaneTS3::Execute(const std::string& command, const std::string& key, const std::string& value) {
  Execute(command, std::vector<std::string>{key}, std::vector<std::string>{value});
}

}  // namespace korvane
