// The C++ programs of README.md, run as a newcomer would run them: against
// the simulated server, with its address as arguments and the password in
// TS3_PASSWORD. Each must end on its own with exit code 0 and print what
// the README leads a reader to expect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#include "ReadmeRecipes.h"
#include "SimulatedServerProcess.h"
#include "TempFolder.h"

#ifdef SIMULATED_SERVER_BINARY

namespace korvane {
namespace {

using test_util::ChildProcess;
using test_util::SimulatedServer;
using test_util::TempFolder;

TEST(Readme, EveryProgramRunsToItsEndAgainstTheSimulatedServer) {
  ASSERT_GE(std::size(kReadmeRecipes), 2u) << "README.md has lost its programs";
  ::setenv("TS3_PASSWORD", "secret", 1);
  for (const char* recipe : kReadmeRecipes) {
    SCOPED_TRACE(recipe);
    TempFolder folder;
    SimulatedServer server(folder);
    ChildProcess program(recipe, {"127.0.0.1", std::to_string(server.Port())}, folder.PathOf("stderr.txt"));
    program.CloseInput();
    EXPECT_EQ(program.Finish(), 0) << program.Output() << program.ErrorOutput();
    EXPECT_EQ(program.ErrorOutput(), "");
    EXPECT_NE(program.Output(), "");
  }
  ::unsetenv("TS3_PASSWORD");
}

}  // namespace
}  // namespace korvane

#endif  // SIMULATED_SERVER_BINARY
