// The reader thread component of the threaded client: a looping thread with
// no behaviour of its own.
#pragma once

#include "platform/LoopingThread.h"

namespace korvane {

class TTestThread : public platform::LoopingThread {
 public:
  using LoopingThread::LoopingThread;
};

}  // namespace korvane
