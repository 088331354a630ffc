// ostrak on several virtual servers and instances at once, the real binary
// against simulated servers that serve several connections together: each
// server gets its own connection and its own prefixed lines, one server's
// failure leaves the others complete, and the closing table tells which.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OstrakFolder.h"
#include "SimulatedServerProcess.h"

#if defined(OSTRAK_BINARY) && defined(SIMULATED_SERVER_BINARY)

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using test_util::AddressesOn;
using test_util::OstrakFolder;
using test_util::SimulatedServer;
using test_util::TempFolder;

std::vector<std::string> Addresses(int count) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) addresses.push_back("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
  return addresses;
}

// Each prefix's lines, the prefix taken off; every line must have one.
std::map<std::string, std::string> LinesByPrefix(const std::string& output) {
  std::map<std::string, std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const size_t end = line.find("] ");
    // Not an ASSERT macro: those return without a value, which does not compile in a function
    // returning a map. The failure is recorded and the loop goes on.
    EXPECT_TRUE(line.starts_with("[") && end != std::string::npos) << "a line without a prefix: " << line;
    if (end == std::string::npos) continue;
    // For "[server 1] Done" end is 9, so the key is "server 1" and the rest "Done". Lines of
    // servers running together may interleave; their order is kept within a prefix only.
    lines[line.substr(1, end - 1)] += line.substr(end + 2) + "\n";
  }
  return lines;
}

// What a lone run of the entries on a fresh server writes.
std::string LoneRunLines(const std::vector<std::string>& entries) {
  std::string lines = "Connecting... OK\nLogging in... OK\n";
  for (const std::string& entry : entries) lines += "Banning " + entry + "... OK\n";
  return lines + "Done\n";
}

TEST(OstrakServers, AllServersGetTheListAndARefusedOneFailsAlone) {
  TempFolder folder;
  // Server 3 is listed but refuses to be selected, so its failure comes after a good login.
  SimulatedServer server(folder, {"--concurrent", "--servers", "1,2,3,4", "--refuse-use", "3"});
  const std::vector<std::string> entries = Addresses(60);
  OstrakFolder ostrak;
  const std::string settings = ostrak.WriteSettings(server.Port(), "Server=all\nPipeline=4\nParallel=3\n");
  ostrak.WriteList(entries);

  EXPECT_EQ(ostrak.Run(), 1) << ostrak.Both();
  for (const int64_t sid : {1, 2, 4}) EXPECT_EQ(AddressesOn(server.Port(), sid), entries) << "server " << sid;
  const auto lines = LinesByPrefix(ostrak.Output());
  const std::string instance = "127.0.0.1:" + std::to_string(server.Port());
  // The listing runs under the instance's own prefix. at() throws on a missing prefix, which fails
  // the test.
  EXPECT_EQ(lines.at(instance),
            "Connecting... OK\nLogging in... OK\nListing the virtual servers... 1, 2, 3, 4\n");
  for (const char* name : {"server 1", "server 2", "server 4"}) EXPECT_EQ(lines.at(name), LoneRunLines(entries)) << name;
  EXPECT_THAT(lines.at("server 3"), HasSubstr("Connecting... OK\nLogging in... OK\nTTS3Error: "));
  // Three servers of 60 entries make 180; server 3 adds nothing. The text stops at "in " because
  // the time taken varies.
  EXPECT_THAT(ostrak.ErrorOutput(),
              AllOf(HasSubstr("server    banned  already banned  refused  failed\n"
                              "server 1      60               0        0  -\n"
                              "server 2      60               0        0  -\n"
                              "server 3       0               0        0  refused (2568: insufficient client "
                              "permissions)\n"
                              "server 4      60               0        0  -\n"
                              "180 banned, 0 already banned, 0 refused, in "),
                    HasSubstr("run again with Server=3 in " + settings)));

  // Resumed on the failed one only; with the others named, what they hold is skipped.
  ostrak.WriteSettings(server.Port(), "Server=1,4\n");
  // Servers 1 and 4 still hold their 60 bans from the first run, hence 120 already banned and exit
  // code 0. The leading line break in the expected text keeps a count such as 10 from passing for
  // 0.
  EXPECT_EQ(ostrak.Run(), 0) << ostrak.Both();
  EXPECT_THAT(ostrak.ErrorOutput(), HasSubstr("\n0 banned, 120 already banned, 0 refused, in "));
}

TEST(OstrakServers, SeveralInstancesEachWithSeveralServers) {
  TempFolder folder;
  SimulatedServer first(folder, {"--concurrent"});
  SimulatedServer second(folder, {"--concurrent"});
  const std::vector<std::string> entries = Addresses(25);
  OstrakFolder ostrak;
  const std::string one = ostrak.WriteSettings(first.Port(), "Server=1,2\nParallel=2\n", "one.ini");
  // Server 2 alone, so that a mix-up with the first instance's settings would show as bans on this
  // instance's server 1.
  const std::string two = ostrak.WriteSettings(second.Port(), "Server=2\n", "two.ini");
  ostrak.WriteList(entries);

  ASSERT_EQ(ostrak.Run({"--config", one, "--config", two}), 0) << ostrak.Both();
  EXPECT_EQ(AddressesOn(first.Port(), 1), entries);
  EXPECT_EQ(AddressesOn(first.Port(), 2), entries);
  EXPECT_EQ(AddressesOn(second.Port(), 2), entries);
  EXPECT_TRUE(AddressesOn(second.Port(), 1).empty());
  const auto lines = LinesByPrefix(ostrak.Output());
  // Two prefixes for the first instance, one for the second. With two instances a server number
  // alone would be ambiguous, so the prefix carries the address too.
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines.at("127.0.0.1:" + std::to_string(second.Port()) + " server 2"), LoneRunLines(entries));
  // 25 entries on three servers make 75.
  EXPECT_THAT(ostrak.ErrorOutput(), AllOf(HasSubstr("\n75 banned, 0 already banned, 0 refused, in "),
                                          Not(HasSubstr("run again"))));
}

}  // namespace
}  // namespace korvane

#endif  // OSTRAK_BINARY && SIMULATED_SERVER_BINARY
