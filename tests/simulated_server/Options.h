// The command line of ts3-simulated-server.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {

struct Options {
  uint16_t port = 0;  // 0: any free port
  ServerConfig config;
  bool dumpBansOnExit = false;
  // One session on standard input and output instead of TCP.
  bool stdio = false;
  // Every connection served at once, each its own session, instead of one
  // at a time.
  bool concurrent = false;
  // A connection that sends no line for this long is closed. 0: never.
  std::chrono::milliseconds idleTimeout{0};
};

extern const char* const kUsage;

// The options, or nothing (with the reason in error) when the line is wrong.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);

}  // namespace korvane::simulated
