// libssh does the protocol; this file keeps its session to one thread at a
// time. Reads poll the session's socket together with two wake signals
// unlocked, then take what libssh has under the lock:
//   interrupt: raised by Interrupt and never drained, so every later wait ends;
//   stirred:   raised after a write, which may have moved arrived bytes from
//              the socket into libssh's buffers, where poll cannot see them.
// A read never waits for the lock: while a write is inside libssh (which may
// wait for the server to take its bytes), the read waits for the two
// signals alone, so that Interrupt still ends it at once.
#include "platform/SshClient.h"

#include <libssh/libssh.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "korvane/KorvaneTS3Errors.h"
#include "platform/WakeSignal.h"
#include "errors/Messages.h"

namespace korvane::platform {

namespace {

using detail::FormatMessage;
using detail::MessageId;

constexpr size_t kReceiveBufferSize = 64 * 1024;
// How long the handshake, the authentication and a blocked write may take.
constexpr long kSessionTimeoutSeconds = 10;

bool IsBracketed(const std::string& host) { return host.size() >= 2 && host.front() == '[' && host.back() == ']'; }

// ---- deciding about a host key ----------------------------------------------

enum class HostKeyVerdict { Known, Accepted, AcceptedToRemember, Unknown, Changed, Unchecked };

// A key the known-hosts file lists is taken; any other only when the caller
// named exactly its fingerprint.
HostKeyVerdict DecideHostKey(ssh_known_hosts_e listed, const std::string& fingerprint, const TSshOptions& options) {
  if (listed == SSH_KNOWN_HOSTS_OK) return HostKeyVerdict::Known;
  if (!fingerprint.empty() && fingerprint == options.acceptedHostKey) {
    return options.rememberAcceptedHostKey ? HostKeyVerdict::AcceptedToRemember : HostKeyVerdict::Accepted;
  }
  switch (listed) {
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:  // no known-hosts file: it lists nothing
      return HostKeyVerdict::Unknown;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:  // a key of another type is listed
      return HostKeyVerdict::Changed;
    default:
      return HostKeyVerdict::Unchecked;
  }
}

// ---- libssh handles ------------------------------------------------------------

struct SessionDeleter {
  void operator()(ssh_session session) const {
    ssh_disconnect(session);
    ssh_free(session);
  }
};
using SessionHandle = std::unique_ptr<ssh_session_struct, SessionDeleter>;

struct KeyDeleter {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyHandle = std::unique_ptr<ssh_key_struct, KeyDeleter>;

// libssh needs one global initialisation; it is never undone, since other
// parts of a program may use libssh too.
void InitialiseLibssh() {
  static const int initialised = ssh_init();
  (void)initialised;
}

// "SHA256:..." of the server's host key; empty when it cannot be had.
std::string HostKeyFingerprint(ssh_session session) {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(session, &raw) != SSH_OK) return {};
  KeyHandle key(raw);
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return {};
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string fingerprint = text ? text : "";
  ssh_string_free_char(text);
  return fingerprint;
}

std::string KnownHostsPath(ssh_session session) {
  char* path = nullptr;
  if (ssh_options_get(session, SSH_OPTIONS_KNOWNHOSTS, &path) != SSH_OK || path == nullptr) return "~/.ssh/known_hosts";
  std::string text = path;
  ssh_string_free_char(path);
  return text;
}

}  // namespace

// ---- state ----------------------------------------------------------------------

struct SshClient::State {
  std::string host;
  uint16_t port = 0;
  TSshOptions options;

  // Guards every libssh call and the two handles.
  std::mutex sessionMutex;
  SessionHandle session;
  ssh_channel channel = nullptr;
  // Held by a read from its first look into libssh until it returns, so that
  // Close never frees the socket under its poll.
  std::mutex readMutex;

  std::atomic<int> socket{-1};  // the session's socket while open
  std::atomic<bool> open{false};
  std::atomic<bool> ended{false};          // a read or write saw the stream end
  std::atomic<bool> closedLocally{false};  // Close was called since Connect
  std::atomic<int32_t> readTimeout{0};
  WakeSignal interrupt;
  WakeSignal stirred;

  // Owned by the reading thread.
  std::vector<char> buffer = std::vector<char>(kReceiveBufferSize);
  size_t begin = 0;
  size_t end = 0;

  std::string Where() const { return host + ":" + std::to_string(port); }

  // Why a read failed: a failure for the caller, nothing when bytes came.
  struct ReadFailure {
    enum Kind { Closed, Error, Timeout, NotConnected } kind;
    std::string reason;
  };

  enum class Look { Nothing, Bytes, Busy };

  // Takes what libssh holds for the channel; nothing yet is not a failure,
  // nor is a session that another thread is using (Busy).
  std::optional<ReadFailure> TakeArrived(Look& look) {
    std::unique_lock lock(sessionMutex, std::try_to_lock);
    look = lock.owns_lock() ? Look::Nothing : Look::Busy;
    if (closedLocally || (lock.owns_lock() && channel == nullptr)) return ReadFailure{ReadFailure::NotConnected, {}};
    if (!lock.owns_lock()) return std::nullopt;
    // The error stream first: reading it takes in whatever packets have
    // arrived, answer bytes among them, which then no poll of the socket
    // would see; read after it, the answer stream holds them all.
    DiscardErrorOutput();
    const int got = ssh_channel_read_nonblocking(channel, buffer.data(), static_cast<uint32_t>(buffer.size()), 0);
    if (got > 0) {
      begin = 0;
      end = static_cast<size_t>(got);
      look = Look::Bytes;
      return std::nullopt;
    }
    if (got == SSH_EOF || ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) {
      return ReadFailure{ReadFailure::Closed, {}};
    }
    if (got == SSH_ERROR) return ReadFailure{ReadFailure::Error, ssh_get_error(session.get())};
    return std::nullopt;
  }

  // What the server writes to the channel's error stream is no part of the
  // query interface; read, it keeps the channel's window open.
  void DiscardErrorOutput() {
    char scratch[4096];
    while (ssh_channel_read_nonblocking(channel, scratch, sizeof scratch, 1) > 0) {
    }
  }

  // Fills the buffer, waiting up to the read timeout.
  std::optional<ReadFailure> Refill() {
    std::lock_guard lock(readMutex);
    const int32_t timeout = readTimeout.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      Look look = Look::Nothing;
      if (auto failure = TakeArrived(look)) return failure;
      if (look == Look::Bytes) return std::nullopt;

      int waitMs = -1;
      if (timeout > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        waitMs = static_cast<int>(std::max<int64_t>(0, left.count()));
      }
      // While another thread is inside libssh the socket is its business.
      const int watched = look == Look::Busy ? -1 : socket.load();
      pollfd fds[3] = {{watched, POLLIN, 0}, {stirred.Fd(), POLLIN, 0}, {interrupt.Fd(), POLLIN, 0}};
      const int ready = ::poll(fds, 3, waitMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return ReadFailure{ReadFailure::Error, std::strerror(errno)};
      }
      // Bytes that have already arrived are taken even after an Interrupt.
      if (fds[0].revents != 0) continue;
      if (fds[1].revents != 0) {
        stirred.Drain();
        continue;
      }
      return ReadFailure{ReadFailure::Timeout, {}};
    }
  }

  [[noreturn]] void Fail(const ReadFailure& failure) const {
    switch (failure.kind) {
      case ReadFailure::Closed:
        throw TSocketError(FormatMessage(MessageId::SshClosed));
      case ReadFailure::Error:
        throw TSocketError(FormatMessage(MessageId::SshReadFailed, {Where(), failure.reason}));
      case ReadFailure::Timeout:
        throw TReadTimeoutError(FormatMessage(MessageId::SshReadTimeout, {Where()}));
      case ReadFailure::NotConnected:
        break;
    }
    throw TSocketError(FormatMessage(MessageId::SshNotConnected, {Where()}));
  }

  // ---- connecting ----------------------------------------------------------------

  SessionHandle OpenSession() {
    SessionHandle opened(ssh_new());
    if (!opened) throw TSocketError(FormatMessage(MessageId::SshConnectFailed, {Where(), "ssh_new"}));
    ssh_session s = opened.get();
    const std::string name = IsBracketed(host) ? host.substr(1, host.size() - 2) : host;
    const unsigned int portNumber = port;
    const long timeout = kSessionTimeoutSeconds;
    const int noLogging = SSH_LOG_NOLOG;
    // The caller's settings alone: no ~/.ssh/config may change host, user or keys.
    const bool noConfig = false;
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    ssh_options_set(s, SSH_OPTIONS_LOG_VERBOSITY, &noLogging);
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
    // Commands are small and each waits for its answer: don't let Nagle hold them.
    const int noDelay = 1;
    ssh_options_set(s, SSH_OPTIONS_NODELAY, &noDelay);
    if (ssh_options_set(s, SSH_OPTIONS_HOST, name.c_str()) != SSH_OK ||
        ssh_options_set(s, SSH_OPTIONS_PORT, &portNumber) != SSH_OK ||
        ssh_options_set(s, SSH_OPTIONS_USER, options.user.c_str()) != SSH_OK ||
        (!options.knownHostsFile.empty() &&
         ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, options.knownHostsFile.c_str()) != SSH_OK)) {
      throw TSocketError(FormatMessage(MessageId::SshConnectFailed, {Where(), ssh_get_error(s)}));
    }
    if (ssh_connect(s) != SSH_OK) {
      throw TSocketError(FormatMessage(MessageId::SshConnectFailed, {Where(), ssh_get_error(s)}));
    }
    return opened;
  }

  void CheckHostKey(ssh_session s) {
    const std::string fingerprint = HostKeyFingerprint(s);
    switch (DecideHostKey(ssh_session_is_known_server(s), fingerprint, options)) {
      case HostKeyVerdict::Known:
      case HostKeyVerdict::Accepted:
        return;
      case HostKeyVerdict::AcceptedToRemember:
        if (ssh_session_update_known_hosts(s) != SSH_OK) {
          throw TFileError(FormatMessage(MessageId::SshHostKeyNotRemembered, {KnownHostsPath(s), ssh_get_error(s)}));
        }
        return;
      case HostKeyVerdict::Unknown:
        throw THostKeyError(FormatMessage(MessageId::SshHostKeyUnknown, {Where(), KnownHostsPath(s), fingerprint}),
                            fingerprint, false);
      case HostKeyVerdict::Changed:
        throw THostKeyError(FormatMessage(MessageId::SshHostKeyChanged, {Where(), KnownHostsPath(s), fingerprint}),
                            fingerprint, true);
      case HostKeyVerdict::Unchecked:
        break;
    }
    throw THostKeyError(FormatMessage(MessageId::SshHostKeyUnchecked, {Where(), fingerprint, ssh_get_error(s)}),
                        fingerprint, false);
  }

  // The key first, when there is one; then the password, unless a key was
  // given and the password is empty.
  void Authenticate(ssh_session s) {
    int result = SSH_AUTH_DENIED;
    if (!options.keyFile.empty()) {
      ssh_key raw = nullptr;
      const char* passphrase = options.keyPassphrase.empty() ? nullptr : options.keyPassphrase.c_str();
      if (ssh_pki_import_privkey_file(options.keyFile.c_str(), passphrase, nullptr, nullptr, &raw) != SSH_OK) {
        throw TFileError(FormatMessage(MessageId::SshKeyFileUnreadable, {options.keyFile}));
      }
      KeyHandle key(raw);
      result = ssh_userauth_publickey(s, nullptr, key.get());
    }
    if (result == SSH_AUTH_DENIED || result == SSH_AUTH_PARTIAL) {
      if (options.keyFile.empty() || !options.password.empty()) {
        result = ssh_userauth_password(s, nullptr, options.password.c_str());
      }
    }
    if (result == SSH_AUTH_SUCCESS) return;
    if (result == SSH_AUTH_ERROR) {
      throw TSocketError(FormatMessage(MessageId::SshConnectFailed, {Where(), ssh_get_error(s)}));
    }
    throw TAuthenticationError(FormatMessage(MessageId::SshAuthenticationFailed, {Where(), options.user}));
  }

  ssh_channel OpenShell(ssh_session s) {
    ssh_channel opened = ssh_channel_new(s);
    if (opened == nullptr) throw TSocketError(FormatMessage(MessageId::SshChannelFailed, {Where(), ssh_get_error(s)}));
    // No terminal: the bytes must pass unchanged, without echo or line editing.
    if (ssh_channel_open_session(opened) != SSH_OK || ssh_channel_request_shell(opened) != SSH_OK) {
      const std::string reason = ssh_get_error(s);
      ssh_channel_free(opened);
      throw TSocketError(FormatMessage(MessageId::SshChannelFailed, {Where(), reason}));
    }
    return opened;
  }

  // Frees the channel and the session (whose goodbye fails quietly on a
  // socket that is shut down); under sessionMutex and readMutex.
  void Release(bool closeChannel) {
    if (channel != nullptr) {
      if (closeChannel) ssh_channel_close(channel);
      ssh_channel_free(channel);
      channel = nullptr;
    }
    session.reset();
    socket = -1;
  }
};

// ---- SshClient --------------------------------------------------------------------

SshClient::SshClient(std::string host, uint16_t port, TSshOptions options) : state_(std::make_unique<State>()) {
  state_->host = std::move(host);
  state_->port = port;
  state_->options = std::move(options);
  InitialiseLibssh();
}

SshClient::~SshClient() { Close(); }

const std::string& SshClient::Host() const { return state_->host; }

void SshClient::Connect() {
  Close();
  State& s = *state_;
  SessionHandle session = s.OpenSession();
  s.CheckHostKey(session.get());
  s.Authenticate(session.get());
  ssh_channel channel = s.OpenShell(session.get());

  std::scoped_lock lock(s.readMutex, s.sessionMutex);
  s.begin = s.end = 0;
  s.stirred.Drain();
  s.channel = channel;
  s.socket = ssh_get_fd(session.get());
  s.session = std::move(session);
  s.ended = false;
  s.closedLocally = false;
  s.open = true;
}

bool SshClient::Connected() const { return state_->open.load() && !state_->ended.load(); }

void SshClient::SetReadTimeout(int32_t milliseconds) { state_->readTimeout = milliseconds; }

size_t SshClient::Buffered() const { return state_->end - state_->begin; }

std::string_view SshClient::BufferedBytes() const {
  return std::string_view(state_->buffer.data() + state_->begin, state_->end - state_->begin);
}

void SshClient::Consume(size_t n) { state_->begin += std::min(n, state_->end - state_->begin); }

uint8_t SshClient::ReadByte() {
  State& s = *state_;
  if (s.begin < s.end) return static_cast<uint8_t>(s.buffer[s.begin++]);
  const auto failure = s.Refill();
  if (!failure) return static_cast<uint8_t>(s.buffer[s.begin++]);
  using Kind = State::ReadFailure;
  const bool peerEnded = failure->kind == Kind::Closed || failure->kind == Kind::Error;
  if (peerEnded && !s.closedLocally) s.ended = true;
  s.Fail(peerEnded && s.closedLocally ? State::ReadFailure{Kind::NotConnected, {}} : *failure);
}

void SshClient::Write(const std::string& bytes) {
  State& s = *state_;
  {
    std::lock_guard lock(s.sessionMutex);
    if (s.channel == nullptr || s.closedLocally) {
      throw TSocketError(FormatMessage(MessageId::SshNotConnected, {s.Where()}));
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 32 * 1024));
      const int written = ssh_channel_write(s.channel, bytes.data() + done, piece);
      if (written < 0) {
        s.ended = true;
        const std::string reason = ssh_get_error(s.session.get());
        s.stirred.Raise();
        throw TSocketError(FormatMessage(MessageId::SshWriteFailed, {s.Where(), reason}));
      }
      done += static_cast<size_t>(written);
    }
  }
  s.stirred.Raise();
}

void SshClient::Interrupt() { state_->interrupt.Raise(); }

void SshClient::Close() {
  State& s = *state_;
  if (!s.open.exchange(false)) return;
  s.closedLocally = true;
  // A read waiting in poll wakes and finds the client closed.
  s.stirred.Raise();
  bool shutDown = false;
  {
    std::unique_lock probe(s.sessionMutex, std::try_to_lock);
    if (!probe.owns_lock()) {
      // Another thread is inside libssh (a write waiting for the server,
      // say): ending the socket ends that call.
      ::shutdown(s.socket.load(), SHUT_RDWR);
      shutDown = true;
    }
  }
  std::scoped_lock lock(s.readMutex, s.sessionMutex);
  s.Release(/*closeChannel=*/!shutDown && !s.ended);
}

}  // namespace korvane::platform
