// The benchmarks' names, and the table of the speed targets printed after a
// run: each figure is a ratio to a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::bench {

// Names under which the benchmarks register, shared with the summary.
namespace names {
inline constexpr char kRoundTripPlain[] = "BanAddRoundTrip/TKorvaneTS3";
inline constexpr char kRoundTripThreaded[] = "BanAddRoundTrip/TThreadedKorvaneTS3";
inline constexpr char kBanListVsScan[] = "BanListParse/ReadList_vs_memchr";
inline constexpr char kBanListGrowth[] = "BanListParse/growth";
inline constexpr char kDestroyIdle[] = "DestroyIdle/TThreadedKorvaneTS3";
inline constexpr char kOstrakEndToEnd[] = "OstrakEndToEnd/20000_bans";
inline constexpr char kOstrakOverDelay[] = "OstrakOverDelay/1000_bans_20ms";
inline constexpr char kOstrakOverSsh[] = "OstrakOverSsh/3000_bans";
inline constexpr char kOstrakOverSshDelay[] = "OstrakOverSshDelay/300_bans_20ms";
inline constexpr char kOstrakOnFourServers[] = "OstrakOnFourServers/500_bans_20ms";
inline constexpr char kServerInfoOnePass[] = "ServerInfoParse/ReadRecord";
inline constexpr char kServerInfoKeyByKey[] = "ServerInfoParse/ReadRecordKeyByKey";
inline constexpr char kServerInfoScan[] = "ServerInfoParse/memchr";
inline constexpr char kTransferUpload[] = "TransferThroughput/UploadBuffer";
inline constexpr char kTransferDownload[] = "TransferThroughput/DownloadBuffer";
}  // namespace names

// Ban counts of the parsed BanList answers, each ten times the one before.
inline constexpr std::array<int64_t, 3> kBanListSizes = {1000, 10000, 100000};

// Counters the benchmarks set for the summary.
namespace counters {
inline constexpr char kRate[] = "per_s";         // client round trips per second
inline constexpr char kRawRate[] = "raw_per_s";  // raw-socket round trips per second
inline constexpr char kVsRaw[] = "vs_raw";       // client rate / raw rate
inline constexpr char kOpenSshRate[] = "openssh_per_s";  // the OpenSSH client's round trips per second
inline constexpr char kVsOpenSsh[] = "vs_openssh";       // ostrak's rate / the OpenSSH client's
inline constexpr char kMaxMs[] = "max_ms";       // slowest single iteration
inline constexpr char kSequentialSeconds[] = "pipeline1_s";  // ostrak over the delay, Pipeline=1
inline constexpr char kPipelinedSeconds[] = "pipeline32_s";  // the same with Pipeline=32
inline constexpr char kSpeedup[] = "speedup";                // the first / the second
inline constexpr char kReadSeconds[] = "read_s";             // CPU time of one ReadList
inline constexpr char kScanSeconds[] = "scan_s";             // CPU time of one memchr scan of its bytes
inline constexpr char kVsScan[] = "vs_memchr";               // the first / the second
inline constexpr char kCore[] = "core";                      // the core a repetition ran on, -1 for any
inline constexpr char kMegabytesPerSecond[] = "MB_per_s";             // a transfer's bytes per second
inline constexpr char kPlainMegabytesPerSecond[] = "plain_MB_per_s";  // the plain socket copy's
inline constexpr char kFourServersSeconds[] = "four_servers_s";  // ostrak on four virtual servers at once
inline constexpr char kOneServerSeconds[] = "one_server_s";      // the same list on one
inline constexpr char kVsOneServer[] = "vs_one_server";          // the first / the second
}  // namespace counters
// The middle value (the mean of the two middle ones); nullopt for none.
std::optional<double> Median(std::vector<double> values);

// "growth_1000_to_10000": time of one read of the larger answer / the smaller.
std::string GrowthCounter(int64_t fromBans, int64_t toBans);

// Shows every run on the console as usual and keeps what it measured.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override;

  // Real time per iteration in seconds (the median over repetitions);
  // nullopt when the benchmark did not run.
  std::optional<double> Seconds(const std::string& name) const;
  // The same in CPU time of the benchmark's thread: steadier than real time
  // for work that never waits, when other processes share the machine.
  std::optional<double> CpuSeconds(const std::string& name) const;
  // A counter's value (the median over repetitions).
  std::optional<double> Counter(const std::string& name, const std::string& counter) const;
  // The same for the repetitions that ran on each core (counters::kCore).
  std::map<int, double> CounterByCore(const std::string& name, const std::string& counter) const;
  // Why the benchmark did not run, when it skipped itself with a reason.
  std::optional<std::string> SkipReason(const std::string& name) const;
  bool Empty() const { return measured_.empty() && skipped_.empty(); }

 private:
  struct Measured {
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    std::map<std::string, std::vector<double>> counters;
  };
  const Measured* Find(const std::string& name) const;

  std::map<std::string, Measured> measured_;
  std::map<std::string, std::string> skipped_;
};

// "name/arg", the key under which a parameterised benchmark is kept.
std::string WithArg(const std::string& name, int64_t arg);

// Prints the table of the targets (ban throughput, ostrak end to end and
// over a distance, over TCP and over SSH, parsing, destruction time,
// file-transfer throughput) with the machine it ran on.
void PrintSummary(const SummaryReporter& results, std::ostream& out);

}  // namespace korvane::bench
