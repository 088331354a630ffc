// The commands whose answer a future collects: each sends the line of its
// waited twin and reads the same value from the answer.
#include "korvane/KorvaneTS3P.h"
#include "query/commands/BanLines.h"

namespace korvane {

TAnswerFuture<int64_t> TThreadedKorvaneTS3::BanAddAsync(const std::string& ip, const std::string& name,
                                                        const std::string& uid, int64_t time,
                                                        const std::string& banreason) {
  return TAnswerFuture<int64_t>(SendForLater(detail::BanAddLine(ip, name, uid, time, banreason)),
                                [](const TAnswer& answer) { return answer.GetInt("banid"); });
}

}  // namespace korvane
