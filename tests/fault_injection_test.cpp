// Both query clients and ostrak against a hostile peer and a hostile host:
// connections that end in the middle of an answer, answers that trickle,
// never come, come behind garbage, are huge, never end or carry invalid
// UTF-8, a raw log on a full disk, and threads that mix every kind of
// command while notifications storm in. The outcome is always the documented
// error or the right answer, within the timeout plus one poll, never a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "ChildProcess.h"
#include "ClientProbe.h"
#include "TempFolder.h"
#include "platform/MouseCursor.h"
#include "platform/RawLogFile.h"
#include "query/AnswerFields.h"
#include "query/Escaping.h"
#include "errors/Messages.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using Clock = std::chrono::steady_clock;
using Texts = std::vector<std::string>;

// A wait that ends only by the timeout takes at least this long; a test
// that sees its failure sooner knows something else ended the wait.
constexpr int32_t kLongTimeout = 4000;
// Room for a loaded machine (sanitizers, parallel tests) on top of a bound.
constexpr auto kSchedulingSlack = 1500ms;

// The type name of the library error the call raises; empty when it raises none.
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TKorvaneError& error) {
    return error.TypeName();
  }
  return "";
}

// ---- the two client kinds ---------------------------------------------------------

// The plain client reads on the caller's thread; a failed read is a timeout
// and closes the connection, so the late answer can never be taken.
struct PlainClient {
  using Client = test_util::BaseProbe;
  static constexpr const char* kLostConnection = "TTimeoutError";
  static constexpr bool kUsableAfterTimeout = false;
  static constexpr auto kPoll = 0ms;  // each read waits the whole timeout
};

// The threaded client's reader counts silence in polls of 50 ms
// (test_util::Connect); a lost connection releases the caller at once and
// a timed-out command's answer is dropped when it finally comes.
struct ThreadedClient {
  using Client = test_util::ThreadedProbe;
  static constexpr const char* kLostConnection = "TSocketError";
  static constexpr bool kUsableAfterTimeout = true;
  static constexpr auto kPoll = 50ms;
};

struct KindNames {
  template <class Kind>
  static std::string GetName(int) {
    return std::is_same_v<Kind, PlainClient> ? "Plain" : "Threaded";
  }
};

template <class Kind>
class FaultInjection : public ::testing::Test {
 protected:
  using Client = typename Kind::Client;

  static std::unique_ptr<Client> Connect(const FakeQueryServer& peer, int32_t timeout) {
    auto client = test_util::Connect<Client>(peer);
    client->SetTimeout(timeout);
    return client;
  }

  FakeQueryServer server;
};

using ClientKinds = ::testing::Types<PlainClient, ThreadedClient>;
TYPED_TEST_SUITE(FaultInjection, ClientKinds, KindNames);

TYPED_TEST(FaultInjection, ConnectionEndingMidAnswerIsTheDocumentedErrorNeverAHang) {
  struct Case {
    const char* name;
    Reply ending;
  };
  const std::vector<Case> cases = {
      {"FIN before any byte", Reply().Close()},
      {"FIN after a data line", Reply().Bytes("banid=1\n\rerr").Close()},
      {"FIN between LF and CR of the error line", Reply().Bytes("banid=1\n\rerror id=0 msg=ok\n").Close()},
      {"RST before any byte", Reply().Reset()},
      {"RST inside the error line", Reply().Bytes("banid=1\n\rerror id").Reset()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeQueryServer peer;
    auto client = this->Connect(peer, kLongTimeout);
    peer.Script(c.ending);
    int64_t banid = 5;
    const auto start = Clock::now();
    EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), TypeParam::kLostConnection);
    // The end of the connection ended the wait, not the timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLongTimeout));
    EXPECT_EQ(banid, 5);
    // Every later command says the connection is gone, and sends nothing.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.2", "", "", 0, "", banid); }), "TSocketError");
    }
    EXPECT_EQ(peer.ReceivedLines().size(), 1u);
  }
}

TYPED_TEST(FaultInjection, AnswerTrickledByteByByteIsReadWhole) {
  // The whole answer takes several times the timeout; no pause between two
  // bytes comes near it. Multi-byte characters and line ends arrive split.
  auto client = this->Connect(this->server, 100);
  this->server.Script(Reply().Trickle(
      "banid=1 ip=192.0.2.1 reason=sp\\s\xC3\xA4m|banid=2 name=\xF0\x9F\x98\x80 reason=x\n\r"
      "error id=0 msg=ok\n\r",
      2ms));
  TBanListResponse bans;
  client->BanList(bans);
  EXPECT_EQ(bans.banid, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(bans.ip, (Texts{"192.0.2.1", ""}));
  EXPECT_EQ(bans.name, (Texts{"", "\xF0\x9F\x98\x80"}));
  EXPECT_EQ(bans.reason, (Texts{"sp \xC3\xA4m", "x"}));
}

TYPED_TEST(FaultInjection, SilentServerTimesOutWithinTheTimeoutPlusAPoll) {
  constexpr int32_t kTimeout = 200;
  auto client = this->Connect(this->server, kTimeout);
  this->server.Script(Reply().Silence());
  int64_t banid = 5;
  const auto start = Clock::now();
  EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "TTimeoutError");
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kTimeout));
  EXPECT_LT(waited, std::chrono::milliseconds(kTimeout) + TypeParam::kPoll + kSchedulingSlack);
  EXPECT_EQ(banid, 5);
}

// The answer to one command never comes, those to later ones do: each later
// answer would be taken for the one before it. The client ends the
// connection instead and says so (the plain client when the first command
// times out, the threaded one once that answer is overdue by a further
// timeout), so that the caller can connect again.
TYPED_TEST(FaultInjection, AnswerThatNeverComesEndsTheConnection) {
  constexpr int32_t kTimeout = 200;
  auto client = this->Connect(this->server, kTimeout);
  this->server.Script(Reply().Silence());
  int64_t banid = 0;
  EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "TTimeoutError");
  const auto start = Clock::now();
  EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.2", "", "", 0, "", banid); }), "TSocketError");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeout) + TypeParam::kPoll + kSchedulingSlack);
  EXPECT_TRUE(this->server.WaitForDisconnect());
  EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.3", "", "", 0, "", banid); }), "TSocketError");
  EXPECT_EQ(this->server.ReceivedLines().size(), 1u);
}

// Junk the server may put in front of an answer, each followed by the answer
// of a command with data (banadd) and of one without (bandel).
TYPED_TEST(FaultInjection, GarbageBeforeTheAnswerLeavesTheAnswerIntact) {
  struct Case {
    const char* name;
    std::string garbage;
  };
  const std::vector<Case> cases = {
      {"junk lines", "TS3\n\rjunk without fields\n\r\x01\x02\t control bytes\n\r"},
      {"invalid escapes", "msg=\\q\\x\\ trailing\\ banid=\\\n\r"},
      // Only a first line must begin with "error " to end an answer.
      {"a first line error without a blank", "error\n\r"},
      {"a first line that begins with error", "errorjunk=1 id=9\n\r"},
      {"NUL bytes", "nul=\0\0x banid=\0\n\r"s},
      {"a lone CR and a lone LF inside a line", "lone\rcr lone\nlf\n\r"},
      {"CR LF instead of LF CR", "crlf=1\r\ncrlf=2\r\nlfcr=3\n\r"},
  };
  auto client = this->Connect(this->server, kLongTimeout);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->server.Script(Reply().Bytes(c.garbage + "banid=7\n\rerror id=0 msg=ok\n\r"));
    int64_t banid = 0;
    EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "");
    EXPECT_EQ(banid, 7);

    this->server.Script(Reply().Bytes(c.garbage + "error id=0 msg=ok\n\r"));
    EXPECT_EQ(FailureOf([&] { client->BanDel(7); }), "");
  }
  // The same junk arriving unprompted between two commands.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("unprompted: ") + c.name);
    ASSERT_TRUE(this->server.Push(Reply().Bytes(c.garbage)));
    this->server.Script(Reply().Line("banid=8").Ok());
    int64_t banid = 0;
    EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "");
    EXPECT_EQ(banid, 8);
  }
}

// Only LF CR ends a line. A line ended by CR LF is no line of its own to the
// framing, only a break inside the line it starts: right in front of the
// error line it must not hide it, and a first line that reads as an error
// line must not end the answer early, leaving the real error line behind
// for the next command.
TYPED_TEST(FaultInjection, CrLfEndsNoLine) {
  struct Case {
    const char* name;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"a data line ended by CR LF", "crlf=1\r\nerror id=0 msg=ok\n\r"},
      {"a first line error ended by CR LF", "error id=1538 msg=cut\r\nerror id=0 msg=ok\n\r"},
  };
  auto client = this->Connect(this->server, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    this->server.Script(Reply().Bytes(c.answer));
    EXPECT_EQ(FailureOf([&] { client->BanDel(7); }), "");
    this->server.Script(Reply().Line("banid=8").Ok());
    int64_t banid = 0;
    EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "");
    EXPECT_EQ(banid, 8);
  }
}

// Memory stays bounded: an answer may be as large as the maximum, and one
// byte more ends the connection, also when the line simply never ends.
TYPED_TEST(FaultInjection, AnswerBeyondTheMaximumSizeEndsTheConnection) {
  auto client = this->Connect(this->server, kLongTimeout);
  EXPECT_EQ(client->MaxAnswerSize(), size_t{64} << 20);  // far above the 20 MB of 100,000 bans
  const std::string answer = "banid=1 reason=" + std::string(4000, 'x') + "\n\rerror id=0 msg=ok\n\r";
  client->SetMaxAnswerSize(answer.size());
  this->server.Script(Reply().Bytes(answer));
  int64_t banid = 0;
  EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "");
  EXPECT_EQ(banid, 1);

  const std::string half(answer.size() / 2 + 1, 'x');
  this->server.Script(Reply().Bytes(half).Delay(20ms).Bytes(half));
  try {
    client->BanAdd("192.0.2.2", "", "", 0, "", banid);
    ADD_FAILURE() << "an endless line was taken";
  } catch (const TSocketError& error) {
    EXPECT_EQ(error.what(),
              detail::FormatMessage(detail::MessageId::AnswerTooLarge, {static_cast<int64_t>(answer.size())}));
  }
  EXPECT_TRUE(this->server.WaitForDisconnect());
  EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.3", "", "", 0, "", banid); }), "TSocketError");
}

// A client of the given kind whose raw log goes to a file of the test's own.
template <class Client>
class LoggingClient : public Client {
 public:
  using Client::Client;
  void LogTo(const std::string& path) { this->RawLog = std::make_unique<platform::RawLogFile>(path); }
};

// Makes every write to an open file fail as on a full disk, until destroyed:
// its descriptor is pointed at /dev/full meanwhile.
class DiskFull {
 public:
  explicit DiskFull(const std::string& path) {
    const auto file = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(entry.path(), ignored) == file) fd_ = std::stoi(entry.path().filename());
    }
    saved_ = ::dup(fd_);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ::dup2(full, fd_);
    ::close(full);
  }
  ~DiskFull() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  int fd_ = -1;
  int saved_ = -1;
};

// A line whose log write failed is neither sent nor awaited: the client's
// state and the wire agree, and the next command gets its own answer.
TYPED_TEST(FaultInjection, FailedLogWriteLeavesTheClientInStep) {
  test_util::TempFolder folder;
  const std::string log = folder.PathOf("traffic.log");
  auto client = test_util::Connect<LoggingClient<typename TypeParam::Client>>(this->server);
  client->SetTimeout(kLongTimeout);
  client->LogTo(log);
  int64_t banid = 0;
  {
    DiskFull full(log);
    EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "TFileError");
    EXPECT_EQ(FailureOf([&] { client->SendCommand("clientupdate client_nickname=x", false, true); }),
              "TFileError");
  }
  this->server.Script(Reply().Line("banid=9").Ok());
  client->BanAdd("192.0.2.2", "", "", 0, "", banid);
  EXPECT_EQ(banid, 9);
  EXPECT_EQ(this->server.ReceivedLines(), Texts{"banadd ip=192.0.2.2 time=0 banreason="});
  EXPECT_EQ(test_util::TempFolder::Read(log), "banadd ip=192.0.2.2 time=0 banreason=\n\rbanid=9\n\rerror id=0 msg=ok\n\r");
}

// The wait cursor goes back to the default after every line sent, waited
// for or not, answered or timed out.
TYPED_TEST(FaultInjection, WaitCursorIsResetOnEveryWayOut) {
  std::vector<int16_t> shown;
  platform::SetMouseCursorHook([&](int16_t id) { shown.push_back(id); });
  auto client = this->Connect(this->server, 200);
  client->WaitCursor = 7;
  client->SendCommand("clientupdate client_nickname=x", false, true);
  EXPECT_EQ(shown, (std::vector<int16_t>{0}));
  client->Logout();
  EXPECT_EQ(shown, (std::vector<int16_t>{0, 7, 0}));
  this->server.Script(Reply().Silence());
  EXPECT_EQ(FailureOf([&] { client->Logout(); }), "TTimeoutError");
  EXPECT_EQ(shown, (std::vector<int16_t>{0, 7, 0, 7, 0}));
  platform::SetMouseCursorHook(nullptr);
}

// A ban list answer of at least minBytes in one line, and what it must fill.
struct HugeBanList {
  std::string line;
  TBanListResponse expected;
};

HugeBanList MakeBanList(size_t minBytes) {
  HugeBanList list;
  list.line.reserve(minBytes + 256);
  for (int64_t id = 1; list.line.size() < minBytes; ++id) {
    const std::string n = std::to_string(id);
    const std::string ip = "10." + std::to_string(id >> 16) + "." + std::to_string((id >> 8) & 255) + "." +
                           std::to_string(id & 255);
    if (id > 1) list.line += '|';
    list.line += "banid=" + n + " ip=" + ip + " created=1700000000 duration=3600 invokername=server\\sadmin" +
                 " invokercldbid=1 reason=flood\\sprotection\\s#" + n + " enforcements=" + std::to_string(id % 7);
    TBanListResponse& e = list.expected;
    e.banid.push_back(id);
    e.ip.push_back(ip);
    e.created.push_back(1700000000);
    e.duration.push_back(3600);
    e.invokername.push_back("server admin");
    e.invokercldbid.push_back(1);
    e.reason.push_back("flood protection #" + n);
    e.enforcements.push_back(id % 7);
  }
  return list;
}

// Made once for both client kinds: it takes a while under the sanitizers.
const HugeBanList& TenMegabyteBanList() {
  static const HugeBanList list = MakeBanList(10u << 20);
  return list;
}

TYPED_TEST(FaultInjection, TenMegabyteAnswerLineIsReadWhole) {
  const HugeBanList& list = TenMegabyteBanList();
  auto client = this->Connect(this->server, kLongTimeout);
  this->server.Script(Reply().Line(list.line).Ok());
  TBanListResponse bans;
  client->BanList(bans);
  const TBanListResponse& e = list.expected;
  ASSERT_EQ(bans.banid.size(), e.banid.size());
  EXPECT_EQ(bans.banid, e.banid);
  EXPECT_EQ(bans.ip, e.ip);
  EXPECT_EQ(bans.created, e.created);
  EXPECT_EQ(bans.duration, e.duration);
  EXPECT_EQ(bans.invokername, e.invokername);
  EXPECT_EQ(bans.invokercldbid, e.invokercldbid);
  EXPECT_EQ(bans.reason, e.reason);
  EXPECT_EQ(bans.enforcements, e.enforcements);

  // The client is ready for the next command on the same connection.
  int64_t banid = 0;
  this->server.Script(Reply().Line("banid=9").Ok());
  client->BanAdd("192.0.2.1", "", "", 0, "", banid);
  EXPECT_EQ(banid, 9);
}

// One answer line with malformed UTF-8 in it: how it must start and end
// once decoded (the valid text around the bad bytes).
struct BadLine {
  std::string raw;
  std::string start;
  std::string end;
};

// Sends the lines and a data line "banid=7 name=ä" as one answer, and checks
// that every line kept its place, its start and its end.
template <class Client>
void ExpectLinesKept(FakeQueryServer& server, Client& client, const std::vector<BadLine>& lines) {
  std::string answer;
  for (const BadLine& line : lines) answer += line.raw + "\n\r";
  server.Script(Reply().Bytes(answer + "banid=7 name=\xC3\xA4\n\rerror id=0 msg=ok\n\r"));
  client.SendCommand("banlist", true, true);
  // Given back before anything is checked: a failed check must not keep it.
  const Texts got = client.AnswerLines;
  const std::string last = client.LastResponseLine();
  client.ReleaseAnswer();
  ASSERT_EQ(got.size(), lines.size() + 2) << ::testing::PrintToString(got);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(got[i].starts_with(lines[i].start) && got[i].ends_with(lines[i].end))
        << "line " << i << ": " << ::testing::PrintToString(got[i]);
  }
  EXPECT_EQ(last, "banid=7 name=\xC3\xA4");
}

TYPED_TEST(FaultInjection, InvalidUtf8KeepsTheLinesAndTheValidText) {
  auto client = this->Connect(this->server, kLongTimeout);
  ExpectLinesKept(this->server, *client,
                  {
                      {"stray=\x80\xBF ok=1", "stray=", " ok=1"},
                      {"cut2=\xC3", "cut2=", ""},
                      {"cut3=\xE2\x82", "cut3=", ""},
                      {"cut4=\xF0\x9F\x98", "cut4=", ""},
                      {"overlong=\xC0\xAF\xE0\x80\xAF ok=2", "overlong=", " ok=2"},
                      {"ff=\xFF\xFE\xFF ok=\xC3\xA4", "ff=", " ok=\xC3\xA4"},
                      {"\xFF", "", ""},
                      {"lead=\xE2 emoji=\xF0\x9F\x98\x80", "lead=", " emoji=\xF0\x9F\x98\x80"},
                  });
  // The field readers work on the decoded lines as on any other.
  int64_t banid = 0;
  this->server.Script(Reply().Line("banid=\xFF").Line("banid=8 name=\xC3").Ok());
  client->BanAdd("192.0.2.1", "", "", 0, "", banid);
  EXPECT_EQ(banid, 8);
}

// Malformed sequences whose bits spell a line end, a blank or an entry
// separator (overlong forms, a stray continuation byte taken as a lead) must
// not change the answer's structure: what the server sent as one line, one
// entry or one value stays one.
TYPED_TEST(FaultInjection, MalformedBytesNeverBecomeLineEndsOrSeparators) {
  auto client = this->Connect(this->server, kLongTimeout);
  ExpectLinesKept(this->server, *client,
                  {
                      {"overlong_lf=\xC0\x8A tail=1", "overlong_lf=", " tail=1"},
                      {"overlong_cr=\xC0\x8D tail=2", "overlong_cr=", " tail=2"},
                      {"stray_pair_lf=\x80\x8A tail=3", "stray_pair_lf=", " tail=3"},
                  });
  // A blank or "|" made of malformed bytes inside one value would add a field
  // or a whole ban entry.
  this->server.Script(Reply().Line("banid=1 reason=a\xC0\xA0" "banid=666|banid=2 reason=b\xC1\xBC" "banid=667").Ok());
  TBanListResponse bans;
  client->BanList(bans);
  ASSERT_EQ(bans.banid, (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(bans.reason[0].ends_with("banid=666")) << bans.reason[0];
  EXPECT_TRUE(bans.reason[1].ends_with("banid=667")) << bans.reason[1];
}

// ---- the threaded client under a storm of notifications --------------------------

TEST(FaultInjectionThreaded, NotificationStormWhileFourThreadsSendCommands) {
  constexpr int kThreads = 4, kBansPerThread = 100, kPushed = 1000;
  FakeQueryServer server;
  // The ban number repeats the ip, so each answer names its command. Every
  // answer carries a notification between its data and its error line; the
  // server answers one line after another, so their numbers are in order.
  std::atomic<int> inAnswer{0};
  server.SetHandler([&](const std::string& line) {
    return Reply()
        .Line("banid=" + detail::ReadStr("ip", line))
        .Line("notifyclientmoved ctid=1 reasonid=0 seq=" + std::to_string(inAnswer++))
        .Ok();
  });
  // Declared before the client, whose destruction may still deliver.
  const auto mainThread = std::this_thread::get_id();
  std::vector<int> pushedSeen, inAnswerSeen;
  bool allOnMainThread = true;
  auto client = test_util::Connect<TThreadedKorvaneTS3>(server);
  client->OnNotify = [&](const std::string& name, const std::string& data) {
    allOnMainThread = allOnMainThread && std::this_thread::get_id() == mainThread;
    const int seq = static_cast<int>(detail::ReadInt("seq", data));
    (name == "notifytextmessage" ? pushedSeen : inAnswerSeen).push_back(seq);
  };

  std::atomic<int> wrongAnswers{0}, failures{0}, running{kThreads + 1};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int seq = 0; seq < kPushed; ++seq) {
      server.Push(Reply().Line("notifytextmessage targetmode=3 msg=storm\\s" + std::to_string(seq) +
                               " seq=" + std::to_string(seq)));
    }
    --running;
  });
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBansPerThread; ++i) {
        const int64_t id = t * 1000 + i;
        int64_t banid = 0;
        try {
          client->BanAdd(std::to_string(id), "", "", 0, "", banid);
          if (banid != id) ++wrongAnswers;
        } catch (const TKorvaneError&) {
          ++failures;
        }
      }
      --running;
    });
  }

  // This thread is the main thread: it delivers while the others work, and
  // then until every notification has come or a generous deadline passed.
  const size_t expected = kPushed + kThreads * kBansPerThread;
  const auto deadline = Clock::now() + 60s;
  while ((running > 0 || pushedSeen.size() + inAnswerSeen.size() < expected) && Clock::now() < deadline) {
    if (ProcessMainThreadQueue() == 0) std::this_thread::sleep_for(1ms);
  }
  for (auto& thread : threads) thread.join();
  ProcessMainThreadQueue();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(wrongAnswers, 0);
  EXPECT_TRUE(allOnMainThread);
  std::vector<int> pushedOrder(kPushed), inAnswerOrder(kThreads * kBansPerThread);
  for (size_t i = 0; i < pushedOrder.size(); ++i) pushedOrder[i] = static_cast<int>(i);
  for (size_t i = 0; i < inAnswerOrder.size(); ++i) inAnswerOrder[i] = static_cast<int>(i);
  EXPECT_EQ(pushedSeen, pushedOrder);      // each once, in the order sent
  EXPECT_EQ(inAnswerSeen, inAnswerOrder);
}

// Four threads mix commands they wait for, lines they do not wait for and one
// command whose answer comes only after its timeout, while notifications
// arrive inside answers and on their own. The server repeats every line in
// its answer, so each caller can tell whether the answer it got is its own.
TEST(FaultInjectionThreaded, FourThreadsMixingEveryKindOfCommandEachGetTheirOwnAnswers) {
  constexpr int kThreads = 4, kRounds = 60, kPushed = 200;
  constexpr int32_t kTimeout = 1000;
  FakeQueryServer server;
  std::atomic<int> inAnswer{0};
  server.SetHandler([&](const std::string& line) {
    Reply reply;
    // Late by half a timeout more than the timeout: given up on, then dropped.
    if (line.starts_with("slow")) reply.Delay(std::chrono::milliseconds(kTimeout * 3 / 2));
    return reply.Line("echo=" + detail::EscapeValue(line))
        .Line("notifyclientmoved ctid=1 reasonid=0 seq=" + std::to_string(inAnswer++))
        .Ok();
  });
  std::vector<int> pushedSeen, inAnswerSeen;
  auto client = test_util::Connect<TThreadedKorvaneTS3>(server);
  client->SetTimeout(kTimeout);
  client->OnNotify = [&](const std::string& name, const std::string& data) {
    const int seq = static_cast<int>(detail::ReadInt("seq", data));
    (name == "notifytextmessage" ? pushedSeen : inAnswerSeen).push_back(seq);
  };

  std::atomic<int> wrongAnswers{0}, timeouts{0}, otherFailures{0}, running{kThreads + 1};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int seq = 0; seq < kPushed; ++seq) {
      server.Push(Reply().Line("notifytextmessage targetmode=3 seq=" + std::to_string(seq)));
    }
    --running;
  });
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string line = "t=" + std::to_string(t) + " i=" + std::to_string(i);
        try {
          if (t == 0 && i == kRounds / 2) {
            client->SendCommand("slow " + line, true, true);
            client->ReleaseAnswer();
          } else if (i % 3 == 2) {
            client->SendCommand("note " + line, false, true);
          } else {
            client->SendCommand("cmd " + line, true, true);
            if (client->GetStr("echo") != "cmd " + line) ++wrongAnswers;
            client->ReleaseAnswer();
          }
        } catch (const TTimeoutError&) {
          ++timeouts;
        } catch (const TKorvaneError&) {
          ++otherFailures;
        }
      }
      --running;
    });
  }

  // This thread is the main thread: it delivers while the others work, and
  // then until every notification has come or a generous deadline passed.
  const size_t expected = kPushed + kThreads * kRounds;
  const auto deadline = Clock::now() + 60s;
  while ((running > 0 || pushedSeen.size() + inAnswerSeen.size() < expected) && Clock::now() < deadline) {
    if (ProcessMainThreadQueue() == 0) std::this_thread::sleep_for(1ms);
  }
  for (auto& thread : threads) thread.join();
  ProcessMainThreadQueue();

  EXPECT_EQ(wrongAnswers, 0);
  EXPECT_EQ(timeouts, 1);  // the slow command, and only it
  EXPECT_EQ(otherFailures, 0);
  std::vector<int> pushedOrder(kPushed), inAnswerOrder(kThreads * kRounds);
  for (size_t i = 0; i < pushedOrder.size(); ++i) pushedOrder[i] = static_cast<int>(i);
  for (size_t i = 0; i < inAnswerOrder.size(); ++i) inAnswerOrder[i] = static_cast<int>(i);
  EXPECT_EQ(pushedSeen, pushedOrder);
  EXPECT_EQ(inAnswerSeen, inAnswerOrder);
}

// ---- ostrak ------------------------------------------------------------------------

#if defined(OSTRAK_BINARY)

using test_util::ChildProcess;

// ostrak in a folder of its own with two entries to ban, against a fake
// server that accepts the login and the server selection, holds no bans and
// answers every ban as the test says. A lost connection ends the run.
class OstrakFaults : public ::testing::Test {
 protected:
  OstrakFaults() {
    test_util::CopyProgram(folder_, OSTRAK_BINARY, "ostrak");
    folder_.Write("ostrak.ini", "[Settings]\nHost=127.0.0.1\nPort=" + std::to_string(server_.Port()) +
                                    "\nPass=secret\nDuration=60\nReconnect=0\n");
    folder_.Write("Ostrak.txt", "192.0.2.10\n192.0.2.11\n");
    server_.OnConnect(Reply().Line("TS3").Line("Welcome to the query interface."));
  }

  void AnswerBansWith(const Reply& banAnswer) {
    server_.SetHandler([banAnswer](const std::string& line) {
      return line.starts_with("banadd ") ? banAnswer : Reply().Ok();
    });
  }

  ChildProcess Start() { return ChildProcess(folder_.PathOf("ostrak"), {}, folder_.PathOf("stderr.txt")); }

  // What ostrak prints up to the failure of its first ban.
  static std::string UntilTheFirstBan() { return "Connecting... OK\nLogging in... OK\nBanning 192.0.2.10..."; }

  // The report of the failed first ban as ostrak prints it: type name,
  // message, lines ended by LF, then where to resume.
  static std::string FailureLine(const char* typeName, const std::string& message) {
    std::string line = std::string(typeName) + ": " + message + "\n";
    for (size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at)) line.erase(at, 1);
    return line +
           "Stopped at entry 1 of 2: --from 1 resumes there; what the server already holds is skipped, so no ban is "
           "doubled\n";
  }

  void ExpectOnlyTheFirstBanSent() {
    EXPECT_EQ(server_.ReceivedLines(), (Texts{"login client_login_name=serveradmin client_login_password=secret",
                                             "use sid=1", "banlist", "banadd ip=192.0.2.10 time=60 banreason="}));
  }

  test_util::TempFolder folder_;
  FakeQueryServer server_;
};

struct OstrakEnding {
  const char* name;
  Reply ending;
};

void PrintTo(const OstrakEnding& ending, std::ostream* out) { *out << ending.name; }

class OstrakConnectionEnds : public OstrakFaults, public ::testing::WithParamInterface<OstrakEnding> {};

TEST_P(OstrakConnectionEnds, OnABanReportsTheLostConnectionAndExitsWithOne) {
  AnswerBansWith(GetParam().ending);
  ChildProcess ostrak = Start();
  ostrak.Input("\n");  // Enter for the final wait, typed ahead
  EXPECT_EQ(ostrak.Finish(), 1);
  EXPECT_EQ(ostrak.Output(),
            UntilTheFirstBan() +
                FailureLine("TSocketError", detail::FormatMessage(detail::MessageId::ConnectionLost)))
      << ostrak.ErrorOutput();
  ExpectOnlyTheFirstBanSent();
}

INSTANTIATE_TEST_SUITE_P(
    FaultInjection, OstrakConnectionEnds,
    ::testing::Values(OstrakEnding{"ClosedWithoutAnswer", Reply().Close()},
                      OstrakEnding{"ClosedMidAnswer", Reply().Bytes("banid=1\n\rerror id=0").Close()},
                      OstrakEnding{"ResetMidAnswer", Reply().Bytes("banid=1\n\rerr").Reset()}),
    [](const ::testing::TestParamInfo<OstrakEnding>& info) { return std::string(info.param.name); });

TEST_F(OstrakFaults, SilentServerOnABanIsATimeoutAfterFiveToSixSeconds) {
  AnswerBansWith(Reply().Silence());
  ChildProcess ostrak = Start();
  ostrak.Input("\n");  // Enter for the final wait, typed ahead
  ASSERT_TRUE(server_.WaitForLines(4, test_util::kPatience));
  const auto banSent = Clock::now();
  ASSERT_TRUE(ostrak.WaitForOutput("TTimeoutError")) << ostrak.Output() << ostrak.ErrorOutput();
  const auto waited = Clock::now() - banSent;
  EXPECT_GE(waited, 5s);
  EXPECT_LT(waited, 6s + kSchedulingSlack);  // ostrak polls once a second
  EXPECT_EQ(ostrak.Finish(), 1);
  // The advice names ostrak's own settings where the library's names another program's.
  std::string message = TTimeoutError().what();
  const std::string otherProgramsSetting = "erhöhe die „Befehle bis Flood“.";
  message.replace(message.find(otherProgramsSetting), otherProgramsSetting.size(),
                  "begrenze mit FloodCommands und FloodSeconds in den Einstellungen, wie viele Befehle ostrak sendet.");
  EXPECT_EQ(ostrak.Output(), UntilTheFirstBan() + FailureLine("TTimeoutError", message));
  ExpectOnlyTheFirstBanSent();
}

#endif  // OSTRAK_BINARY

}  // namespace
}  // namespace korvane
