// The library's messages: German texts in one table, with "%s" (text) and
// "%d" (decimal integer) placeholders filled in order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

namespace korvane::detail {

enum class MessageId : int {
  QueryFailed = 65201,            // command name, message, id
  QueryFailedPermission = 65202,  // command name, message, id, permission
  AnswerTimeout = 65203,
  FtInitFailed = 65204,           // status, message, size
  NotConnected = 65301,
  NoAnswerYet = 65302,
  NotANumber = 65303,             // text
  ConnectionLost = 65304,
  AnswerTooLarge = 65305,         // the maximum in bytes
  AnswerOverdue = 65306,
  // A caller's arguments refused before anything is sent.
  RefusedKey = 65401,             // the key, control characters as \xHH
  RefusedCommandText = 65402,
  RefusedVerbatimText = 65403,
  RefusedCharacter = 65404,       // "U+XXXX"
  ListTooShort = 65405,           // list name, its length, length needed
  KeysAndLists = 65406,
  NothingToAnswer = 65407,
  AnswerCollected = 65408,
  // Answers of the channel, group and client commands.
  BadPieceOfList = 65601,         // the piece, the key, the whole value
  // The SSH transport.
  SshConnectFailed = 65501,       // host:port, reason
  SshHostKeyUnknown = 65502,      // host:port, known-hosts file, fingerprint
  SshHostKeyChanged = 65503,      // host:port, known-hosts file, fingerprint
  SshHostKeyUnchecked = 65504,    // host:port, fingerprint, reason
  SshHostKeyNotRemembered = 65505,  // known-hosts file, reason
  SshAuthenticationFailed = 65506,  // host:port, user
  SshKeyFileUnreadable = 65507,   // path
  SshChannelFailed = 65508,       // host:port, reason
  SshClosed = 65509,
  SshReadFailed = 65510,          // host:port, reason
  SshWriteFailed = 65511,         // host:port, reason
  SshReadTimeout = 65512,         // host:port
  SshNotConnected = 65513,        // host:port
  // File transfers: the data connection and the answers that set it up.
  TransferClosedEarly = 65801,    // file name, bytes done, total
  TransferBrokenOff = 65802,      // file name, bytes done, total, OS reason
  TransferSilent = 65803,         // file name, milliseconds, bytes done, total
  TransferTooManyBytes = 65804,   // file name, announced size
  TransferResumeBeyondEnd = 65805,  // file name, resume point, size
  TransferSourceShrank = 65806,   // local path, bytes read, size
  TransferNoPort = 65807,         // command word, file name
  TransferNoKey = 65808,          // command word, file name
  TransferNegativeSize = 65809,   // command word, file name, size
  TransferTooLarge = 65810,       // file name, size, limit
  TransferCancelled = 65811,      // file name, bytes done, total
  TransferNotConfirmed = 65812,   // file name
  ResumeAndOverwrite = 65813,
};

using MessageArg = std::variant<std::string, int64_t>;

// The message with its lines joined by CR LF and its placeholders filled.
std::string FormatMessage(MessageId id, std::initializer_list<MessageArg> args = {});

}  // namespace korvane::detail
