// What a session set up, to be set up again on a new connection: the login,
// the selected virtual server and the notification registrations, as the
// lines that did it. Only lines the server accepted are remembered.
//
// The login line holds the password: it stays in this object's memory, is
// overwritten when forgotten, and only ever leaves it to be sent again (the
// raw log masks it as it masks every login).
//
// Decisions only: no I/O, no lock (its owner holds one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::detail {

class SessionMemory {
 public:
  SessionMemory() = default;
  ~SessionMemory();
  SessionMemory(const SessionMemory&) = delete;
  SessionMemory& operator=(const SessionMemory&) = delete;

  // The server accepted this line (its line end may follow). "login", "use",
  // "servernotifyregister" are remembered; "logout" forgets everything,
  // "servernotifyunregister" the registrations. Other lines change nothing.
  void Accepted(std::string_view line);
  // The lines that set the session up again, in order: login, use, then the
  // registrations in the order they were made.
  std::vector<std::string> Replay() const;
  void Forget();

 private:
  std::string login_;
  std::string use_;
  std::vector<std::string> registrations_;
};

}  // namespace korvane::detail
