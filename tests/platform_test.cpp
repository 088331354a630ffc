// The client's platform adapters: semaphore, looping thread, main-thread
// queue, raw log file, executable folder and mouse cursor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "korvane/KorvaneTS3Errors.h"
#include "platform/BinarySemaphore.h"
#include "platform/ExecutableFolder.h"
#include "platform/LoopingThread.h"
#include "platform/MainThreadQueue.h"
#include "platform/MouseCursor.h"
#include "platform/RawLogFile.h"

namespace korvane::platform {
namespace {

using test_util::TempFolder;

// ---- BinarySemaphore ---------------------------------------------------------

TEST(BinarySemaphore, GiveWhenFreeReportsFalseAndChangesNothing) {
  // Created with true, the semaphore starts out free, so this Give has nothing to release and must
  // say so by returning false.
  BinarySemaphore semaphore(true);
  EXPECT_FALSE(semaphore.Give());
  EXPECT_TRUE(semaphore.TryTake());
  EXPECT_FALSE(semaphore.TryTake());  // one Give too many did not add a count
  EXPECT_TRUE(semaphore.Give());
  EXPECT_TRUE(semaphore.IsFree());
}

TEST(BinarySemaphore, TakeWaitsForGiveFromAnotherThread) {
  BinarySemaphore semaphore(false);
  // A second semaphore tells the main thread that Take has returned. The Give below may come
  // before the taker reaches its Take or while it waits there; either order must end with the
  // semaphore taken again.
  BinarySemaphore taken(false);
  std::thread taker([&] {
    semaphore.Take();
    taken.Give();
  });
  semaphore.Give();
  taken.Take();
  taker.join();
  EXPECT_FALSE(semaphore.IsFree());
}

TEST(BinarySemaphore, TakeWithinGivesUpAtItsTimeAndTakesWhatIsGivenBefore) {
  BinarySemaphore semaphore(false);
  // Nobody gives yet, so this wait has to run out. The check after it makes sure that a wait that
  // timed out does not leave the semaphore free.
  EXPECT_FALSE(semaphore.TakeWithin(std::chrono::milliseconds(20)));
  EXPECT_FALSE(semaphore.IsFree());
  std::thread giver([&] { semaphore.Give(); });
  // The 30 seconds are only an upper bound for a busy machine: the wait returns as soon as the
  // other thread has given, whether that happens before the wait begins or during it.
  EXPECT_TRUE(semaphore.TakeWithin(std::chrono::seconds(30)));
  giver.join();
  EXPECT_FALSE(semaphore.IsFree());
  EXPECT_TRUE(semaphore.Give());  // the waiter that gave up left no count behind
  EXPECT_TRUE(semaphore.TryTake());
}

// Taking and giving back and forth between threads, many times over: a
// wake-up lost between a waiter and a giver would hang here, and a giver that
// touched a semaphore after its taker had destroyed it would show under the
// sanitizers.
TEST(BinarySemaphore, HandsOverBetweenThreadsWithoutLosingAWakeUp) {
  constexpr int kRounds = 20000;
  BinarySemaphore ping(false);
  BinarySemaphore pong(false);
  // In a round the main thread gives ping, the partner takes it and gives pong, and the main
  // thread takes pong. This strict turn-taking means neither semaphore is given twice before it is
  // taken, so the results of Give need no check here.
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      ping.Take();
      pong.Give();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Give();
    // Even rounds wait without a limit and odd rounds with one, so both ways of waiting meet the
    // same race with the giver.
    if (i % 2 == 0) {
      pong.Take();
    } else {
      ASSERT_TRUE(pong.TakeWithin(std::chrono::seconds(30)));
    }
  }
  partner.join();
  for (int i = 0; i < 2000; ++i) {
    auto done = std::make_unique<BinarySemaphore>(false);
    // The capture binds to the semaphore itself, not to the unique_ptr, which the main thread
    // resets meanwhile. The reset comes before the join on purpose: the giver may still be
    // returning from Give when the semaphore is destroyed.
    std::thread giver([&semaphore = *done] { semaphore.Give(); });
    done->Take();
    done.reset();
    giver.join();
  }
}

// ---- MainThreadQueue ---------------------------------------------------------

class MainThreadQueueTest : public ::testing::Test {
 protected:
  // ProcessMainThreadQueue returns how many calls it ran. A call may queue another one for the
  // next run, so one run is not enough; the loop goes on until a run finds nothing.
  void SetUp() override {
    // The queue is process-wide: start from an empty one.
    while (ProcessMainThreadQueue() > 0) {
    }
  }
};

TEST_F(MainThreadQueueTest, KnowsTheMainThread) {
  EXPECT_TRUE(IsMainThread());
  // Starts as true so that the check fails if the thread never wrote its answer. The join before
  // the check makes a plain bool sufficient.
  bool otherIsMain = true;
  std::thread([&] { otherIsMain = IsMainThread(); }).join();
  EXPECT_FALSE(otherIsMain);
}

TEST_F(MainThreadQueueTest, RunsCallsFromOtherThreadsOldestFirst) {
  std::vector<int> order;
  std::thread([&] {
    // The number is captured by value, since the loop variable is gone when the calls run. The
    // vector needs no lock because only the calls touch it, and they run on the main thread.
    for (int i = 1; i <= 3; ++i) QueueOnMainThread([&order, i] { order.push_back(i); });
  }).join();
  EXPECT_EQ(ProcessMainThreadQueue(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ProcessMainThreadQueue(), 0u);
}

TEST_F(MainThreadQueueTest, ExceptionPropagatesAndLeavesTheRestQueued) {
  std::vector<std::string> ran;
  QueueOnMainThread([&] { ran.push_back("first"); });
  QueueOnMainThread([] { throw std::runtime_error("failed"); });
  QueueOnMainThread([&] { ran.push_back("third"); });
  // The exception takes the place of the returned count, so the test looks at what ran: the first
  // call did, the second threw, and the third waits for the next run.
  EXPECT_THROW(ProcessMainThreadQueue(), std::runtime_error);
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  EXPECT_EQ(ProcessMainThreadQueue(), 1u);  // the failed call is gone
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
}

TEST_F(MainThreadQueueTest, CallQueuedByACallRunsInTheNextRun) {
  int runs = 0;
  // The first run counts only the outer call, though a second one is in the queue by the time it
  // ends. A call that queues itself again therefore cannot keep a single run going forever.
  QueueOnMainThread([&] { QueueOnMainThread([&] { ++runs; }); });
  EXPECT_EQ(ProcessMainThreadQueue(), 1u);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(ProcessMainThreadQueue(), 1u);
  EXPECT_EQ(runs, 1);
}

// ---- LoopingThread -----------------------------------------------------------

TEST(LoopingThread, StopFromInsideAPassEndsAfterThatPass) {
  int passes = 0;
  // The pass needs the thread object, which does not exist yet when the lambda is written. The
  // pointer is filled in before Start, so no pass sees it null; later tests do the same.
  LoopingThread* self = nullptr;
  LoopingThread thread([&] {
    if (++passes == 3) self->Stop();
  });
  self = &thread;
  thread.Start();
  thread.Wait();
  EXPECT_EQ(passes, 3);
  EXPECT_FALSE(thread.Running());
}

TEST(LoopingThread, StopFromOutsideLetsTheCurrentPassFinish) {
  // The two semaphores hold the pass open: passEntered shows that it has begun before Stop is
  // called, and mayLeave keeps it from ending until the request has been checked.
  BinarySemaphore passEntered(false);
  BinarySemaphore mayLeave(false);
  int passes = 0;
  bool passFinished = false;
  LoopingThread thread([&] {
    ++passes;
    passEntered.Give();
    mayLeave.Take();
    passFinished = true;
  });
  thread.Start();
  passEntered.Take();
  thread.Stop();
  // The pass is still blocked at this point, so Stop only records the request and does not wait
  // for the pass to end.
  EXPECT_TRUE(thread.StopRequested());
  mayLeave.Give();
  thread.Wait();
  EXPECT_EQ(passes, 1);
  EXPECT_TRUE(passFinished);
}

TEST(LoopingThread, WaitOnTheMainThreadRunsCallsThePassWaitsFor) {
  ASSERT_TRUE(IsMainThread());
  bool ranOnMain = false;
  LoopingThread* self = nullptr;
  LoopingThread thread([&] {
    // This semaphore lives on the stack of the pass, and the queued call refers to it. It stays
    // alive because the pass does not get beyond Take until that call has given it.
    BinarySemaphore done(false);
    QueueOnMainThread([&] {
      ranOnMain = IsMainThread();
      done.Give();
    });
    done.Take();  // would never return if the waiting main thread ignored the queue
    self->Stop();
  });
  self = &thread;
  thread.Start();
  thread.Wait();
  EXPECT_TRUE(ranOnMain);
}

TEST(LoopingThread, WaitReturnsWithoutThreadAndFromInsideAPass) {
  int passes = 0;
  LoopingThread* self = nullptr;
  LoopingThread thread([&] {
    ++passes;
    self->Wait();  // the thread waiting for itself returns at once
    self->Stop();
  });
  self = &thread;
  thread.Wait();  // not started yet
  thread.Start();
  thread.Wait();
  EXPECT_EQ(passes, 1);

  thread.Start();  // a stopped thread starts again
  // The stop request of the first round must not carry over: a new pass runs, calls Stop itself
  // and raises the count from 1 to 2.
  thread.Wait();
  EXPECT_EQ(passes, 2);
}

TEST(LoopingThread, DestructorStopsAndJoinsARunningThread) {
  // Atomic because the main thread reads the count while passes raise it, and declared outside the
  // block so that it outlives the thread.
  std::atomic<int> passes{0};
  {
    LoopingThread thread([&] { ++passes; });
    thread.Start();
    while (passes == 0) std::this_thread::yield();
  }  // destroying an unjoined std::thread would terminate the program
  EXPECT_GT(passes, 0);
}

// ---- RawLogFile --------------------------------------------------------------

TEST(RawLogFile, AppendReachesTheFileAtOnce) {
  TempFolder folder;
  const std::string path = folder.Write("raw.log", "old content");
  RawLogFile log(path);
  EXPECT_EQ(TempFolder::Read(path), "");  // replaced on creation
  log.Append("line 1\n");
  EXPECT_EQ(TempFolder::Read(path), "line 1\n");
  // The length is passed because the text holds a zero byte, at which a C string would end. The
  // file then has 7 + 3 = 10 bytes.
  log.Append("a\0b", 3);
  EXPECT_EQ(TempFolder::Read(path), std::string("line 1\na\0b", 10));
}

TEST(RawLogFile, SecondWriterIsRefusedAndLeavesTheFirstLogIntact) {
  TempFolder folder;
  const std::string path = folder.PathOf("raw.log");
  {
    RawLogFile first(path);
    first.Append("kept");
    // The refused writer must fail before it empties the file, or the text of the first one would
    // be lost.
    EXPECT_THROW(RawLogFile second(path), TFileError);
    EXPECT_EQ(TempFolder::Read(path), "kept");
  }
  // With the first log destroyed the path can be opened again, and the new log starts by replacing
  // the old content.
  RawLogFile afterRelease(path);
  EXPECT_EQ(TempFolder::Read(path), "");
}

TEST(RawLogFile, UncreatableFileNamesPathAndReason) {
  TempFolder folder;
  // The folder "missing" is never created, so opening the file fails with ENOENT, whose system
  // text the message has to end with.
  const std::string path = folder.PathOf("missing/raw.log");
  try {
    RawLogFile log(path);
    FAIL() << "no TFileError";
  } catch (const TFileError& error) {
    EXPECT_EQ(error.Message(), "Datei „" + path + "“ kann nicht erstellt werden: " +
                                   std::system_category().message(ENOENT));
  }
}

// ---- ExecutableFolder, MouseCursor ---------------------------------------------

TEST(ExecutableFolder, IsTheAbsoluteFolderOfThisProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // The folder ends in a slash, so a file name can be appended directly; glibc supplies the
  // running program's name without its folder.
  EXPECT_TRUE(std::filesystem::exists(folder + program_invocation_short_name));
}

TEST(MouseCursor, HookReceivesIdsUntilRemoved) {
  SetMouseCursor(1);  // no hook: nothing happens
  std::vector<int16_t> shown;
  SetMouseCursorHook([&](int16_t id) { shown.push_back(id); });
  SetMouseCursor(-11);
  SetMouseCursor(0);
  // The hook refers to the local vector, so it has to be removed before the test ends. The ids 1
  // and 5, set before and after its time, must not show up.
  SetMouseCursorHook(nullptr);
  SetMouseCursor(5);
  EXPECT_EQ(shown, (std::vector<int16_t>{-11, 0}));
}

}  // namespace
}  // namespace korvane::platform
