// Messages of the query client's own exception types.
#include "korvane/KorvaneTS3Errors.h"
#include "errors/Messages.h"

namespace korvane {

using detail::FormatMessage;
using detail::MessageId;

namespace {

std::string QueryErrorMessage(const TError& e) {
  // A failed permission id of 0 or more (-1 means the line named none)
  // selects the text that names the missing right.
  if (e.failedPermID < 0) {
    return FormatMessage(MessageId::QueryFailed, {e.commandName, e.message, e.id});
  }
  return FormatMessage(MessageId::QueryFailedPermission, {e.commandName, e.message, e.id, e.failedPermText});
}

}  // namespace

TTS3Error::TTS3Error(const TError& error) : TKorvaneError(QueryErrorMessage(error)), error_(error) {}

TTimeoutError::TTimeoutError() : TKorvaneError(FormatMessage(MessageId::AnswerTimeout)) {}

TTS3FtInitError::TTS3FtInitError(const TFtInitError& error)
    : TKorvaneError(FormatMessage(MessageId::FtInitFailed, {error.status, error.message, error.size})),
      error_(error) {}

}  // namespace korvane
