// Delivery of server notifications to the application's main thread.
#include "threaded/Notifications.h"

#include "platform/MainThreadQueue.h"
#include "threaded/EventDispatch.h"

namespace korvane {

// Runs what is queued now and returns the platform queue's count, without waiting.
size_t ProcessMainThreadQueue() { return platform::ProcessMainThreadQueue(); }

size_t ProcessMainThreadQueue(std::chrono::milliseconds wait) {
  // When the wait reports no queued call, the result is 0 and the queue is not run.
  if (!platform::WaitForQueuedCall(wait)) return 0;
  return platform::ProcessMainThreadQueue();
}

TNotifyMemory SplitNotification(const std::string& line) {
  TNotifyMemory memory;
  size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    memory.Data = line;
  } else {
    memory.EventName = line.substr(0, blank);
    // Only the first blank splits: "notifyx a=1 b=2" gives the event "notifyx" and the data "a=1
    // b=2".
    memory.Data = line.substr(blank + 1);
  }
  return memory;
}

bool NotifyDelivery::Listening(const TThreadedKorvaneTS3& client) {
  return client.OnNotify || AnyEventHandler(client);
}

void NotifyDelivery::Queue(const std::shared_ptr<NotifyDelivery>& delivery, TNotifyMemory memory) {
  // The captured shared_ptr keeps the mutex alive until the call has run, even when the client is
  // gone by then.
  platform::QueueOnMainThread([delivery, memory = std::move(memory)] {
    // Held while the handlers run, so a Close from another thread waits until they have returned.
    std::lock_guard lock(delivery->mutex);
    if (delivery->handler == nullptr) return;  // the client is gone
    HandlerCalls calls;
    // The handlers set now decide, not the ones set when the line arrived.
    if (TNotifyEvent handler = delivery->handler->Get()) {
      calls.Run([&] { handler(memory.EventName, memory.Data); });
    }
    // The OnNotify handler may have closed the delivery by now, so its pointers can be null from
    // here on.
    DeliverEvents(*delivery, memory, calls);
    // Comes last, so a failure in OnNotify does not keep the typed handlers from their turn.
    calls.RethrowFirstFailure();
  });
}

void NotifyDelivery::QueueConnectionEvent(const std::shared_ptr<NotifyDelivery>& delivery, ConnectionEvent event,
                                          std::string why) {
  platform::QueueOnMainThread([delivery, event, why = std::move(why)] {
    // The slot is picked under the lock, since Close sets these pointers to null.
    std::lock_guard lock(delivery->mutex);
    const TConnectionHandler* slot = event == ConnectionEvent::Restored ? delivery->restoredHandler
                                     : event == ConnectionEvent::Lost   ? delivery->lostHandler
                                                                        : delivery->gaveUpHandler;
    if (slot == nullptr) return;  // the client is gone
    if (TConnectionEvent handler = slot->Get()) handler(why);
  });
}

void NotifyDelivery::Close() {
  std::lock_guard lock(mutex);
  client = nullptr;
  handler = nullptr;
  lostHandler = nullptr;
  restoredHandler = nullptr;
  gaveUpHandler = nullptr;
}

}  // namespace korvane
