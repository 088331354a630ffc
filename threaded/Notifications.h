// Notifications on their way to the main thread. Each queued call holds the
// client's delivery point, not the client: once the client has closed it, a
// call still in the queue runs without calling anything.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "korvane/KorvaneTS3P.h"

namespace korvane {

// "notifyname data..." split at its first blank; without a blank the whole
// line is the data and the event name is empty.
TNotifyMemory SplitNotification(const std::string& line);

struct NotifyDelivery {
  // Recursive: a handler may destroy its client, which closes this.
  std::recursive_mutex mutex;
  const TThreadedKorvaneTS3* client = nullptr;  // its typed handlers
  const TNotifyHandler* handler = nullptr;
  const TConnectionHandler* lostHandler = nullptr;
  const TConnectionHandler* restoredHandler = nullptr;
  const TConnectionHandler* gaveUpHandler = nullptr;

  enum class ConnectionEvent { Lost, Restored, GaveUp };

  // Whether the client listens to notifications at all (OnNotify or a typed
  // handler set): the reader queues none otherwise.
  static bool Listening(const TThreadedKorvaneTS3& client);
  // Queues the delivery of a notification to OnNotify, then to the typed
  // handler of its event word.
  static void Queue(const std::shared_ptr<NotifyDelivery>& delivery, TNotifyMemory memory);
  // The connection was lost or restored, or reconnecting gave up; in order
  // with the notifications.
  static void QueueConnectionEvent(const std::shared_ptr<NotifyDelivery>& delivery, ConnectionEvent event,
                                   std::string why);
  void Close();
};

}  // namespace korvane
