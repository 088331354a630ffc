// Notifications as event records, at their delivery on the main thread:
// which typed handler an event word goes to, and the records its line gives
// (threaded/EventReading.h decides which lines give any).
#pragma once

#include <exception>

#include "threaded/Notifications.h"

namespace korvane {

// Runs the handlers of one notification: each one runs even when one
// before it failed; the first failure is kept for the end.
class HandlerCalls {
 public:
  template <class Call>
  void Run(Call&& call) noexcept {
    try {
      call();
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
  }
  void RethrowFirstFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
};

// Whether any typed handler of the client is set.
bool AnyEventHandler(const TThreadedKorvaneTS3& client);

// Calls the typed handler of the notification's event word with each record
// its line gives, as long as the delivery still has its client (a handler
// may destroy it). Called with the delivery's lock held.
void DeliverEvents(const NotifyDelivery& delivery, const TNotifyMemory& notification, HandlerCalls& calls);

}  // namespace korvane
