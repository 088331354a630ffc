// Benchmarks that talk over sockets can fail (a refused connection, a
// timeout): such a failure ends that benchmark with its message, and the
// others still run and the summary still prints.
#pragma once

#include <benchmark/benchmark.h>

#include <exception>

namespace korvane::bench {

template <class Body>
void SkipOnError(benchmark::State& state, Body&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

}  // namespace korvane::bench
