// The raw traffic log never shows a password: the value of every field that
// holds one ("client_login_password", the channel passwords "cpw" and
// "tcpw" of the file-transfer commands, and the transfer key "ftkey", which
// opens a file to whoever reaches the data port with it) is replaced by a
// mask, in the lines sent ("login", "ftinitupload", ...) and in the bytes
// received (the answers of "clientsetserverquerylogin", "ftinitupload" and
// "ftinitdownload").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::detail {

inline constexpr std::string_view kLoggedPasswordMask = "********";

// Masks one direction of the traffic, fed in the pieces in which it reaches
// the log: a key or a value split across two pieces is masked all the same.
// Nothing is held back: every byte but a password's is passed on at once.
class TrafficLogMasker {
 public:
  std::string Mask(std::string_view piece);

 private:
  std::string field_;        // the current field so far, while it may still be a secret's key
  bool keyMayStart_ = true;  // at the start of a field: after a blank, "|" or a line end
  bool inPassword_ = false;  // inside a password's value: dropped up to its end
};

// A whole line as it is sent, masked on its own.
std::string MaskSentLine(std::string_view line);

}  // namespace korvane::detail
