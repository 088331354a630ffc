// Shows the client's wait cursor while a caller waits for an answer.
#pragma once

#include <cstdint>

#include "platform/MouseCursor.h"

namespace korvane::detail {

class WaitCursorScope {
 public:
  explicit WaitCursorScope(int16_t cursor) : cursor_(cursor) {
    if (cursor_ != 0) platform::SetMouseCursor(cursor_);
  }
  ~WaitCursorScope() {
    if (cursor_ != 0) platform::SetMouseCursor(0);  // back to the default cursor
  }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;

 private:
  int16_t cursor_;
};

}  // namespace korvane::detail
