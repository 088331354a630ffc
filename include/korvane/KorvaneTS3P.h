// The threaded query client: the connection is read on a thread of its own.
//
// A reader thread takes the connection's bytes as they come, hands every
// complete answer to the caller that waits for it, releases that caller with
// TTimeoutError after too long a silence, and passes the lines the server
// sends on its own ("notify...") to OnNotify on the application's main
// thread, and each read into its event record to the handler of its kind
// (OnClientEnterView, OnTextMessage, ...; korvane/KorvaneTS3Events.h).
// Every command method of TKorvaneTS3 works unchanged: commands may
// be sent from several threads, each answer reaches its own caller.
//
// A caller that waits for its answer reads the connection itself while no
// other thread does, so the answer wakes the thread that needs it; the
// reader thread reads while nobody waits. The ...Async methods send a line
// and return at once: several commands may then be on their way together.
//
// A console program receives notifications by calling
// korvane::ProcessMainThreadQueue() on its main thread now and then, or
// ProcessMainThreadQueue(wait) in a loop, which sleeps until one arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korvane/KorvaneTS3.h"
#include "korvane/KorvaneTS3Async.h"
#include "korvane/KorvaneTS3Events.h"

namespace korvane {

namespace platform {
class BinarySemaphore;
}  // namespace platform
namespace detail {
class AnswerRouter;
struct AnswerHub;
class ReconnectBackoff;
class SessionMemory;
TAnswer CollectAnswer(AnswerState& state);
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
// The connection was lost (why: the reason) or restored (why: empty).
using TConnectionEvent = std::function<void(const std::string& why)>;

// A handler slot: set, cleared and read from any thread.
template <class Event>
class THandlerSlot {
 public:
  THandlerSlot& operator=(Event handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    return *this;
  }
  explicit operator bool() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
  }
  Event Get() const {
    std::lock_guard lock(mutex_);
    return handler_;
  }

 private:
  mutable std::mutex mutex_;
  Event handler_;
};

using TNotifyHandler = THandlerSlot<TNotifyEvent>;
using TConnectionHandler = THandlerSlot<TConnectionEvent>;
// The handler of one kind of event, called with its record.
template <class Event>
using TEventHandler = THandlerSlot<std::function<void(const Event&)>>;

// Runs the calls queued for the main thread (notification deliveries among
// them), oldest first; call it from the main thread. Returns how many ran.
size_t ProcessMainThreadQueue();
// The same for a program without an event loop of its own: when nothing is
// queued it first sleeps until something is, or until wait has passed
// (then it returns 0).
size_t ProcessMainThreadQueue(std::chrono::milliseconds wait);

class TThreadedKorvaneTS3 : public TKorvaneTS3 {
 public:
  // Connects, then starts the reader. pollInterval is how long one reader
  // pass waits for a byte (it paces timeouts and nothing else).
  TThreadedKorvaneTS3(const std::string& host, uint16_t port, bool logTraffic, int32_t pollInterval = 1000);
  // Over SSH: connects as TKorvaneTS3's SSH constructor does (no Login
  // needed), then starts the reader.
  TThreadedKorvaneTS3(const std::string& host, uint16_t port, const TSshOptions& ssh, bool logTraffic,
                      int32_t pollInterval = 1000);
  ~TThreadedKorvaneTS3() override;

  // Called on the main thread with each notification, in arrival order.
  TNotifyHandler OnNotify;

  // ---- notifications as event records (korvane/KorvaneTS3Events.h) --------
  // Each is called on the main thread with every event of its kind, right
  // after OnNotify has seen the line, once per "|"-separated entry, in
  // arrival order. A line that is not whole (cut short, a number that is
  // none, a key missing that the event always carries) reaches OnNotify
  // only. Set and cleared from any thread, as OnNotify; the setting when
  // the line is delivered decides. A handler that throws does not keep the
  // line's other handlers from running; the first failure then reaches the
  // caller of ProcessMainThreadQueue, and later lines stay queued for its
  // next call. The events come once the client has registered for their
  // kind (ServerNotifyRegisterServer(), ...).
  TEventHandler<TClientEnterViewEvent> OnClientEnterView;
  TEventHandler<TClientLeftViewEvent> OnClientLeftView;
  TEventHandler<TClientMovedEvent> OnClientMoved;
  TEventHandler<TTextMessageEvent> OnTextMessage;
  TEventHandler<TServerEditedEvent> OnServerEdited;
  TEventHandler<TChannelEditedEvent> OnChannelEdited;
  TEventHandler<TChannelDescriptionChangedEvent> OnChannelDescriptionChanged;
  TEventHandler<TChannelCreatedEvent> OnChannelCreated;
  TEventHandler<TChannelDeletedEvent> OnChannelDeleted;
  TEventHandler<TChannelMovedEvent> OnChannelMoved;
  TEventHandler<TChannelPasswordChangedEvent> OnChannelPasswordChanged;
  TEventHandler<TTokenUsedEvent> OnTokenUsed;

  // ---- reconnecting (off by default) ----------------------------------------
  // With on, a lost connection is made again: after firstPauseMs, then after
  // pauses twice as long as the one before, up to longestPauseMs, for as
  // long as the client lives. On the new connection the session is set up
  // again, as it stood: the login (the password is kept for that in this
  // object's memory only), the selected virtual server ("use") and the
  // notification registrations ("servernotifyregister"), the ones the
  // server accepted on this client after reconnecting was switched on; a
  // refused step counts as a failed attempt. A command on its way when the
  // connection was lost raises TSocketError and is never sent again by the
  // client (it may not be safe to repeat), and so does every command sent
  // until the session stands again. With attempts above 0 the client gives
  // up after that many failed attempts in a row: the connection then stays
  // ended (ReaderStopped() turns true) and OnReconnectFailed is called; a
  // restored session starts the count again.
  //
  // With restoredNeedsProof, a restored session is not yet taken for a
  // success: the count of failed attempts and the pauses start again only
  // once the program calls ReconnectProved() (when a command it cares about
  // was answered, say); a session lost before that counts as one more failed
  // attempt. So a server that takes every connection but drops it soon
  // after still uses the attempts up.
  void SetReconnect(bool on, int32_t firstPauseMs = 1000, int32_t longestPauseMs = 60000, int32_t attempts = 0,
                    bool restoredNeedsProof = false);
  // The session on the current connection does its work: with
  // restoredNeedsProof, the count of failed attempts starts again.
  void ReconnectProved();
  // Called on the main thread, as notifications are: once when the
  // connection is lost (with the reason) while reconnecting is on, and once
  // the session stands again (with an empty text).
  TConnectionHandler OnConnectionLost;
  TConnectionHandler OnConnectionRestored;
  // Called on the main thread when reconnecting gave up (its attempts were
  // used up), with why the last attempt failed.
  TConnectionHandler OnReconnectFailed;

  // Waiting, returns once this caller holds the answer lines; give them back
  // with ReleaseAnswer (command methods do). A thread that still holds an
  // answer when it sends its next waited line gives that answer back first.
  void SendCommand(const std::string& command, bool waitForAnswer, bool appendLineEnd) override;
  // Answer timeout in milliseconds; negative waits without limit. Takes
  // effect at the reader's next silent poll, also for a waiting command.
  void SetTimeout(int32_t milliseconds) override;
  void ReleaseAnswer() override;
  // Sends "quit"; the server closes the connection then, which is no loss
  // to make good: reconnecting is switched off first.
  void Quit() override;
  // As TKorvaneTS3's: the reader thread reads the line, this waits for it.
  std::string Greeting(int32_t timeoutMs) override;

  int32_t Timeout() const { return Timeout_.load(); }
  int32_t PollInterval() const { return PollInterval_; }
  // True once the reader has stopped for good (the connection ended).
  bool ReaderStopped() const { return ReaderStopped_.load(); }

  // ---- several commands in flight (see korvane/KorvaneTS3Async.h) ---------
  // Sends the line (its line end appended) and returns at once; Get() of the
  // future waits for the answer and checks its error line. Throws at once,
  // sending nothing, what SendCommand throws for a line it cannot send. Like
  // a waited command, it is held back while an answer given up on is still
  // to come. The blocking methods may be used meanwhile, from any thread.
  TAnswerFuture<TAnswer> SendCommandAsync(const std::string& command);
  // "banadd"; the future gives the new ban's number.
  TAnswerFuture<int64_t> BanAddAsync(const std::string& ip, const std::string& name, const std::string& uid,
                                     int64_t time, const std::string& banreason);

 protected:
  // Takes the transport (not yet connected), connects it and starts the reader.
  TThreadedKorvaneTS3(std::unique_ptr<platform::Transport> transport, bool logTraffic, int32_t pollInterval);

  uint64_t CurrentAnswerToken() override;
  void ReleaseAnswerToken(uint64_t token) override;

  // One pass of the reader thread: while nobody waits for an answer, what
  // has arrived up to the next line end, or one silent poll.
  void ThreadRun();

  std::unique_ptr<platform::BinarySemaphore> AnswerLock;  // AnswerLines belong to one caller
  std::unique_ptr<TTestThread> ReaderThread;

  std::atomic<int32_t> Timeout_{5000};
  std::atomic<bool> ReaderStopped_{false};
  int32_t PollInterval_ = 1000;

 private:
  // Who sends a line: its answer is nobody's, or a caller waits for it, or
  // it sets a lost session up again.
  enum class Line { Unwaited, Waited, Restoring };
  // What a reading step leaves to do once Hub's lock is let go.
  struct Handover;
  friend TAnswer detail::CollectAnswer(detail::AnswerState& state);

  // Sends a line whose answer a future collects.
  std::shared_ptr<detail::AnswerState> SendForLater(const std::string& command);
  // Logs, enqueues and writes one line, as one step for every sender; a
  // waited line is held back while an answer given up on is still to come.
  // Returns the state a waited line's answer will arrive in.
  std::shared_ptr<detail::AnswerState> Transmit(const std::string& bytes, const std::string& command, Line line);
  // Transmit's step under the wire lock; false when the line is held back.
  bool TryTransmit(const std::string& bytes, const std::shared_ptr<detail::AnswerState>& state, Line line);
  void WaitUntilSendable(Line line);
  // Blocking commands take turns, from their line to their answer.
  void TakeCommandTurn();
  void EndCommandTurn();
  // Blocks until the answer of state has arrived, reading the connection
  // on this thread whenever nobody else does; returns its lines, or throws
  // what ended the wait.
  std::vector<std::string> AwaitAnswer(detail::AnswerState& state);
  // AwaitAnswer, then a flood refusal sent again while flood retry allows,
  // and an accepted line that set up the session remembered for
  // reconnecting; the lines of the last answer.
  std::vector<std::string> AwaitFinalAnswer(detail::AnswerState& state);
  // AwaitFinalAnswer, then the error line checked as the command methods do.
  TAnswer Collect(detail::AnswerState& state);
  // The reader thread after a lost connection: a pause, a new connection,
  // the session set up again (false when a line of it failed).
  void Reconnect();
  // Sets the session up again on a new connection; why a line of it failed,
  // or nothing when it stands.
  std::optional<std::string> RestoreSession();
  // A reconnect attempt failed; gives up once the attempts are used up.
  void AttemptFailed(const std::string& why);
  // Waits for another caller to give the answer lines back, counted in polls
  // like silence; false once that has taken longer than the timeout.
  bool TakeAnswerLines();

  // Reading, by whoever holds the reading (the router says who): one step
  // is what has arrived up to the next line end, or one silent poll. Called
  // without Hub's lock, which a step takes to hand over what it read.
  void ReadStep();
  // A caller holding the reading reads until its own answer is settled.
  void ReadUntilSettled(detail::AnswerState& state);
  Handover TakeUnderLock(uint8_t byte);
  // Under Hub's lock: the complete answer in ReceiveBuffer goes to its waiter.
  Handover RouteAnswer();
  void HandOverLongAnswer(Handover& handover);
  void SilentPoll();
  // The connection is done: every waiting caller is told why, and the
  // reader stops or, with reconnecting on, makes the connection again.
  void EndConnection(const std::string& why, bool close);

  // Who holds the answer lines: (generation << 1) | held. A new generation
  // starts with every answer handed to a caller; only the hold a token names
  // can be released, so a release can never free another caller's answer.
  std::atomic<uint64_t> AnswerHold{0};
  std::atomic<std::thread::id> AnswerHolder{};

  // Serialises senders from the router's word on a line to the end of its
  // write, so that lines leave in the order the router has them.
  std::mutex WireMutex;
  // The lock over the router, ReceiveBuffer and the framing, LastCommand,
  // RawLog and the answer states (never held across a write or a blocking
  // read), and its wake-up; shared with the futures.
  std::shared_ptr<detail::AnswerHub> Hub;
  std::unique_ptr<detail::AnswerRouter> Router;
  // Where the reader thread parks while callers read; woken at teardown and
  // when reconnecting is switched.
  std::condition_variable ReaderPark;

  std::shared_ptr<NotifyDelivery> Delivery;

  // Reconnecting: switched on, its pauses and what the session set up
  // (both under Hub's lock).
  std::atomic<bool> ReconnectOn{false};
  int32_t ReconnectAttempts = 0;  // 0: no limit
  bool RestoredNeedsProof = false;
  std::unique_ptr<detail::ReconnectBackoff> Backoff;
  std::unique_ptr<detail::SessionMemory> Session;
};

}  // namespace korvane
