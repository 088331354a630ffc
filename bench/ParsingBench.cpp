// Reading BanList answers of growing size into their record, against a plain
// memchr scan for the entry separators of the same bytes: the scan is what
// touching every byte once costs, so the ratio says how much work the record
// reader adds on top. The growth between sizes shows whether that work stays
// linear in the answer.
#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/CoreTurns.h"
#include "bench/Summary.h"
#include "korvane/KorvaneTS3A.h"
#include "query/commands/BanFields.h"
#include "query/commands/ServerInfoFields.h"
#include "query/commands/SessionFields.h"

namespace korvane::bench {
namespace {

// The data line of a "banlist" answer with `bans` entries, as a server sends
// it: every field present, escaped texts, numbers of realistic width.
std::string BanListLine(int64_t bans) {
  std::string line;
  for (int64_t i = 0; i < bans; ++i) {
    if (i > 0) line += '|';
    const std::string n = std::to_string(i);
    line += "banid=" + std::to_string(1000 + i) + " ip=192.0.2." + std::to_string(i % 256) + " name=Spieler\\s" + n +
            " uid=" + "uid" + n + "AbCdEfGhIjKlMnOpQrStUv=" + " created=" + std::to_string(1700000000 + i) +
            " duration=3600 invokername=Server\\sAdmin invokercldbid=1 invokeruid=serveradmin" +
            " reason=Spam\\sim\\sChat\\p\\sWerbung enforcements=" + std::to_string(i % 7);
  }
  return line;
}

// The entries of a line, counted by a memchr scan for their separators.
int64_t ScanEntries(const std::string& line) {
  int64_t entries = line.empty() ? 0 : 1;
  const char* at = line.data();
  const char* const end = line.data() + line.size();
  while ((at = static_cast<const char*>(std::memchr(at, '|', static_cast<size_t>(end - at)))) != nullptr) {
    ++entries;
    ++at;
  }
  return entries;
}

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ReadList against the memchr scan of the same bytes, taken in turns in
// every iteration and timed in CPU time of this thread: the machine's speed
// drifts while benchmarks run, and measured this way a drift hits both
// alike. Several scans are timed together, so that the clock's own cost
// stays small against them. The figures are the medians over the
// iterations: a moment when another process holds the core slows one
// iteration, not the figure. Each repetition runs on one core, the next on
// the other (see bench/CoreTurns.h), and notes which.
void BM_ReadBanListVsScan(benchmark::State& state) {
  constexpr int kScansPerTiming = 16;
  const PinnedInTurn pinned;
  const int64_t bans = state.range(0);
  const std::string line = BanListLine(bans);
  std::vector<double> readSeconds;
  std::vector<double> scanSeconds;
  std::vector<double> ratios;
  for (auto _ : state) {
    auto result = std::make_unique<TBanListResponse>();
    const double readStart = ThreadCpuSeconds();
    detail::ReadList(line, *result);
    const double read = ThreadCpuSeconds() - readStart;
    if (static_cast<int64_t>(result->banid.size()) != bans) state.SkipWithError("wrong number of bans read");
    benchmark::DoNotOptimize(result->banid.data());
    // Freeing the record is the caller's business, not reading's.
    result.reset();
    const double scanStart = ThreadCpuSeconds();
    for (int k = 0; k < kScansPerTiming; ++k) {
      int64_t entries = ScanEntries(line);
      benchmark::DoNotOptimize(entries);
      if (entries != bans) state.SkipWithError("wrong number of entries found");
    }
    const double scan = (ThreadCpuSeconds() - scanStart) / kScansPerTiming;
    readSeconds.push_back(read);
    scanSeconds.push_back(scan);
    ratios.push_back(read / scan);
  }
  state.counters[counters::kReadSeconds] = Median(readSeconds).value_or(0);
  state.counters[counters::kScanSeconds] = Median(scanSeconds).value_or(0);
  state.counters[counters::kVsScan] = Median(ratios).value_or(0);
  state.counters[counters::kCore] = pinned.Core();
  state.SetItemsProcessed(static_cast<int64_t>(ratios.size()) * bans);
}

// How the cost grows from one size to the next. Every iteration reads each
// pair of neighbouring sizes for the same number of bytes, the smaller
// answer ten times and then the larger one once, timing only ReadList in
// CPU time of this thread, and notes the pair's ratio: one read of the
// larger answer against one of the smaller. The figure is the median of
// the ratios: the host's slow phases (see BanListSizes) last longer than a
// pair takes, so a phase slows both of a pair alike, or the pair is one of
// few.
void BM_BanListGrowth(benchmark::State& state) {
  constexpr size_t kSizes = kBanListSizes.size();
  const PinnedInTurn pinned;
  std::array<std::string, kSizes> lines;
  for (size_t k = 0; k < kSizes; ++k) lines[k] = BanListLine(kBanListSizes[k]);
  const auto secondsToRead = [&](size_t k, int64_t times) {
    double seconds = 0;
    for (int64_t r = 0; r < times; ++r) {
      auto result = std::make_unique<TBanListResponse>();
      const double start = ThreadCpuSeconds();
      detail::ReadList(lines[k], *result);
      seconds += ThreadCpuSeconds() - start;
      benchmark::DoNotOptimize(result->banid.data());
    }
    return seconds / static_cast<double>(times);
  };
  std::array<std::vector<double>, kSizes> ratios;
  for (auto _ : state) {
    for (size_t k = 1; k < kSizes; ++k) {
      const double perSmallerRead = secondsToRead(k - 1, kBanListSizes[k] / kBanListSizes[k - 1]);
      const double perRead = secondsToRead(k, 1);
      ratios[k].push_back(perRead / perSmallerRead);
    }
  }
  for (size_t k = 1; k < kSizes; ++k) {
    state.counters[GrowthCounter(kBanListSizes[k - 1], kBanListSizes[k])] = Median(ratios[k]).value_or(0);
  }
  state.counters[counters::kCore] = pinned.Core();
}

// The host's speed changes in phases of a tenth of a second to many
// seconds, and in a slow phase a read slows by up to twice while the scan
// slows by a quarter; a phase may hold one core and not the other: the
// benchmarks repeat, each repetition long enough for a stable median and
// on the two cores in turn, and the summary takes the median of each
// core's repetitions.
void BanListSizes(benchmark::internal::Benchmark* benchmark) {
  for (int64_t bans : kBanListSizes) benchmark->Arg(bans);
  benchmark->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(6);
}

// A "serverinfo" answer line: every field of the record, with values of
// the kind a server sends (escaped texts, numbers, decimals).
std::string ServerInfoLine() {
  std::string line;
  TServerInfoResponse sample;
  DescribeFields(sample, [&](const char* key, auto& field, const auto&...) {
    using Field = std::remove_reference_t<decltype(field)>;
    if (!line.empty()) line += ' ';
    line += std::string(key) + "=";
    if constexpr (std::is_same_v<Field, std::string>) {
      line += "Ein\\sText\\smit\\sLeerzeichen";
    } else if constexpr (std::is_same_v<Field, double>) {
      line += "0.0123";
    } else {
      line += "1234567";
    }
  });
  return line;
}

template <void (*Read)(std::string_view, TServerInfoResponse&, unsigned)>
void BM_ReadServerInfo(benchmark::State& state) {
  const std::string line = ServerInfoLine();
  for (auto _ : state) {
    TServerInfoResponse result;
    Read(line, result, ~0u);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}

void BM_ScanServerInfo(benchmark::State& state) {
  const std::string line = ServerInfoLine();
  for (auto _ : state) {
    int64_t fields = 1;
    for (const char* at = line.data(); (at = static_cast<const char*>(std::memchr(
                                            at, ' ', static_cast<size_t>(line.data() + line.size() - at)))) != nullptr;
         ++at) {
      ++fields;
    }
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}

BENCHMARK(BM_ReadServerInfo<detail::ReadRecord<TServerInfoResponse>>)->Name(names::kServerInfoOnePass);
BENCHMARK(BM_ReadServerInfo<detail::ReadRecordKeyByKey<TServerInfoResponse>>)->Name(names::kServerInfoKeyByKey);
BENCHMARK(BM_ScanServerInfo)->Name(names::kServerInfoScan);

BENCHMARK(BM_ReadBanListVsScan)->Name(names::kBanListVsScan)->Apply(BanListSizes);
BENCHMARK(BM_BanListGrowth)
    ->Name(names::kBanListGrowth)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(4);

}  // namespace
}  // namespace korvane::bench
