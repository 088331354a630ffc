// Plain POSIX sockets, nothing of the client library, so that the port is
// an independent peer of what it tests. Bytes move with blocking calls
// outside the server's lock; the lock is taken to claim a transfer by its
// key and to end it.
#include "simulated_server/FileTransferPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "simulated_server/commands/Files.h"

namespace korvane::simulated {
namespace {

constexpr size_t kBlock = size_t{1} << 20;

[[noreturn]] void ThrowOsError(const char* what) {
  throw std::runtime_error(std::string("file-transfer port: ") + what + ": " + std::strerror(errno));
}

// Reads exactly size bytes; false when the connection ended first.
bool ReadExactly(int socket, char* out, size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(socket, out, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// What a key opens: one transfer, with the bytes it starts from.
struct Job {
  int64_t serverftfid = 0;
  bool upload = false;
  int64_t from = 0;   // an upload's resume point, a download's seekpos
  int64_t size = 0;   // the whole file's
  FileBytes bytes{};  // a download's file; the part an upload resumes
};

std::optional<Job> Claim(FileStore& store, const std::string& key) {
  for (Transfer& transfer : store.transfers) {
    if (transfer.claimed || transfer.ftkey != key) continue;
    transfer.claimed = true;
    const auto& files = store.channels[{transfer.sid, transfer.cid}];
    const auto file = files.find(transfer.name);
    return Job{transfer.serverftfid, transfer.upload, transfer.sizedone, transfer.size,
               file == files.end() ? nullptr : file->second.bytes};
  }
  return std::nullopt;
}

// Makes flow the transfer's, reachable by "ftstop"; false when the transfer
// was stopped meanwhile.
bool Attach(FileStore& store, const Job& job, const std::shared_ptr<DataFlow>& flow, int socket) {
  Transfer* transfer = FindTransfer(store, job.serverftfid);
  if (transfer == nullptr) return false;
  flow->socket = socket;
  transfer->flow = flow;
  return true;
}

// The data connection is over: the transfer ends with what moved, unless
// "ftstop" ended it first.
void Detach(FileStore& store, const Job& job, const std::shared_ptr<DataFlow>& flow) {
  flow->socket = -1;
  const Transfer* transfer = FindTransfer(store, job.serverftfid);
  if (transfer != nullptr && transfer->flow == flow) {
    EndTransfer(store, job.serverftfid, /*deleteFile=*/false, /*takeReceived=*/true);
  }
}

// Receives the rest of an upload straight into the file's buffer.
void Receive(int socket, DataFlow& flow, int64_t size) {
  int64_t done = flow.done.load();
  while (done < size) {
    const size_t most = static_cast<size_t>(std::min<int64_t>(size - done, kBlock));
    const ssize_t got = ::recv(socket, flow.received.data() + done, most, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    done += got;
    flow.done.store(done, std::memory_order_release);
  }
}

void Send(int socket, DataFlow& flow, const std::string& bytes) {
  auto done = static_cast<size_t>(flow.done.load());
  while (done < bytes.size()) {
    const ssize_t sent = ::send(socket, bytes.data() + done, std::min(bytes.size() - done, kBlock), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    done += static_cast<size_t>(sent);
    flow.done.store(static_cast<int64_t>(done));
  }
}

}  // namespace

FileTransferPort::FileTransferPort(QueryState& state) : state_(state) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) ThrowOsError("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ThrowOsError("bind");
  if (::listen(listener_, 16) != 0) ThrowOsError("listen");
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) ThrowOsError("getsockname");
  port_ = ntohs(address.sin_port);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) ThrowOsError("eventfd");
  state_.With<FileStore>([&](FileStore& store) { store.dataPort = port_; });
  acceptor_ = std::thread([this] { Accept(); });
}

FileTransferPort::~FileTransferPort() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (Connection& connection : connections_) {
      if (!connection.finished) ::shutdown(connection.socket, SHUT_RDWR);
    }
  }
  // Each thread takes the mutex once more to report its end.
  for (Connection& connection : connections_) connection.thread.join();
  ::close(listener_);
  ::close(wake_);
}

void FileTransferPort::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::lock_guard lock(mutex_);
    ForgetFinished();
    Connection& connection = connections_.emplace_back(Connection{socket, {}});
    connection.thread = std::thread([this, &connection] { Serve(connection); });
  }
}

void FileTransferPort::Serve(Connection& connection) {
  const int socket = connection.socket;
  std::string key(kFtKeySize, '\0');
  std::optional<Job> job;
  if (ReadExactly(socket, key.data(), key.size())) {
    job = state_.With<FileStore>([&](FileStore& store) { return Claim(store, key); });
  }
  if (job) {
    auto flow = std::make_shared<DataFlow>();
    if (job->upload) {
      flow->received.resize(static_cast<size_t>(job->size));
      if (job->bytes) {
        std::memcpy(flow->received.data(), job->bytes->data(),
                    std::min(job->bytes->size(), static_cast<size_t>(job->from)));
      }
    }
    flow->done = job->from;
    const bool attached = state_.With<FileStore>([&](FileStore& store) { return Attach(store, *job, flow, socket); });
    if (attached && job->upload) Receive(socket, *flow, job->size);
    if (attached && !job->upload && job->bytes) Send(socket, *flow, *job->bytes);
    state_.With<FileStore>([&](FileStore& store) { Detach(store, *job, flow); });
  }
  std::lock_guard lock(mutex_);
  ::close(socket);
  connection.finished = true;
}

void FileTransferPort::ForgetFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    it->thread.join();
    it = connections_.erase(it);
  }
}

}  // namespace korvane::simulated
