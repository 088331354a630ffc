// A TCP relay on 127.0.0.1 that holds every byte back for a while in each
// direction, so that a local server looks as far away as a remote one: a
// delay of 10 ms each way is a round trip of 20 ms. One connection at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace korvane::bench {

class DelayProxy {
 public:
  DelayProxy(uint16_t serverPort, std::chrono::milliseconds oneWay);
  ~DelayProxy();  // ends the relay and joins its threads
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // Where clients connect.
  uint16_t Port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvane::bench
