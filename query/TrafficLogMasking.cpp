#include "query/TrafficLogMasking.h"

namespace korvane::detail {
namespace {

constexpr std::string_view kPasswordKey = "client_login_password=";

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
      matched_ = 0;
    } else if (keyMayStart_ && c == kPasswordKey[matched_]) {
      if (++matched_ == kPasswordKey.size()) {
        out += kLoggedPasswordMask;
        inPassword_ = true;
        keyMayStart_ = false;
        matched_ = 0;
      }
    } else {
      keyMayStart_ = false;
      matched_ = 0;
    }
  }
  return out;
}

std::string MaskSentLine(std::string_view line) { return TrafficLogMasker().Mask(line); }

}  // namespace korvane::detail
