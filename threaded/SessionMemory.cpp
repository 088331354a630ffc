/*
 * Keeps the lines that set a session up, sorted by the first word of each accepted line. Accepted
 * replaces the login or the use line, and adds or clears registrations; Replay copies what is held
 * and leaves it in place. Logout and destruction both go through Forget.
 */
#include "threaded/SessionMemory.h"

#include <algorithm>

namespace korvane::detail {
namespace {

// Overwrites the text before it goes, so a password does not linger in
// freed memory.
void Wipe(std::string& text) {
  // Through volatile, so that the stores are not dropped as dead before the clear.
  volatile char* bytes = text.data();
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

SessionMemory::~SessionMemory() { Forget(); }

void SessionMemory::Accepted(std::string_view line) {
  line = WithoutLineEnd(line);
  const std::string_view word = line.substr(0, line.find(' '));
  if (word == "login") {
    Wipe(login_);
    login_ = line;
  } else if (word == "use") {
    use_ = line;
  } else if (word == "servernotifyregister") {
    // A line repeated word for word keeps its first place, so Replay lists it once.
    if (std::find(registrations_.begin(), registrations_.end(), line) == registrations_.end()) {
      registrations_.emplace_back(line);
    }
  } else if (word == "servernotifyunregister") {
    registrations_.clear();
  } else if (word == "logout") {
    Forget();
  }
}

std::vector<std::string> SessionMemory::Replay() const {
  std::vector<std::string> lines;
  if (!login_.empty()) lines.push_back(login_);
  if (!use_.empty()) lines.push_back(use_);
  lines.insert(lines.end(), registrations_.begin(), registrations_.end());
  return lines;
}

void SessionMemory::Forget() {
  Wipe(login_);
  use_.clear();
  registrations_.clear();
}

}  // namespace korvane::detail
