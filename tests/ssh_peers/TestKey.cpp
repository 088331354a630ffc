/*
 * Generates an Ed25519 key pair with libssh, writes the private half to a file and keeps the
 * public half and its fingerprint as text, from which known-hosts lines are then built.
 */
#include "ssh_peers/TestKey.h"

#include <libssh/libssh.h>
#include <sys/stat.h>

#include <memory>
#include <stdexcept>

namespace korvane::test_util {
namespace {

struct KeyDeleter {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};

std::string Fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) {
    throw std::runtime_error("test key: no fingerprint");
  }
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  // The text is a separate allocation, so the hash can go first; the text itself is freed once the
  // string has copied it.
  ssh_clean_pubkey_hash(&hash);
  std::string fingerprint = text;
  ssh_string_free_char(text);
  return fingerprint;
}

}  // namespace

TestKey MakeTestKey(const TempFolder& folder, const std::string& name) {
  ssh_key raw = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &raw) != SSH_OK) throw std::runtime_error("test key: not generated");
  // Owns the key from here on, so the throws below still free it.
  std::unique_ptr<ssh_key_struct, KeyDeleter> key(raw);
  TestKey made;
  made.privateKeyFile = folder.PathOf(name);
  if (ssh_pki_export_privkey_file(key.get(), nullptr, nullptr, nullptr, made.privateKeyFile.c_str()) != SSH_OK) {
    throw std::runtime_error("test key: not written to " + made.privateKeyFile);
  }
  ::chmod(made.privateKeyFile.c_str(), 0600);  // sshd refuses a host key others may read
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key.get(), &base64) != SSH_OK) throw std::runtime_error("test key: no public key");
  // The export yields only the base64 blob, so the type name is put before it.
  made.publicKey = std::string(ssh_key_type_to_char(ssh_key_type(key.get()))) + " " + base64;
  ssh_string_free_char(base64);
  made.fingerprint = Fingerprint(key.get());
  return made;
}

std::string KnownHostsLine(uint16_t port, const TestKey& hostKey) {
  return "[127.0.0.1]:" + std::to_string(port) + " " + hostKey.publicKey + "\n";
}

}  // namespace korvane::test_util
