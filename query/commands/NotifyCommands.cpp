// Notification registrations of the selected virtual server: one method per
// kind of event, each a "servernotifyregister" line.
#include "query/Query.h"

namespace korvane {

using detail::CommandLine;

namespace {

CommandLine RegisterFor(std::string_view event) {
  CommandLine line("servernotifyregister");
  line.Add("event", event);
  return line;
}

}  // namespace

void TKorvaneTS3::ServerNotifyRegisterServer() { Query(RegisterFor("server")); }

void TKorvaneTS3::ServerNotifyRegisterChannel(int64_t cid) { Query(RegisterFor("channel").Add("id", cid)); }

void TKorvaneTS3::ServerNotifyRegisterChannel() { ServerNotifyRegisterChannel(0); }

void TKorvaneTS3::ServerNotifyRegisterTextServer() { Query(RegisterFor("textserver")); }

void TKorvaneTS3::ServerNotifyRegisterTextChannel() { Query(RegisterFor("textchannel")); }

void TKorvaneTS3::ServerNotifyRegisterTextPrivate() { Query(RegisterFor("textprivate")); }

void TKorvaneTS3::ServerNotifyRegisterTokenUsed() { Query(RegisterFor("tokenused")); }

void TKorvaneTS3::ServerNotifyUnregister() { Query(CommandLine("servernotifyunregister")); }

}  // namespace korvane
