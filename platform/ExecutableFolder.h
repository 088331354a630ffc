// The folder of the running executable.
#pragma once

#include <string>

namespace korvane::platform {

// The folder part of the executable's own path, with its trailing "/".
std::string ExecutableFolder();

}  // namespace korvane::platform
