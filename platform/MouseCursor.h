// The application's mouse cursor. A console has none, so by default setting
// it does nothing; a program with a window installs its own hook.
#pragma once

#include <cstdint>
#include <functional>

namespace korvane::platform {

// Replaces the hook (an empty function restores the no-op).
void SetMouseCursorHook(std::function<void(int16_t cursorId)> hook);
// Shows the cursor with this id (0 is the default cursor).
void SetMouseCursor(int16_t cursorId);

}  // namespace korvane::platform
