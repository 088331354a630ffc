// The queue of calls for the application's main thread.
//
// Any thread may queue a call; the main thread runs them, oldest first, when
// it processes the queue. A console program processes it at points of its
// choosing with ProcessMainThreadQueue().
#pragma once

#include <chrono>
#include <functional>

namespace korvane::platform {

// Adds a call to the queue and returns at once.
void QueueOnMainThread(std::function<void()> call);
// Runs every call queued so far, oldest first, on the calling thread, which
// should be the main thread. Each call leaves the queue before it runs; calls
// queued while the run is under way (also by the calls themselves) wait for
// the next run, so a call that queues itself again cannot keep the run going
// forever. An exception from a call stops the run and propagates; the calls
// after it stay queued. Returns how many ran.
size_t ProcessMainThreadQueue();
// Whether the calling thread is the application's main thread (the thread
// that started the program).
bool IsMainThread();

// For a main thread that waits on something else (LoopingThread::Wait):
// blocks until a call is queued or done() is true. done() is evaluated under
// the queue's lock, so a change it reads, followed by WakeMainThreadWaiter(),
// cannot slip by between the check and the sleep.
void WaitForMainThreadWork(const std::function<bool()>& done);
// Makes WaitForMainThreadWork check its done() again.
void WakeMainThreadWaiter();
// Blocks until a call is queued or the time has passed; true when one is.
bool WaitForQueuedCall(std::chrono::milliseconds wait);

}  // namespace korvane::platform
