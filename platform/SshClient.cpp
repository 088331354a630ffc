// libssh does the protocol; this file keeps its session to one thread at a
// time and never lets a call into libssh wait. Once the shell channel is
// open the session is non-blocking, and the lock over it (sessionMutex) is
// held only for calls that return at once. Whoever has to wait waits in
// poll on the session's socket itself, unlocked:
//   a read takes what libssh holds; when nothing is there it waits for the
//     socket to bring more (or to take output libssh still holds), while
//     other threads write.
//   a write hands its bytes to the channel, which sends them as far as the
//     server's window allows; only when the window (or the socket) has no
//     room left does it wait for the server to make room, while the reader
//     goes on taking answers. A write never waits for an answer or for the
//     reader.
// A call into libssh may take arrived bytes off the socket into libssh's
// buffers (or send what waited for room), where the other side's poll cannot
// see it: the one that made the call wakes the other if it waits (Waiter).
// Interrupt raises a signal that is never drained, so that every later read
// that would wait ends at once.
#include "platform/SshClient.h"

#include <libssh/libssh.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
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
// The most handed to libssh in one call.
constexpr size_t kWritePiece = 32 * 1024;
// How long the handshake and the authentication may take, and a write
// whose bytes the server takes none of.
constexpr long kSessionTimeoutSeconds = 10;
// How long Close may wait for the socket to take the goodbye, and whatever
// output libssh still held (a "quit" just written, say).
constexpr int kGoodbyeMilliseconds = 1000;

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

// A thread that may wait in poll on the session's socket while others use
// the session. `waiting` is set under sessionMutex before the wait, so a
// thread that changes what libssh holds after that (under the same lock)
// knows to wake it.
struct Waiter {
  std::atomic<bool> waiting{false};
  WakeSignal wake;

  void WakeIfWaiting() {
    if (waiting) wake.Raise();
  }
};

struct SshClient::State {
  std::string host;
  uint16_t port = 0;
  TSshOptions options;

  // Guards every libssh call, the two handles and `unsent`. Never held
  // while anything waits.
  std::mutex sessionMutex;
  SessionHandle session;
  ssh_channel channel = nullptr;
  // Bytes written that the channel's window had no room for yet, in order.
  std::string unsent;
  // Held by a read, and by a write, from its first look into libssh until
  // it returns, so that Close never frees the socket under its poll.
  std::mutex readMutex;
  std::mutex writeMutex;

  std::atomic<int> socket{-1};  // the session's socket while open
  std::atomic<bool> open{false};
  std::atomic<bool> ended{false};          // a read or write saw the stream end
  std::atomic<bool> closedLocally{false};  // Close was called since Connect
  std::atomic<int32_t> readTimeout{0};
  WakeSignal interrupt;  // raised by Interrupt, never drained
  Waiter reader;
  Waiter writer;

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

  // Under sessionMutex: hands the bytes to the channel, as many as its
  // window takes now; false when the session failed.
  bool SendToChannel(std::string_view bytes, size_t& sent) {
    sent = 0;
    while (sent < bytes.size()) {
      const auto piece = static_cast<uint32_t>(std::min<size_t>(bytes.size() - sent, kWritePiece));
      // Non-blocking: takes what the window allows (maybe nothing) and
      // passes it to the socket as far as the socket takes it.
      const int written = ssh_channel_write(channel, bytes.data() + sent, piece);
      if (written == SSH_ERROR) return false;
      if (written <= 0) break;
      sent += static_cast<size_t>(written);
    }
    return true;
  }

  // Under sessionMutex: what waited for room goes now, as far as it fits.
  bool SendUnsent() {
    if (unsent.empty()) return true;
    size_t sent = 0;
    const bool ok = SendToChannel(unsent, sent);
    unsent.erase(0, sent);
    return ok;
  }

  // Under sessionMutex: takes what libssh holds for the channel into the
  // buffer, and sends what waited for room. libssh reads the socket only
  // when it holds nothing; nothing yet is not a failure.
  std::optional<ReadFailure> TakeArrived(bool& took) {
    took = false;
    int got = ReadAnswerStream();
    if (got == 0) {
      // What the server writes to the channel's error stream is no part of
      // the query interface; read, it keeps the channel's window open.
      // Reading it may take in packets, answer bytes among them: the
      // answer stream is looked at again after it.
      DiscardErrorOutput();
      got = ReadAnswerStream();
    }
    // Reading took in the server's window adjustments, if any. A failure
    // here shows in the session, at the next look at the latest.
    const bool sent = SendUnsent();
    if (got > 0) {
      begin = 0;
      end = static_cast<size_t>(got);
      took = true;
      return std::nullopt;
    }
    if (got == SSH_EOF || ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) {
      return ReadFailure{ReadFailure::Closed, {}};
    }
    if (got == SSH_ERROR || !sent) return ReadFailure{ReadFailure::Error, ssh_get_error(session.get())};
    return std::nullopt;
  }

  int ReadAnswerStream() {
    return ssh_channel_read_nonblocking(channel, buffer.data(), static_cast<uint32_t>(buffer.size()), 0);
  }

  void DiscardErrorOutput() {
    char scratch[4096];
    while (ssh_channel_read_nonblocking(channel, scratch, sizeof scratch, 1) > 0) {
    }
  }

  // Under sessionMutex: passes what libssh holds for the socket on, as far
  // as the socket takes it now (no system call when libssh holds nothing).
  enum class Output { Sent, Pending, Failed };
  Output FlushOutput() {
    switch (ssh_blocking_flush(session.get(), 0)) {
      case SSH_OK:
        return Output::Sent;
      case SSH_AGAIN:
        return Output::Pending;
      default:
        return Output::Failed;
    }
  }

  enum class Woken { LookAgain, TimedOut, Failed };

  // Waits, unlocked, until the socket is ready or the waiter is woken (look
  // again), or, when given, the interruption is raised or waitMs pass.
  Woken Wait(Waiter& waiter, short socketEvents, int waitMs, const WakeSignal* interruption) {
    pollfd fds[3] = {{socket.load(), socketEvents, 0}, {waiter.wake.Fd(), POLLIN, 0}, {-1, POLLIN, 0}};
    if (interruption != nullptr) fds[2].fd = interruption->Fd();
    const int ready = ::poll(fds, 3, waitMs);
    waiter.waiting = false;
    // A signal ends the wait early: the caller looks again and reckons the time left.
    if (ready < 0) return errno == EINTR ? Woken::LookAgain : Woken::Failed;
    if (fds[1].revents != 0) waiter.wake.Drain();
    // Bytes that have already arrived are taken even after an Interrupt.
    return fds[0].revents != 0 || fds[1].revents != 0 ? Woken::LookAgain : Woken::TimedOut;
  }

  // Fills the buffer, waiting up to the read timeout.
  std::optional<ReadFailure> Refill() {
    std::lock_guard lock(readMutex);
    const int32_t timeout = readTimeout.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      short events = POLLIN;
      {
        std::lock_guard locked(sessionMutex);
        if (closedLocally || channel == nullptr) return ReadFailure{ReadFailure::NotConnected, {}};
        bool took = false;
        auto failure = TakeArrived(took);
        // What the look took in or sent may be what a waiting write waits for.
        writer.WakeIfWaiting();
        if (failure) return failure;
        if (took) return std::nullopt;
        // Output the socket did not take yet goes when it has room.
        if (FlushOutput() == Output::Pending) events |= POLLOUT;
        reader.waiting = true;
      }
      int waitMs = -1;
      if (timeout > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        waitMs = static_cast<int>(std::max<int64_t>(0, left.count()));
      }
      switch (Wait(reader, events, waitMs, &interrupt)) {
        case Woken::LookAgain:
          continue;
        case Woken::TimedOut:
          return ReadFailure{ReadFailure::Timeout, {}};
        case Woken::Failed:
          return ReadFailure{ReadFailure::Error, std::strerror(errno)};
      }
    }
  }

  // Under sessionMutex: hands the bytes on behind what still waits for room.
  bool Send(const std::string& bytes) {
    size_t sent = 0;
    bool ok = SendUnsent();
    if (ok && unsent.empty()) ok = SendToChannel(bytes, sent);
    unsent.append(bytes, sent, std::string::npos);
    return ok;
  }

  // Under writeMutex: hands the bytes to the session and waits, when the
  // window or the socket has no room for them, until they are sent; gives
  // up when the server takes nothing for kSessionTimeoutSeconds.
  void Write(const std::string& bytes) {
    using Clock = std::chrono::steady_clock;
    auto lastTaken = Clock::now();
    size_t waiting = SIZE_MAX;     // unsent bytes after the last look
    bool lastPending = false;      // libssh held output after the last look
    for (bool first = true;; first = false) {
      short events = POLLIN;
      {
        std::lock_guard locked(sessionMutex);
        if (channel == nullptr || closedLocally) {
          throw TSocketError(FormatMessage(MessageId::SshNotConnected, {Where()}));
        }
        const bool ok = first ? Send(bytes) : SendUnsent();
        const Output output = ok ? FlushOutput() : Output::Failed;
        // The write may have taken in bytes a waiting read waits for.
        reader.WakeIfWaiting();
        if (output == Output::Failed) FailWrite(ssh_get_error(session.get()));
        if (unsent.empty() && output == Output::Sent) return;
        if (unsent.size() < waiting || (lastPending && output == Output::Sent)) lastTaken = Clock::now();
        waiting = unsent.size();
        lastPending = output == Output::Pending;
        if (Clock::now() - lastTaken >= std::chrono::seconds(kSessionTimeoutSeconds)) FailWrite(std::strerror(ETIMEDOUT));
        // No room: the server grows the window, or the socket drains, in time.
        if (lastPending) events |= POLLOUT;
        writer.waiting = true;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          lastTaken + std::chrono::seconds(kSessionTimeoutSeconds) - Clock::now());
      if (Wait(writer, events, static_cast<int>(std::max<int64_t>(0, left.count())), nullptr) == Woken::Failed) {
        FailWrite(std::strerror(errno));
      }
    }
  }

  // What is left of the write is lost: the stream cannot be trusted.
  [[noreturn]] void FailWrite(const std::string& reason) {
    ended = true;
    throw TSocketError(FormatMessage(MessageId::SshWriteFailed, {Where(), reason}));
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

  // Says goodbye when the stream has not ended (what still waited for room
  // goes first, as far as it fits), then frees the channel and the session;
  // under all three locks.
  void Release() {
    if (channel != nullptr) {
      if (!ended) {
        SendUnsent();
        ssh_channel_close(channel);
        ssh_blocking_flush(session.get(), kGoodbyeMilliseconds);
      }
      ssh_channel_free(channel);
      channel = nullptr;
    }
    session.reset();
    socket = -1;
    unsent.clear();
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

  // From here on no call into libssh waits (see the top of this file).
  ssh_set_blocking(session.get(), 0);

  std::scoped_lock lock(s.readMutex, s.writeMutex, s.sessionMutex);
  s.begin = s.end = 0;
  s.reader.wake.Drain();
  s.writer.wake.Drain();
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
  std::lock_guard lock(s.writeMutex);
  s.Write(bytes);
}

void SshClient::Interrupt() { state_->interrupt.Raise(); }

void SshClient::Close() {
  State& s = *state_;
  if (!s.open.exchange(false)) return;
  s.closedLocally = true;
  // A read or a write waiting in poll wakes and finds the client closed.
  s.reader.wake.Raise();
  s.writer.wake.Raise();
  std::scoped_lock lock(s.readMutex, s.writeMutex, s.sessionMutex);
  s.Release();
}

}  // namespace korvane::platform
