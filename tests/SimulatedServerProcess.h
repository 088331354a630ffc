// ts3-simulated-server as a child process of a test, on a free port of
// 127.0.0.1, with the login serveradmin/secret and the virtual servers 1
// and 2 (more options may follow, e.g. {"--flood-limit", "10/3"}). Its error
// output goes to a file in the given folder.
#pragma once

#include <signal.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "korvane/KorvaneTS3Errors.h"

#if defined(SIMULATED_SERVER_BINARY)

namespace korvane::test_util {

class SimulatedServer {
 public:
  explicit SimulatedServer(const TempFolder& folder, const std::vector<std::string>& moreOptions = {})
      : process_(SIMULATED_SERVER_BINARY, WithDefaults(moreOptions), folder.PathOf("server-stderr.txt")) {
    const std::string prefix = "listening on 127.0.0.1:";
    if (!process_.WaitForOutput("\n") || !process_.Output().starts_with(prefix)) {
      throw std::runtime_error("the simulated server did not start: " + process_.Output() + process_.ErrorOutput());
    }
    port_ = static_cast<uint16_t>(std::stoi(process_.Output().substr(prefix.size())));
  }

  uint16_t Port() const { return port_; }
  // What it logged so far (logins, bans, messages).
  std::string ErrorOutput() { return process_.ErrorOutput(); }
  // How often its log holds the text so far.
  size_t LogCount(const std::string& text) {
    const std::string log = ErrorOutput();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
  }

  // Stops it as the demo does; its exit code.
  int Stop() {
    process_.Signal(SIGTERM);
    return process_.Finish();
  }

 private:
  static std::vector<std::string> WithDefaults(const std::vector<std::string>& moreOptions) {
    std::vector<std::string> options{"--port", "0", "--password", "secret", "--servers", "1,2"};
    options.insert(options.end(), moreOptions.begin(), moreOptions.end());
    return options;
  }

  ChildProcess process_;
  uint16_t port_ = 0;
};

// The error id of the TTS3Error the call raises; 0 when it raises none.
inline int64_t ErrorIdOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TTS3Error& error) {
    return error.Error().id;
  }
  return 0;
}

}  // namespace korvane::test_util

#endif  // SIMULATED_SERVER_BINARY
