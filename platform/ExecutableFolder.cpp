#include "platform/ExecutableFolder.h"

#include <unistd.h>

#include <vector>

namespace korvane::platform {

std::string ExecutableFolder() {
  // readlink does not say whether it truncated, so grow until the path fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // Without /proc the folder is unknown; "" makes names relative to the
    // working folder, the best remaining guess.
    if (length < 0) return "";
    if (static_cast<size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<size_t>(length));
      return path.substr(0, path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace korvane::platform
