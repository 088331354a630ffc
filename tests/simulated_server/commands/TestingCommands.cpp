// Commands of the simulated server only, for the tests: "testdrop" ends the
// connection at once without an answer (FIN; with -reset an abort), as a
// restarting server or a broken network would.
#include <ostream>

#include "simulated_server/CommandTable.h"

namespace korvane::simulated {
namespace {

Reply Drop(CommandContext& context, const QueryCommand& command) {
  const bool reset = command.switches.count("reset") > 0;
  context.log << "dropping connection " << context.session.connection << (reset ? " (reset)" : "") << std::endl;
  return reset ? Reply().Reset() : Reply().Close();
}

const CommandGroup kTestingCommands({
    {"testdrop", Needs::Nothing, Drop},
});

}  // namespace
}  // namespace korvane::simulated
