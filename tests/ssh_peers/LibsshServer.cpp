// One thread accepts and serves the sessions in turn. A session runs on
// libssh's event loop: the server callbacks log it in and open its channel,
// the channel callbacks pass the client's bytes to the query server, and a
// callback on the query server's socket passes its bytes back.
#include "ssh_peers/LibsshServer.h"

#include <arpa/inet.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace korvane::test_util {
namespace {

int ConnectToQueryServer(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the query server is gone; its end shows on its socket
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

// One SSH session and its query connection.
struct Relay {
  const std::string* user;
  const std::string* password;
  uint16_t queryServerPort;
  const std::atomic<bool>* paused;  // leave what the client sends unread
  bool keptBytes = false;           // libssh holds bytes of the client left unread
  ssh_event event = nullptr;
  ssh_channel channel = nullptr;
  int queryServer = -1;
  bool ended = false;
  bool drop = false;  // end without a goodbye
  ssh_channel_callbacks_struct channelCallbacks{};
};

int CheckPassword(ssh_session, const char* user, const char* password, void* data) {
  const Relay& relay = *static_cast<Relay*>(data);
  return user == *relay.user && password == *relay.password ? SSH_AUTH_SUCCESS : SSH_AUTH_DENIED;
}

int QueryServerReadable(socket_t fd, int, void* data) {
  Relay& relay = *static_cast<Relay*>(data);
  char buffer[64 * 1024];
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  if (got > 0) {
    ssh_channel_write(relay.channel, buffer, static_cast<uint32_t>(got));
  } else if (got == 0) {
    ssh_channel_send_eof(relay.channel);
    ssh_channel_close(relay.channel);
    relay.ended = true;
  } else if (errno != EINTR && errno != EAGAIN) {
    relay.drop = true;
    relay.ended = true;
  }
  return 0;
}

int OpenShell(ssh_session, ssh_channel, void* data) {
  Relay& relay = *static_cast<Relay*>(data);
  relay.queryServer = ConnectToQueryServer(relay.queryServerPort);
  if (relay.queryServer < 0) return 1;  // refused
  ssh_event_add_fd(relay.event, relay.queryServer, POLLIN, QueryServerReadable, &relay);
  return 0;
}

int ClientData(ssh_session, ssh_channel, void* bytes, uint32_t length, int, void* data) {
  Relay& relay = *static_cast<Relay*>(data);
  if (*relay.paused) {
    // Taken as none: libssh keeps them and grows no window for them.
    relay.keptBytes = true;
    return 0;
  }
  if (relay.queryServer >= 0) SendAll(relay.queryServer, static_cast<const char*>(bytes), length);
  return static_cast<int>(length);
}

// Passes on what was left unread while reading was paused; reading it
// grows the client's window again.
void PassKeptBytes(Relay& relay) {
  char buffer[64 * 1024];
  for (int got; (got = ssh_channel_read_nonblocking(relay.channel, buffer, sizeof buffer, 0)) > 0;) {
    if (relay.queryServer >= 0) SendAll(relay.queryServer, buffer, static_cast<size_t>(got));
  }
  relay.keptBytes = false;
}

void ClientEof(ssh_session, ssh_channel, void* data) {
  Relay& relay = *static_cast<Relay*>(data);
  if (relay.queryServer >= 0) ::shutdown(relay.queryServer, SHUT_WR);
}

void ClientClosed(ssh_session, ssh_channel, void* data) { static_cast<Relay*>(data)->ended = true; }

ssh_channel OpenChannel(ssh_session session, void* data) {
  Relay& relay = *static_cast<Relay*>(data);
  if (relay.channel != nullptr) return nullptr;  // one channel per session
  relay.channel = ssh_channel_new(session);
  relay.channelCallbacks.userdata = &relay;
  relay.channelCallbacks.channel_shell_request_function = OpenShell;
  relay.channelCallbacks.channel_data_function = ClientData;
  relay.channelCallbacks.channel_eof_function = ClientEof;
  relay.channelCallbacks.channel_close_function = ClientClosed;
  ssh_callbacks_init(&relay.channelCallbacks);
  ssh_set_channel_callbacks(relay.channel, &relay.channelCallbacks);
  return relay.channel;
}

int Stopping(socket_t, int, void* data) {
  static_cast<Relay*>(data)->ended = true;
  return 0;
}

void Raise(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

// Ends the event loop's wait, so that the loop looks at `paused` again.
int ResumeRaised(socket_t fd, int, void*) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
  return 0;
}

}  // namespace

struct LibsshServer::State {
  std::string user;
  std::string password;
  uint16_t queryServerPort = 0;
  TestKey hostKey;
  std::string knownHostsFile;
  ssh_bind bind = nullptr;
  uint16_t port = 0;
  int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // raised once, never drained
  std::atomic<bool> paused{false};
  int resumed = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // raised by ResumeReading
  std::thread thread;
  // The socket of the session in progress, shut down to end a blocked call.
  std::mutex sessionMutex;
  int sessionSocket = -1;

  void AcceptLoop() {
    for (;;) {
      pollfd fds[2] = {{ssh_bind_get_fd(bind), POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
      if (fds[1].revents != 0) return;
      ssh_session session = ssh_new();
      if (ssh_bind_accept(bind, session) == SSH_OK) Serve(session);
      ssh_free(session);
    }
  }

  void Serve(ssh_session session) {
    {
      std::lock_guard lock(sessionMutex);
      sessionSocket = ssh_get_fd(session);
    }
    Relay relay{&user, &password, queryServerPort, &paused};
    ssh_server_callbacks_struct callbacks{};
    callbacks.userdata = &relay;
    callbacks.auth_password_function = CheckPassword;
    callbacks.channel_open_request_session_function = OpenChannel;
    ssh_callbacks_init(&callbacks);
    ssh_set_server_callbacks(session, &callbacks);
    ssh_set_auth_methods(session, SSH_AUTH_METHOD_PASSWORD);

    if (ssh_handle_key_exchange(session) == SSH_OK) {
      relay.event = ssh_event_new();
      ssh_event_add_session(relay.event, session);
      ssh_event_add_fd(relay.event, stop, POLLIN, Stopping, &relay);
      ssh_event_add_fd(relay.event, resumed, POLLIN, ResumeRaised, nullptr);
      // A client that leaves before its channel is open ends nothing of the
      // relay's: the session's own status tells that it has gone.
      while (!relay.ended && (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0 &&
             ssh_event_dopoll(relay.event, 100) != SSH_ERROR) {
        if (relay.keptBytes && !paused) PassKeptBytes(relay);
      }
      if (relay.queryServer >= 0) ssh_event_remove_fd(relay.event, relay.queryServer);
      ssh_event_remove_fd(relay.event, resumed);
      ssh_event_remove_fd(relay.event, stop);
      ssh_event_remove_session(relay.event, session);
      ssh_event_free(relay.event);
    }
    if (relay.queryServer >= 0) ::close(relay.queryServer);
    std::lock_guard lock(sessionMutex);
    if (relay.drop) {
      ::shutdown(sessionSocket, SHUT_RDWR);
    } else {
      ssh_disconnect(session);
    }
    sessionSocket = -1;
  }
};

LibsshServer::LibsshServer(const TempFolder& folder, std::string user, std::string password, uint16_t queryServerPort)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.user = std::move(user);
  s.password = std::move(password);
  s.queryServerPort = queryServerPort;
  s.hostKey = MakeTestKey(folder, "libssh-host-key");
  s.bind = ssh_bind_new();
  const int anyPort = 0;
  if (ssh_bind_options_set(s.bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1") != SSH_OK ||
      ssh_bind_options_set(s.bind, SSH_BIND_OPTIONS_BINDPORT, &anyPort) != SSH_OK ||
      ssh_bind_options_set(s.bind, SSH_BIND_OPTIONS_HOSTKEY, s.hostKey.privateKeyFile.c_str()) != SSH_OK ||
      ssh_bind_listen(s.bind) != SSH_OK) {
    const std::string reason = ssh_get_error(s.bind);
    ssh_bind_free(s.bind);
    throw std::runtime_error("libssh server: " + reason);
  }
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(ssh_bind_get_fd(s.bind), reinterpret_cast<sockaddr*>(&address), &length);
  s.port = ntohs(address.sin_port);
  s.knownHostsFile = folder.Write("libssh-known-hosts", KnownHostsLine(s.port, s.hostKey));
  s.thread = std::thread([&s] { s.AcceptLoop(); });
}

LibsshServer::~LibsshServer() {
  State& s = *state_;
  Raise(s.stop);
  {
    std::lock_guard lock(s.sessionMutex);
    if (s.sessionSocket >= 0) ::shutdown(s.sessionSocket, SHUT_RDWR);
  }
  s.thread.join();
  ssh_bind_free(s.bind);
  ::close(s.stop);
  ::close(s.resumed);
}

void LibsshServer::PauseReading() { state_->paused = true; }

void LibsshServer::ResumeReading() {
  state_->paused = false;
  Raise(state_->resumed);
}

uint16_t LibsshServer::Port() const { return state_->port; }
const TestKey& LibsshServer::HostKey() const { return state_->hostKey; }
const std::string& LibsshServer::KnownHostsFile() const { return state_->knownHostsFile; }

}  // namespace korvane::test_util
