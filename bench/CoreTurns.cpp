#include "bench/CoreTurns.h"

#include <pthread.h>

#include <atomic>
#include <vector>

namespace korvane::bench {

namespace {
// Two cores are enough to tell a disturbed one; more would turn the
// figure into the best of many.
constexpr size_t kCoresInTurn = 2;

std::atomic<unsigned> nextTurn{0};
}  // namespace

PinnedInTurn::PinnedInTurn() {
  if (pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) != 0) return;
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE && cores.size() < kCoresInTurn; ++core) {
    if (CPU_ISSET(core, &before_)) cores.push_back(core);
  }
  if (cores.empty()) return;
  const int core = cores[nextTurn.fetch_add(1) % cores.size()];
  cpu_set_t only{};
  CPU_ZERO(&only);
  CPU_SET(core, &only);
  if (pthread_setaffinity_np(pthread_self(), sizeof only, &only) != 0) return;
  pinned_ = true;
  core_ = core;
}

PinnedInTurn::~PinnedInTurn() {
  if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
}

}  // namespace korvane::bench
