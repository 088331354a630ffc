// The client's wait cursor around the sending of a line.
#pragma once

#include <cstdint>

#include "platform/MouseCursor.h"

namespace korvane::detail {

// From the start of sending a line to every way out: shows the wait cursor
// while the caller waits for the answer, and then the default cursor again.
class WaitCursorScope {
 public:
  explicit WaitCursorScope(int16_t cursor) : cursor_(cursor) {}
  ~WaitCursorScope() {
    if (cursor_ != 0) platform::SetMouseCursor(0);
  }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;

  void ShowWhileWaiting() {
    if (cursor_ != 0) platform::SetMouseCursor(cursor_);
  }

 private:
  int16_t cursor_;
};

}  // namespace korvane::detail
