// A program outside the tree, built against the installed library as its
// users build. Without arguments it connects nowhere; given the host and port
// of a query server (the simulated one, login serveradmin with the password
// in TS3_PASSWORD) it bans with the blocking and the asynchronous calls and
// catches a refused command by its type.
#include <korvane/KorvaneTS3.h>
#include <korvane/KorvaneTS3A.h>
#include <korvane/KorvaneTS3P.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& what) {
  std::cerr << "downstream: " << what << "\n";
  return 1;
}

int BanOnServer(const std::string& host, uint16_t port) {
  using namespace korvane;
  const char* password = std::getenv("TS3_PASSWORD");
  auto client = std::make_unique<TThreadedKorvaneTS3>(host, port, /*logTraffic=*/false);
  client->Login("serveradmin", password ? password : "");
  client->Use(int64_t{1}, /*isVirtual=*/false);

  int64_t banid = 0;
  client->BanAdd("192.0.2.1", "", "", 60, "downstream", banid);
  std::vector<TAnswerFuture<int64_t>> bans;
  for (const char* ip : {"192.0.2.2", "192.0.2.3", "192.0.2.4"}) {
    bans.push_back(client->BanAddAsync(ip, "", "", 60, "downstream"));
  }
  int64_t previous = banid;
  for (TAnswerFuture<int64_t>& ban : bans) {
    const int64_t next = ban.Get();
    if (next <= previous) return Fail("ban numbers out of order: " + std::to_string(next));
    previous = next;
  }

  // The library throws, the program catches by type: the type information
  // of the error classes crosses the library's boundary.
  try {
    client->Use(int64_t{99}, false);
    return Fail("selecting a virtual server that does not exist succeeded");
  } catch (const TTS3Error& refused) {
    if (refused.Error().id != 1024 || refused.Error().commandName != "use") {
      return Fail(std::string("unexpected refusal: ") + refused.what());
    }
    std::cout << refused.TypeName() << " " << refused.Error().id << " as expected\n";
  }
  Dispose(client);
  std::cout << "banned 4 addresses, ban numbers " << banid << " to " << previous << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  korvane::TError error;
  error.id = 512;
  error.commandName = "clientkick";
  korvane::TTS3Error failure(error);
  std::cout << failure.TypeName() << ": " << failure.what() << "\n";
  if (korvane::TKorvaneTS3::ParseDigits("42", 0) != 42) return Fail("ParseDigits");
  if (argc < 3) return 0;
  try {
    return BanOnServer(argv[1], static_cast<uint16_t>(std::stoi(argv[2])));
  } catch (const korvane::TKorvaneError& unexpected) {
    return Fail(std::string(unexpected.TypeName()) + ": " + unexpected.what());
  }
}
