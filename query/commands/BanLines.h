// The "banadd" line, composed once for the waited command and for the one
// whose answer a future collects (threaded/AsyncCommands.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "query/CommandLine.h"

namespace korvane::detail {

CommandLine BanAddLine(const std::string& ip, const std::string& name, const std::string& uid, int64_t time,
                       const std::string& banreason);

}  // namespace korvane::detail
