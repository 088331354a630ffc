// The steps every run takes before its work on a virtual server: connect
// (over the plain query port or SSH), log in, select the server; and the
// server's ban list read whole. Each step writes its console line as a run
// always has ("Connecting... OK", "Logging in... OK").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "korvane/KorvaneTS3P.h"
#include "tool/OstrakSettings.h"

namespace korvane::tool {

// Over SSH the SSH login logs the session in while connecting; loggedIn
// then tells the login step so. Throws when no query server answers.
std::unique_ptr<TThreadedKorvaneTS3> ConnectToServer(const OstrakSettings& settings, bool& loggedIn);
void LogIn(TThreadedKorvaneTS3& client, const OstrakSettings& settings, bool loggedIn);
void SelectServer(TThreadedKorvaneTS3& client, int64_t sid);

// The server's bans; a server without bans answers with an empty result,
// read as an empty list.
TBanListResponse ReadAllBans(TThreadedKorvaneTS3& client);

// The ids of the instance's virtual servers, as "serverlist" gives them.
std::vector<int64_t> ListVirtualServers(TThreadedKorvaneTS3& client);

}  // namespace korvane::tool
