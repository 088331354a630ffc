// The threaded query client: the connection is read on a thread of its own.
//
// A reader thread takes the connection's bytes as they come, hands every
// complete answer to the caller that waits for it, releases that caller with
// TTimeoutError after too long a silence, and passes the lines the server
// sends on its own ("notify...") to OnNotify on the application's main
// thread. Every command method of TKorvaneTS3 works unchanged: commands may
// be sent from several threads, each answer reaches its own caller.
//
// A console program receives notifications by calling
// korvane::ProcessMainThreadQueue() on its main thread now and then.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "korvane/KorvaneTS3.h"

namespace korvane {

namespace platform {
class BinarySemaphore;
}  // namespace platform
namespace detail {
class AnswerFramer;
}  // namespace detail
class TTestThread;
struct NotifyDelivery;

// One notification: its first word ("notifycliententerview", say) and the
// rest of the line after the first blank, still escaped.
struct TNotifyMemory {
  std::string EventName;
  std::string Data;
};

using TNotifyEvent = std::function<void(const std::string& eventName, const std::string& data)>;

// The notification handler slot: set, cleared and read from any thread.
class TNotifyHandler {
 public:
  TNotifyHandler& operator=(TNotifyEvent handler);
  explicit operator bool() const;
  TNotifyEvent Get() const;

 private:
  mutable std::mutex mutex_;
  TNotifyEvent handler_;
};

// Runs the calls queued for the main thread (notification deliveries among
// them), oldest first; call it from the main thread. Returns how many ran.
size_t ProcessMainThreadQueue();

class TThreadedKorvaneTS3 : public TKorvaneTS3 {
 public:
  // Connects, then starts the reader. pollInterval is how long one reader
  // pass waits for a byte (it paces timeouts and nothing else).
  TThreadedKorvaneTS3(const std::string& host, uint16_t port, bool logTraffic, int32_t pollInterval = 1000);
  ~TThreadedKorvaneTS3() override;

  // Called on the main thread with each notification, in arrival order.
  TNotifyHandler OnNotify;

  void SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd) override;
  // Answer timeout in milliseconds; negative waits without limit. Takes
  // effect at the reader's next silent poll, also for a waiting command.
  void SetTimeout(int32_t milliseconds) override;
  void ReleaseAnswer() override;

  int32_t Timeout() const { return Timeout_.load(); }
  int32_t PollInterval() const { return PollInterval_; }
  // True once the reader has stopped for good (connection closed or reset).
  bool ReaderStopped() const { return ReaderStopped_.load(); }

 protected:
  uint64_t CurrentAnswerToken() override;
  void ReleaseAnswerToken(uint64_t token) override;

  // One pass of the reader thread: what has arrived up to the next line end,
  // or one silent poll.
  void ThreadRun();

  std::unique_ptr<platform::BinarySemaphore> CommandSlot;  // one waited command at a time
  std::unique_ptr<platform::BinarySemaphore> AnswerLock;   // AnswerLines belong to the caller
  std::unique_ptr<platform::BinarySemaphore> AnswerReady;  // the reader wakes the caller
  std::unique_ptr<TTestThread> ReaderThread;

  std::atomic<int32_t> Elapsed{-1};      // counted silence; -1 when no command waits
  std::atomic<int32_t> Timeout_{5000};
  std::atomic<bool> TimedOut{false};
  std::atomic<bool> ReaderStopped_{false};
  int32_t PollInterval_ = 1000;

 private:
  // Takes the byte just read and those already buffered behind it.
  void ReceiveBytes(char byte);
  void SilentPoll();
  void ReaderEnded();
  // Wakes the waiting caller with what the reader found instead of an answer.
  void ReleaseWaitingCaller(std::atomic<bool>& reason);
  void HandOver(std::string rawAnswer, std::string command);

  // Who holds the answer lines: (generation << 1) | held. A new generation
  // starts with every answer handed to a caller; only the hold a token names
  // can be released, so a release can never free another caller's answer.
  std::atomic<uint64_t> AnswerHold{0};
  std::atomic<bool> ConnectionLost{false};

  // Guards ReceiveBuffer, RawLog and the framing state below, which the
  // reader and the callers' SendCommand share.
  std::mutex BufferMutex;
  bool CallerWaiting = false;  // a caller has sent a command and waits for it
  std::unique_ptr<detail::AnswerFramer> Framer;

  std::shared_ptr<NotifyDelivery> Delivery;
};

}  // namespace korvane
