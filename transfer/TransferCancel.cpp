#include <atomic>
#include <mutex>

#include "korvane/FileTransfer.h"
#include "transfer/CancelScope.h"

namespace korvane {

struct TTransferCancel::State {
  std::atomic<bool> requested{false};
  // The stream a Cancel aborts; set and cleared under the mutex, so that
  // Cancel never reaches a stream that is gone.
  std::mutex mutex;
  platform::TcpStream* linked = nullptr;
};

TTransferCancel::TTransferCancel() : state_(std::make_unique<State>()) {}
TTransferCancel::~TTransferCancel() = default;

void TTransferCancel::Cancel() noexcept {
  state_->requested = true;
  std::lock_guard lock(state_->mutex);
  if (state_->linked != nullptr) state_->linked->Abort();
}

bool TTransferCancel::Cancelled() const noexcept { return state_->requested.load(); }

namespace detail {

CancelScope::CancelScope(TTransferCancel* cancel, platform::TcpStream& stream) : cancel_(cancel) {
  if (cancel_ == nullptr) return;
  std::lock_guard lock(cancel_->state_->mutex);
  cancel_->state_->linked = &stream;
  if (cancel_->state_->requested.load()) stream.Abort();
}

void CancelScope::Release() {
  if (cancel_ == nullptr) return;
  std::lock_guard lock(cancel_->state_->mutex);
  cancel_->state_->linked = nullptr;
}

bool CancelScope::Requested() const { return cancel_ != nullptr && cancel_->Cancelled(); }

}  // namespace detail
}  // namespace korvane
