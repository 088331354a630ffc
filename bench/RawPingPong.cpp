// The plainest client that does what ostrak does on the wire: logs in,
// selects server 1, then one "banadd" per line of the list file, each
// waiting for its answer. No console, no settings file, no threads.
//   korvane_raw_pingpong PORT LISTFILE DURATION REASON
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/RawQueryClient.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: korvane_raw_pingpong PORT LISTFILE DURATION REASON\n";
    return 2;
  }
  try {
    korvane::bench::RawQueryClient client(static_cast<uint16_t>(std::atoi(argv[1])));
    client.RoundTrip("login client_login_name=serveradmin client_login_password=secret\n\r");
    client.RoundTrip("use sid=1\n\r");
    const std::string tail = std::string(" time=") + argv[3] + " banreason=" + argv[4] + "\n\r";
    std::ifstream list(argv[2]);
    for (std::string entry; std::getline(list, entry);) client.RoundTrip("banadd ip=" + entry + tail);
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
  return 0;
}
