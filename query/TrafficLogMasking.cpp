#include "query/TrafficLogMasking.h"

namespace korvane::detail {
namespace {

// The keys whose values are secrets, with their "=".
constexpr std::string_view kSecretKeys[] = {
    "client_login_password=",
    "cpw=",   // a channel's password (file transfer)
    "tcpw=",  // the password of the target channel (file transfer)
    "ftkey=",  // a transfer's key: whoever reaches the data port with it gets the file
};

bool IsKeyPrefix(std::string_view field, bool& complete) {
  bool prefix = false;
  complete = false;
  for (std::string_view key : kSecretKeys) {
    if (key.starts_with(field)) {
      prefix = true;
      complete = complete || key.size() == field.size();
    }
  }
  return prefix;
}

// What ends a field, and so also a value: a value travels escaped, so none
// of these can be part of it.
bool EndsField(char c) { return c == ' ' || c == '|' || c == '\n' || c == '\r'; }

}  // namespace

std::string TrafficLogMasker::Mask(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (char c : piece) {
    if (inPassword_ && !EndsField(c)) continue;
    inPassword_ = false;
    out += c;
    if (EndsField(c)) {
      keyMayStart_ = true;
      field_.clear();
      continue;
    }
    if (!keyMayStart_) continue;
    field_ += c;
    bool complete = false;
    if (!IsKeyPrefix(field_, complete)) {
      keyMayStart_ = false;
      field_.clear();
    } else if (complete) {
      out += kLoggedPasswordMask;
      inPassword_ = true;
      keyMayStart_ = false;
      field_.clear();
    }
  }
  return out;
}

std::string MaskSentLine(std::string_view line) { return TrafficLogMasker().Mask(line); }

}  // namespace korvane::detail
