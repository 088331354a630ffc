// Both query clients over SSH, against real SSH servers on 127.0.0.1:
//   - OpenSSH's sshd, made for each test, whose sessions run the simulated
//     query server on standard input and output: full sessions logged in by
//     the SSH login, host keys checked against known-hosts files, refused
//     logins;
//   - a small server on libssh's server side that relays its channel to the
//     scriptable fake server: password logins (sshd checks passwords against
//     the machine's accounts) and connections that end mid-answer or fall
//     silent, which must end as they do over TCP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/KorvaneTS3.h"
#include "korvane/KorvaneTS3P.h"
#include "ssh_peers/LibsshServer.h"
#include "ssh_peers/SimulatedServerBehindSshd.h"
#include "ssh_peers/SshdServer.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using test_util::LibsshServer;
using test_util::MakeTestKey;
using test_util::SshdServer;
using test_util::TempFolder;
using Clock = std::chrono::steady_clock;

// The type name of the library error the call raises; empty when it raises none.
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TKorvaneError& error) {
    return error.TypeName();
  }
  return "";
}

// The threaded client with short polls, which pace its timeouts and nothing else.
std::unique_ptr<TThreadedKorvaneTS3> ConnectThreaded(uint16_t port, const TSshOptions& ssh) {
  return std::make_unique<TThreadedKorvaneTS3>("127.0.0.1", port, ssh, false, 50);
}
std::unique_ptr<TKorvaneTS3> ConnectPlain(uint16_t port, const TSshOptions& ssh) {
  return std::make_unique<TKorvaneTS3>("127.0.0.1", port, ssh, false);
}

#if defined(SIMULATED_SERVER_BINARY)

class OverOpenSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = SshdServer::Unavailable(); !why.empty()) GTEST_SKIP() << "sshd cannot run: " << why;
    server_ = std::make_unique<test_util::SimulatedServerBehindSshd>(folder_);
    sshd_ = &server_->Sshd();
  }

  TSshOptions KeyLogin() const { return server_->KeyLogin(); }
  std::string ServerLog() const { return server_->ServerLog(); }

  TempFolder folder_;
  std::unique_ptr<test_util::SimulatedServerBehindSshd> server_;
  SshdServer* sshd_ = nullptr;
};

// The SSH login is the query login: no Login, and the session acts as the
// SSH user at once. Ends the session (the server then logs the bans it held).
template <class Client>
void RunSession(Client& client, const std::string& address) {
  TWhoAmIResponse me;
  client.WhoAmI(me);
  EXPECT_EQ(me.client_login_name, SshdServer::User());
  client.Use(int64_t{2}, false);
  int64_t banid = 0;
  client.BanAdd(address, "", "", 60, "over ssh", banid);
  TBanListResponse bans;
  client.BanList(bans);
  EXPECT_THAT(bans.ip, ::testing::ElementsAre(address));
  EXPECT_THAT(bans.reason, ::testing::ElementsAre("over ssh"));
  EXPECT_EQ(FailureOf([&] { client.Use(int64_t{3}, false); }), "TTS3Error");  // the server's refusals still arrive
}

TEST_F(OverOpenSsh, BothClientsRunAFullSessionLoggedInByTheSshLogin) {
  {
    auto plain = ConnectPlain(sshd_->Port(), KeyLogin());
    RunSession(*plain, "192.0.2.1");
  }
  {
    auto threaded = ConnectThreaded(sshd_->Port(), KeyLogin());
    RunSession(*threaded, "192.0.2.2");
  }
  // Each session's server ends with its session and tells what it held.
  const std::string lastHeld = "banid=1 server=2 ip=\"192.0.2.2\" time=60 reason=\"over ssh\"";
  const auto deadline = Clock::now() + test_util::kPatience;
  while (ServerLog().find(lastHeld) == std::string::npos && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_THAT(ServerLog(), HasSubstr("banid=1 server=2 ip=\"192.0.2.1\" time=60 reason=\"over ssh\""));
  EXPECT_THAT(ServerLog(), HasSubstr(lastHeld));
  EXPECT_THAT(ServerLog(), ::testing::Not(HasSubstr("login as")));
}

TEST_F(OverOpenSsh, HostKeyIsAcceptedOnlyWhenListedOrNamedByTheCaller) {
  const std::string serverKey = sshd_->HostKey().fingerprint;
  const auto otherKey = MakeTestKey(folder_, "other-key");
  const std::string listed = test_util::KnownHostsLine(sshd_->Port(), sshd_->HostKey());
  const std::string otherListed = test_util::KnownHostsLine(sshd_->Port(), otherKey);
  const std::string otherPort = "[127.0.0.1]:1 " + sshd_->HostKey().publicKey + "\n";
  struct Case {
    const char* name;
    std::optional<std::string> knownHosts;  // nothing: the file does not exist
    std::string accepted;
    const char* failure;  // "", "unknown" or "changed"
  };
  const std::vector<Case> cases = {
      {"listed", listed, "", ""},
      {"empty file", "", "", "unknown"},
      {"no file", std::nullopt, "", "unknown"},
      {"listed for another port only", otherPort, "", "unknown"},
      {"another key listed", otherListed, "", "changed"},
      {"unknown but accepted", "", serverKey, ""},
      {"changed but accepted", otherListed, serverKey, ""},
      {"another fingerprint accepted", "", otherKey.fingerprint, "unknown"},
  };
  int connected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSshOptions ssh = KeyLogin();
    ssh.knownHostsFile = c.knownHosts ? folder_.Write("checked_hosts", *c.knownHosts) : folder_.PathOf("nowhere");
    ssh.acceptedHostKey = c.accepted;
    try {
      auto client = ConnectPlain(sshd_->Port(), ssh);
      TWhoAmIResponse me;
      client->WhoAmI(me);
      ++connected;
      EXPECT_STREQ(c.failure, "");
    } catch (const THostKeyError& refused) {
      EXPECT_EQ(refused.Changed(), std::string(c.failure) == "changed");
      EXPECT_EQ(refused.Fingerprint(), serverKey);
      EXPECT_THAT(refused.what(), HasSubstr(serverKey));
      EXPECT_THAT(refused.what(), HasSubstr(ssh.knownHostsFile));
    }
  }
  // A refused key ends the connection before the login: no session ran.
  size_t accepted = 0;
  for (size_t at = sshd_->Log().find("Accepted publickey"); at != std::string::npos;
       at = sshd_->Log().find("Accepted publickey", at + 1)) {
    ++accepted;
  }
  EXPECT_EQ(accepted, static_cast<size_t>(connected));
}

TEST_F(OverOpenSsh, AcceptedHostKeyIsRememberedWhenAsked) {
  TSshOptions ssh = KeyLogin();
  ssh.knownHostsFile = folder_.Write("remembering_hosts", "");
  ssh.acceptedHostKey = sshd_->HostKey().fingerprint;
  ssh.rememberAcceptedHostKey = true;
  ConnectThreaded(sshd_->Port(), ssh);
  ssh.acceptedHostKey.clear();
  EXPECT_EQ(FailureOf([&] { ConnectPlain(sshd_->Port(), ssh); }), "");
}

TEST_F(OverOpenSsh, RefusedLoginIsTheAuthenticationErrorAndAnUnreadableKeyAFileError) {
  const auto strangerKey = MakeTestKey(folder_, "stranger-key");
  struct Case {
    const char* name;
    std::function<void(TSshOptions&)> change;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"wrong password", [](TSshOptions& ssh) { ssh.keyFile.clear(), ssh.password = "wrong"; }, "TAuthenticationError"},
      {"key not authorized", [&](TSshOptions& ssh) { ssh.keyFile = strangerKey.privateKeyFile; },
       "TAuthenticationError"},
      {"key not authorized, wrong password",
       [&](TSshOptions& ssh) { ssh.keyFile = strangerKey.privateKeyFile, ssh.password = "wrong"; },
       "TAuthenticationError"},
      {"missing key file", [&](TSshOptions& ssh) { ssh.keyFile = folder_.PathOf("no-such-key"); }, "TFileError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSshOptions ssh = KeyLogin();
    c.change(ssh);
    try {
      ConnectThreaded(sshd_->Port(), ssh);
      ADD_FAILURE() << "connected";
    } catch (const TKorvaneError& refused) {
      EXPECT_STREQ(refused.TypeName(), c.failure);
      if (std::string(c.failure) == "TAuthenticationError") {
        EXPECT_THAT(refused.what(), HasSubstr(ssh.user));
      }
      EXPECT_THAT(refused.what(), ::testing::Not(HasSubstr("wrong")));  // never the password
    }
  }
  EXPECT_EQ(ServerLog(), "");  // no session ran
}

// With both a key and a password the key is tried first: a working key
// logs in and the password, wrong here, is never sent.
TEST_F(OverOpenSsh, AWorkingKeyLogsInWithoutThePasswordBeingTried) {
  TSshOptions ssh = KeyLogin();
  ssh.password = "wrong";
  EXPECT_EQ(FailureOf([&] { ConnectThreaded(sshd_->Port(), ssh); }), "");
  const auto deadline = Clock::now() + test_util::kPatience;
  while (sshd_->Log().find("Accepted publickey") == std::string::npos && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_THAT(sshd_->Log(), HasSubstr("Accepted publickey"));
  EXPECT_THAT(sshd_->Log(), ::testing::Not(HasSubstr("password")));
}

#endif  // SIMULATED_SERVER_BINARY

// ---- against the libssh server in front of the fake server ------------------------

class OverLibsshServer : public ::testing::Test {
 protected:
  OverLibsshServer() { query_.OnConnect(Reply().Line("TS3").Line("Welcome to the query interface.")); }

  TSshOptions PasswordLogin(const std::string& password = "secret") const {
    TSshOptions ssh;
    ssh.user = "serveradmin";
    ssh.password = password;
    ssh.knownHostsFile = ssh_.KnownHostsFile();
    return ssh;
  }

  TempFolder folder_;
  FakeQueryServer query_;
  LibsshServer ssh_{folder_, "serveradmin", "secret", query_.Port()};
};

TEST_F(OverLibsshServer, PasswordLoginCarriesTheQueryTrafficUnchanged) {
  query_.Script(Reply().Line("banid=7").Ok());
  query_.Script(Reply().Line("notifyserveredited reasonid=10").Line("banid=8").Ok());
  auto client = ConnectThreaded(ssh_.Port(), PasswordLogin());
  int64_t banid = 0;
  client->BanAdd("192.0.2.1", "", "", 0, "sp\xC3\xA4m", banid);
  EXPECT_EQ(banid, 7);
  client->BanAdd("192.0.2.2", "", "", 0, "", banid);
  EXPECT_EQ(banid, 8);
  // No login: the SSH login made it.
  EXPECT_EQ(query_.ReceivedBytes(),
            "banadd ip=192.0.2.1 time=0 banreason=sp\xC3\xA4m\n\rbanadd ip=192.0.2.2 time=0 banreason=\n\r");
  client.reset();  // the server serves one session at a time
  EXPECT_EQ(FailureOf([&] { ConnectPlain(ssh_.Port(), PasswordLogin("wrong")); }), "TAuthenticationError");
}

// The key comes first, and only a refused key lets the password try: a key
// file that cannot be read is the caller's mistake and stops the login
// before the password is sent, right as the password may be.
TEST_F(OverLibsshServer, ThePasswordIsTriedOnlyAfterTheKeyWasRefused) {
  const auto refusedKey = MakeTestKey(folder_, "refused-key");
  struct Case {
    const char* name;
    std::string keyFile;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"a key the server refuses", refusedKey.privateKeyFile, ""},
      {"a missing key file", folder_.PathOf("no-such-key"), "TFileError"},
      {"a key file that holds no key", folder_.Write("not-a-key", "not a key\n"), "TFileError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSshOptions ssh = PasswordLogin();
    ssh.keyFile = c.keyFile;
    EXPECT_EQ(FailureOf([&] { ConnectPlain(ssh_.Port(), ssh); }), c.failure);
  }
}

// The query session's first line is the query server's greeting, on both
// clients, and the commands after it get their own answers.
TEST_F(OverLibsshServer, GreetingIsTheQuerySessionsFirstLine) {
  query_.SetHandler([](const std::string&) { return Reply().Line("banid=9").Ok(); });
  {
    auto plain = ConnectPlain(ssh_.Port(), PasswordLogin());
    EXPECT_EQ(plain->Greeting(5000), "TS3");
    int64_t banid = 0;
    plain->BanAdd("192.0.2.1", "", "", 0, "", banid);
    EXPECT_EQ(banid, 9);
  }
  auto threaded = ConnectThreaded(ssh_.Port(), PasswordLogin());
  EXPECT_EQ(threaded->Greeting(5000), "TS3");
  int64_t banid = 0;
  threaded->BanAdd("192.0.2.2", "", "", 0, "", banid);
  EXPECT_EQ(banid, 9);
}

// libssh's session is not thread-safe: the reader reads while callers write
// from several threads, and notifications come in between.
TEST_F(OverLibsshServer, ThreadsSendingAtOnceEachGetTheirOwnAnswer) {
  query_.SetHandler([](const std::string& line) {
    // "banadd ip=192.0.2.<n> ..." is answered with banid n, behind a notification.
    const size_t from = line.find("192.0.2.") + 8;
    const std::string n = line.substr(from, line.find(' ', from) - from);
    return Reply().Line("notifyclientleftview clid=" + n).Line("banid=" + n).Ok();
  });
  auto client = ConnectThreaded(ssh_.Port(), PasswordLogin());
  std::atomic<int> notifications{0};
  client->OnNotify = [&](const std::string&, const std::string&) { ++notifications; };
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int n = t * kEach + i;
        int64_t banid = -1;
        client->BanAdd("192.0.2." + std::to_string(n), "", "", 0, "", banid);
        if (banid != n) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  const auto deadline = Clock::now() + test_util::kPatience;
  while (notifications < kThreads * kEach && Clock::now() < deadline) ProcessMainThreadQueue();
  EXPECT_EQ(notifications, kThreads * kEach);
}

// ---- connections that end or fall silent, as over TCP ------------------------------

// What each client kind raises over TCP (see fault_injection_test.cpp): the
// plain client a timeout for a connection lost while it waits, the threaded
// one a socket error.
struct PlainKind {
  static std::unique_ptr<TKorvaneTS3> Connect(uint16_t port, const TSshOptions& ssh) { return ConnectPlain(port, ssh); }
  static constexpr const char* kLostConnection = "TTimeoutError";
  static constexpr auto kPoll = 0ms;
};
struct ThreadedKind {
  static std::unique_ptr<TThreadedKorvaneTS3> Connect(uint16_t port, const TSshOptions& ssh) {
    return ConnectThreaded(port, ssh);
  }
  static constexpr const char* kLostConnection = "TSocketError";
  static constexpr auto kPoll = 50ms;
};
struct KindNames {
  template <class Kind>
  static std::string GetName(int) {
    return std::is_same_v<Kind, PlainKind> ? "Plain" : "Threaded";
  }
};

template <class Kind>
class SshFaults : public OverLibsshServer {};
using Kinds = ::testing::Types<PlainKind, ThreadedKind>;
TYPED_TEST_SUITE(SshFaults, Kinds, KindNames);

constexpr int32_t kLongTimeout = 4000;
constexpr auto kSchedulingSlack = 1500ms;

TYPED_TEST(SshFaults, ConnectionEndingMidAnswerIsTheDocumentedErrorNeverAHang) {
  struct Case {
    const char* name;
    Reply ending;
  };
  // Close: the query session ends, so does the channel; Reset: the SSH
  // connection drops without a goodbye.
  const std::vector<Case> cases = {
      {"channel ends before any byte", Reply().Close()},
      {"channel ends after a data line", Reply().Bytes("banid=1\n\rerr").Close()},
      {"connection drops before any byte", Reply().Reset()},
      {"connection drops inside the error line", Reply().Bytes("banid=1\n\rerror id").Reset()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = TypeParam::Connect(this->ssh_.Port(), this->PasswordLogin());
    client->SetTimeout(kLongTimeout);
    this->query_.ClearReceived();
    this->query_.Script(c.ending);
    int64_t banid = 5;
    const auto start = Clock::now();
    EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), TypeParam::kLostConnection);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLongTimeout));  // the end ended the wait
    EXPECT_EQ(banid, 5);
    EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.2", "", "", 0, "", banid); }), "TSocketError");
    EXPECT_EQ(this->query_.ReceivedLines().size(), 1u);
  }
}

TYPED_TEST(SshFaults, SilentServerTimesOutWithinTheTimeoutPlusAPoll) {
  constexpr int32_t kTimeout = 200;
  auto client = TypeParam::Connect(this->ssh_.Port(), this->PasswordLogin());
  client->SetTimeout(kTimeout);
  this->query_.Script(Reply().Silence());
  int64_t banid = 5;
  const auto start = Clock::now();
  EXPECT_EQ(FailureOf([&] { client->BanAdd("192.0.2.1", "", "", 0, "", banid); }), "TTimeoutError");
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kTimeout));
  EXPECT_LT(waited, std::chrono::milliseconds(kTimeout) + TypeParam::kPoll + kSchedulingSlack);
  EXPECT_EQ(banid, 5);
}

}  // namespace
}  // namespace korvane
