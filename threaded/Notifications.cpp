// Delivery of server notifications to the application's main thread.
#include "threaded/Notifications.h"

#include "platform/MainThreadQueue.h"

namespace korvane {

TNotifyHandler& TNotifyHandler::operator=(TNotifyEvent handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  return *this;
}

TNotifyHandler::operator bool() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(handler_);
}

TNotifyEvent TNotifyHandler::Get() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

size_t ProcessMainThreadQueue() { return platform::ProcessMainThreadQueue(); }

TNotifyMemory SplitNotification(const std::string& line) {
  TNotifyMemory memory;
  size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    memory.Data = line;
  } else {
    memory.EventName = line.substr(0, blank);
    memory.Data = line.substr(blank + 1);
  }
  return memory;
}

void NotifyDelivery::Queue(const std::shared_ptr<NotifyDelivery>& delivery, TNotifyMemory memory) {
  platform::QueueOnMainThread([delivery, memory = std::move(memory)] {
    std::lock_guard lock(delivery->mutex);
    if (delivery->handler == nullptr) return;  // the client is gone
    // The handler set now decides, not the one set when the line arrived.
    if (TNotifyEvent handler = delivery->handler->Get()) handler(memory.EventName, memory.Data);
  });
}

void NotifyDelivery::Close() {
  std::lock_guard lock(mutex);
  handler = nullptr;
}

}  // namespace korvane
