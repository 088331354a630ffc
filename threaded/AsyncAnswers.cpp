// The answer record of the asynchronous commands and what a future needs
// besides its client.
#include "korvane/KorvaneTS3Async.h"
#include "korvane/KorvaneTS3Errors.h"
#include "query/AnswerFields.h"
#include "query/AnswerFraming.h"
#include "errors/Messages.h"

namespace korvane {

std::string TAnswer::LastResponseLine() const { return std::string(detail::LastDataLine(Lines)); }
std::vector<std::string> TAnswer::DataLines() const { return detail::DataLinesOf(Lines); }
std::string TAnswer::GetStr(const std::string& key) const { return detail::ReadStr(key, detail::LastDataLine(Lines)); }
int64_t TAnswer::GetInt(const std::string& key) const { return detail::ReadInt(key, detail::LastDataLine(Lines)); }
double TAnswer::GetFloat(const std::string& key) const { return detail::ReadFloat(key, detail::LastDataLine(Lines)); }

namespace detail {

void ThrowNoAnswerLeft() { throw TUsageError(FormatMessage(MessageId::AnswerCollected)); }

}  // namespace detail

}  // namespace korvane
