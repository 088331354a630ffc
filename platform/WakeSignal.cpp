// An eventfd: Raise adds to its counter, Drain reads the counter back to zero.
#include "platform/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "korvane/KorvaneTS3Errors.h"

namespace korvane::platform {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) {
    throw TSocketError(std::string("Interner Fehler beim Anlegen des Wecksignals: ") + std::strerror(errno));
  }
}

WakeSignal::~WakeSignal() { ::close(fd_); }

void WakeSignal::Raise() {
  const uint64_t one = 1;
  // Fails only when the counter is already near its limit, i.e. already readable.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void WakeSignal::Drain() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

}  // namespace korvane::platform
