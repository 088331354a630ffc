// Reading from a transport in the tests of its adapters (TCP and SSH).
#pragma once

#include <string>

#include "korvane/KorvaneTS3Errors.h"
#include "platform/Transport.h"

namespace korvane::test_util {

inline std::string ReadBytes(platform::Transport& transport, size_t count) {
  std::string text;
  while (text.size() < count) text += static_cast<char>(transport.ReadByte());
  return text;
}

// The exact error type a failed read raises (not one of its bases).
inline std::string ReadFailure(platform::Transport& transport) {
  try {
    transport.ReadByte();
  } catch (const TKorvaneError& error) {
    return error.TypeName();
  }
  return "no error";
}

}  // namespace korvane::test_util
