// A key pair made for one test, in the test's folder.
#pragma once

#include <string>

#include "TempFolder.h"

namespace korvane::test_util {

struct TestKey {
  std::string privateKeyFile;  // OpenSSH format, no passphrase, readable by its owner only
  std::string publicKey;       // "ssh-ed25519 AAAA...", as authorized_keys and known_hosts take it
  std::string fingerprint;     // "SHA256:...", as ssh-keygen -l shows it
};

// A new Ed25519 key written to <name> in the folder.
TestKey MakeTestKey(const TempFolder& folder, const std::string& name);

// The known-hosts line that lists the key for a server on 127.0.0.1:port.
std::string KnownHostsLine(uint16_t port, const TestKey& hostKey);

}  // namespace korvane::test_util
