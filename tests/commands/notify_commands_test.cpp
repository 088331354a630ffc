// Notification registrations: the exact line each method sends, on the plain
// and the threaded client. What the server then sends is tested with the
// typed handlers (typed_events_test.cpp).
#include <gtest/gtest.h>

#include "commands/CommandCases.h"

namespace korvane {
namespace {

using namespace test_util;

// Each row pairs a call with the exact line expected from it. ServerNotifyRegisterChannel(12) must
// send id=12, and the form without an argument must send id=0. The last row brings its own answer,
// error 768: the line with id=99 still goes out, and only then does the call raise TTS3Error.
std::vector<CommandCase> RegistrationCases() {
  return {
      {"server", [](TKorvaneTS3& c) { c.ServerNotifyRegisterServer(); }, "servernotifyregister event=server"},
      {"one channel", [](TKorvaneTS3& c) { c.ServerNotifyRegisterChannel(12); },
       "servernotifyregister event=channel id=12"},
      {"every channel", [](TKorvaneTS3& c) { c.ServerNotifyRegisterChannel(); },
       "servernotifyregister event=channel id=0"},
      {"text to the server", [](TKorvaneTS3& c) { c.ServerNotifyRegisterTextServer(); },
       "servernotifyregister event=textserver"},
      {"text to the channel", [](TKorvaneTS3& c) { c.ServerNotifyRegisterTextChannel(); },
       "servernotifyregister event=textchannel"},
      {"private text", [](TKorvaneTS3& c) { c.ServerNotifyRegisterTextPrivate(); },
       "servernotifyregister event=textprivate"},
      {"tokens used", [](TKorvaneTS3& c) { c.ServerNotifyRegisterTokenUsed(); },
       "servernotifyregister event=tokenused"},
      {"unregister", [](TKorvaneTS3& c) { c.ServerNotifyUnregister(); }, "servernotifyunregister"},
      {"a refusal raises",
       [](TKorvaneTS3& c) { EXPECT_THROW(c.ServerNotifyRegisterChannel(99), TTS3Error); },
       "servernotifyregister event=channel id=99", Reply().Error(768, "invalid\\schannelID")},
  };
}

// The alias gives the shared fixture template a suite name of its own, since TYPED_TEST_SUITE
// takes the name of a template and uses it for the suite.
template <class Client>
using NotifyCommands = Commands<Client>;
TYPED_TEST_SUITE(NotifyCommands, ClientKinds);

// RunAll is a member of a dependent base class, so it is found only through this->.
TYPED_TEST(NotifyCommands, EachRegistrationSendsItsLine) { this->RunAll(RegistrationCases()); }

}  // namespace
}  // namespace korvane
