// Runs a benchmark on the cores of the machine in turn.
//
// On a virtual machine one core can run at a fraction of its speed for
// minutes while the other does not (most likely a busy neighbour on the
// host); a process that stays on that core measures the neighbour.
// Work that is timed on each of two cores in turn shows which core was
// disturbed, and a figure can be taken from the other.
#pragma once

#include <sched.h>

namespace korvane::bench {

// Pins the calling thread to the next of (at most) two of the cores it may
// run on, one object after the other, and lets it run where it could
// before when it goes.
class PinnedInTurn {
 public:
  PinnedInTurn();
  ~PinnedInTurn();
  PinnedInTurn(const PinnedInTurn&) = delete;
  PinnedInTurn& operator=(const PinnedInTurn&) = delete;

  // The core it runs on, or -1 where it could not be pinned.
  int Core() const { return core_; }

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
  int core_ = -1;
};

}  // namespace korvane::bench
