// ostrak with Protocol=ssh, the real binary as a child process: against sshd
// in front of the simulated server (a full run logged in by a key, and the
// failures an administrator meets first), and against the libssh server in
// front of the fake server, which shows what crossed the wire after a
// password login.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "breaking_proxy/BreakingProxy.h"
#include "fake_server/FakeQueryServer.h"
#include "ssh_peers/LibsshServer.h"
#include "ssh_peers/SimulatedServerBehindSshd.h"

#if defined(OSTRAK_BINARY) && defined(SIMULATED_SERVER_BINARY)

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using korvane::testing::FakeQueryServer;
using korvane::testing::Reply;
using test_util::ChildProcess;
using test_util::SshdServer;
using test_util::TempFolder;

// ostrak in a folder of its own, given Enter at once; its exit code.
class OstrakRunner {
 public:
  OstrakRunner() { test_util::CopyProgram(folder_, OSTRAK_BINARY, "ostrak"); }

  int Run(const std::string& settings, const std::string& list) {
    folder_.Write("ostrak.ini", "[Settings]\n" + settings);
    folder_.Write("Ostrak.txt", list);
    ChildProcess ostrak(folder_.PathOf("ostrak"), {}, folder_.PathOf("stderr.txt"));
    ostrak.Input("\n");
    const int exitCode = ostrak.Finish();
    output_ = ostrak.Output();
    return exitCode;
  }
  const std::string& Output() const { return output_; }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::string output_;
};

const std::string kConnectedAndLoggedIn = "Connecting... OK\nLogging in... OK\n";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class OstrakOverOpenSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = SshdServer::Unavailable(); !why.empty()) GTEST_SKIP() << "sshd cannot run: " << why;
    server_ = std::make_unique<test_util::SimulatedServerBehindSshd>(serverFolder_);
  }

  // Protocol, host, port and user of the sshd, then the rest.
  std::string Settings(const std::string& rest) const {
    return "Protocol=ssh\nHost=127.0.0.1\nPort=" + std::to_string(server_->Sshd().Port()) +
           "\nUser=" + SshdServer::User() + "\n" + rest;
  }
  // The test's client key, and a known-hosts file (the one listing the sshd's key unless given).
  std::string KeyLogin(const std::string& knownHosts = "") const {
    return "KeyFile=" + server_->Sshd().ClientKey().privateKeyFile +
           "\nKnownHosts=" + (knownHosts.empty() ? server_->Sshd().KnownHostsFile() : knownHosts) + "\n";
  }

  TempFolder serverFolder_;
  std::unique_ptr<test_util::SimulatedServerBehindSshd> server_;
  OstrakRunner ostrak_;
};

TEST_F(OstrakOverOpenSsh, BansTheListLoggedInByTheSshLogin) {
  ASSERT_EQ(ostrak_.Run(Settings(KeyLogin() + "Server=2\nDuration=3600\nReason=demo ban\n"),
                        "192.0.2.10\n2001:db8::7\n198.51.100.23\n"),
            0)
      << ostrak_.Output();
  EXPECT_EQ(ostrak_.Output(), kConnectedAndLoggedIn +
                                  "Banning 192.0.2.10... OK\nBanning 2001:db8::7... OK\nBanning 198.51.100.23... OK\n"
                                  "Done\n");
  // The server's session ended with ostrak's and told what it held. It may
  // still be writing when ostrak has ended: waited for up to its last ban.
  const std::string lastBanHeld = "server=2 ip=\"198.51.100.23\" time=3600 reason=\"demo ban\"\n";
  const auto deadline = std::chrono::steady_clock::now() + test_util::kPatience;
  while (server_->ServerLog().find(lastBanHeld) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string log = server_->ServerLog();
  EXPECT_THAT(log, HasSubstr("bans held: 3"));
  EXPECT_THAT(log, HasSubstr(lastBanHeld));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("login as")));  // no login was sent
}

// Pointed at the SSH port with the raw protocol, ostrak names the SSH
// server that answered at once, rather than timing out its login.
TEST_F(OstrakOverOpenSsh, RawProtocolAtTheSshPortNamesTheSshServer) {
  const std::string port = std::to_string(server_->Sshd().Port());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ostrak_.Run("Protocol=raw\nHost=127.0.0.1\nPort=" + port + "\nPass=secret\n", "192.0.2.10\n"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_THAT(ostrak_.Output(),
              AllOf(StartsWith("Connecting...TSocketError: No query server answered at 127.0.0.1:" + port +
                               " but an SSH server (SSH-2.0-OpenSSH"),
                    EndsWith("); check Port and Protocol in [Settings]\n")));
  EXPECT_EQ(std::count(ostrak_.Output().begin(), ostrak_.Output().end(), '\n'), 1);
}

// A run over SSH while the settings file is saved again and again bans
// every entry all the same.
TEST_F(OstrakOverOpenSsh, SettingsSavedWhileBanningBreakNoWait) {
  constexpr int kBans = 200;
  std::string list;
  std::string expected = kConnectedAndLoggedIn;
  for (int i = 0; i < kBans; ++i) {
    const std::string entry = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    list += entry + "\n";
    expected += "Banning " + entry + "... OK\n";
  }
  const std::string settings = "[Settings]\n" + Settings(KeyLogin() + "Duration=60\nReason=saved\n");
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    // Saved as editors do, by replacing the file: each read finds it whole.
    while (!stop) {
      ostrak_.Folder().Write("saving.ini", settings);
      std::rename(ostrak_.Folder().PathOf("saving.ini").c_str(), ostrak_.Folder().PathOf("ostrak.ini").c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int exitCode = ostrak_.Run(settings.substr(std::string("[Settings]\n").size()), list);
  stop = true;
  editor.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(ostrak_.Output(), expected + "Done\n");
}

TEST_F(OstrakOverOpenSsh, FailuresAreReportedAtTheirStep) {
  const std::string fingerprint = server_->Sshd().HostKey().fingerprint;
  const std::string emptyKnownHosts = serverFolder_.Write("empty_known_hosts", "");
  struct Case {
    const char* name;
    std::string settings;
    ::testing::Matcher<std::string> output;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"wrong password", Settings("Pass=wrong\nKnownHosts=" + server_->Sshd().KnownHostsFile() + "\n"),
       AllOf(StartsWith("Connecting... OK\nLogging in...TAuthenticationError: "), HasSubstr(SshdServer::User()),
             EndsWith("\n"), ::testing::Not(HasSubstr("wrong"))),
       1},
      {"unknown host key", Settings(KeyLogin(emptyKnownHosts)),
       AllOf(StartsWith("Connecting...THostKeyError: "), HasSubstr(fingerprint), EndsWith("\n")), 1},
      {"unknown host key accepted by its fingerprint",
       Settings(KeyLogin(emptyKnownHosts) + "HostKey=" + fingerprint + "\n"),
       ::testing::Eq(kConnectedAndLoggedIn + "Banning 192.0.2.10... OK\nDone\n"), 0},
      // Refused before anything is sent, with the reason on standard error.
      {"unknown protocol", "Protocol=sssh\nHost=127.0.0.1\nPort=" + std::to_string(server_->Sshd().Port()) + "\n",
       ::testing::Eq(""), 2},
      // Nothing listens there on a test machine; the report names the port.
      {"port 10022 unless set", "Protocol=SSH\nHost=127.0.0.1\n" + KeyLogin(),
       AllOf(StartsWith("Connecting...TSocketError: "), HasSubstr("127.0.0.1:10022")), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ostrak_.Run(c.settings, "192.0.2.10\n"), c.exitCode);
    EXPECT_THAT(ostrak_.Output(), c.output);
  }
}

// A lost SSH connection is made again (a new SSH session, logged in by the
// SSH login) and the run goes on: the proxy in front of sshd breaks the
// first connection in the middle of the bans. The sessions, each a process
// of the simulated server, share their bans through a file, as a server's
// connections share them.
TEST(OstrakOverBrokenSsh, ResumesOnANewSessionAndBansEveryEntryOnce) {
  if (const std::string why = SshdServer::Unavailable(); !why.empty()) GTEST_SKIP() << "sshd cannot run: " << why;
  TempFolder folder;
  const std::string banFile = folder.PathOf("bans.txt");
  SshdServer sshd(folder, std::string(SIMULATED_SERVER_BINARY) + " --stdio --servers 1,2 --ban-file " + banFile +
                              " 2>>" + folder.PathOf("server-log.txt"));
  // Counted in bytes, since the lines cannot be seen: past the SSH login
  // and well into the bans, wherever a ban's packet ends.
  test_util::BreakPlan plan;
  plan.afterClientBytes = 12000;
  plan.way = test_util::BreakPlan::Way::Reset;
  test_util::BreakingProxy proxy(sshd.Port(), test_util::BreakingProxy::InTurn({plan}));
  std::string list;
  std::vector<std::string> entries;
  for (int i = 1; i <= 200; ++i) {
    entries.push_back("10.2." + std::to_string(i / 100) + "." + std::to_string(i % 100));
    list += entries.back() + "\n";
  }
  OstrakRunner ostrak;
  // The proxy's port is not the one the known-hosts file would list.
  const int exitCode = ostrak.Run("Protocol=ssh\nHost=127.0.0.1\nPort=" + std::to_string(proxy.Port()) +
                                      "\nUser=" + SshdServer::User() + "\nKeyFile=" + sshd.ClientKey().privateKeyFile +
                                      "\nKnownHosts=" + folder.Write("known_hosts", "") +
                                      "\nHostKey=" + sshd.HostKey().fingerprint + "\nReconnectPause=20\n",
                                  list);
  ASSERT_EQ(exitCode, 0) << ostrak.Output();
  EXPECT_EQ(proxy.Breaks(), 1u);
  const std::string& output = ostrak.Output();
  EXPECT_THAT(output, AllOf(StartsWith(kConnectedAndLoggedIn), HasSubstr(" lost ("),
                            HasSubstr("\nConnection restored\n"), EndsWith("\nDone\n")));
  const std::string bans = TempFolder::Read(banFile);
  for (const std::string& entry : entries) {
    EXPECT_EQ(Count(output, "Banning " + entry + "... OK\n"), 1u) << entry;
    EXPECT_EQ(Count(bans, " ip=" + entry + " "), 1u) << entry;
  }
}

TEST(OstrakOverLibsshServer, PasswordLoginSendsNoLoginCommand) {
  TempFolder folder;
  FakeQueryServer query;
  query.OnConnect(Reply().Line("TS3").Line("Welcome to the query interface."));
  query.SetHandler([](const std::string& line) {
    return line.starts_with("banadd ") ? Reply().Line("banid=1").Ok() : Reply().Ok();
  });
  test_util::LibsshServer ssh(folder, "serveradmin", "secret", query.Port());
  OstrakRunner ostrak;
  ::setenv("OSTRAK_PASS", "secret", 1);
  const int exitCode = ostrak.Run("Protocol=ssh\nHost=127.0.0.1\nPort=" + std::to_string(ssh.Port()) +
                                      "\nPass=wrong\nKnownHosts=" + ssh.KnownHostsFile() + "\nDuration=60\n",
                                  "192.0.2.10\n");
  ::unsetenv("OSTRAK_PASS");
  EXPECT_EQ(exitCode, 0) << ostrak.Output();
  EXPECT_EQ(ostrak.Output(), kConnectedAndLoggedIn + "Banning 192.0.2.10... OK\nDone\n");
  EXPECT_THAT(query.ReceivedLines(),
              ::testing::ElementsAre("use sid=1", "banlist", "banadd ip=192.0.2.10 time=60 banreason="));
}

}  // namespace
}  // namespace korvane

#endif  // OSTRAK_BINARY && SIMULATED_SERVER_BINARY
