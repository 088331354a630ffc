#include "platform/MouseCursor.h"

#include <mutex>

namespace korvane::platform {
namespace {

std::mutex hookMutex;
std::function<void(int16_t)> cursorHook;

}  // namespace

void SetMouseCursorHook(std::function<void(int16_t cursorId)> hook) {
  const std::lock_guard<std::mutex> lock(hookMutex);
  cursorHook = std::move(hook);
}

void SetMouseCursor(int16_t cursorId) {
  std::function<void(int16_t)> hook;
  {
    const std::lock_guard<std::mutex> lock(hookMutex);
    hook = cursorHook;
  }
  // Called outside the lock, so the hook may replace itself.
  if (hook) hook(cursorId);
}

}  // namespace korvane::platform
