/*
 * Keeps the times and counters of every repetition and turns their medians into a table of ratios
 * and verdicts. The benchmark library feeds ReportRuns while the benchmarks run, which files
 * results by name and skip reasons separately. PrintSummary comes afterwards and only reads, with
 * one helper per kind of row looking figures up by the names and counters in the header. A lookup
 * that finds nothing yields nullopt or an empty map, and the row then says "(not run)" instead of
 * showing a partial figure.
 */
#include "bench/Summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

namespace korvane::bench {

// Takes a copy, so sorting leaves the stored repetition order alone, which CounterByCore needs to
// pair values with cores. For {4, 1, 3, 2} the sorted middle index is 2 and the result is (2 + 3)
// / 2 = 2.5.
std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace {

// The first "model name" line is enough, since Linux repeats it for each logical CPU. Where the
// file is absent or has no such line, the loop ends and the fallback is returned.
std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "unknown CPU";
}

// The arguments go through C varargs, so strings must be passed as c_str(). Text beyond 159
// characters is cut, which can shorten a long skip reason in a table row.
template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Picks the largest unit that gives at least 1, with milliseconds as the top one: 0.0025 prints as
// "2.50 ms", 4.2e-7 as "420 ns", and 2 seconds as "2000.00 ms".
std::string Duration(double seconds) {
  if (seconds >= 1e-3) return Format("%.2f ms", seconds * 1e3);
  if (seconds >= 1e-6) return Format("%.2f us", seconds * 1e6);
  return Format("%.0f ns", seconds * 1e9);
}

std::string Count(int64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits still to come are a multiple of three: in 10000 that is at i
    // = 2, giving "10,000". The check for '-' keeps -100000 from becoming "-,100,000".
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Writes its heading on construction, so anything meant to stand above the table must be printed
// first. It holds only a reference, and the stream must outlive it.
class Table {
 public:
  explicit Table(std::ostream& out) : out_(out) { Row("measure", "figure", "target", "result"); }

  void Row(const std::string& measure, const std::string& figure, const std::string& target = "",
           const std::string& result = "") {
    // The widths are minimums: a longer measure or figure is not cut to its column but pushes the
    // later columns right.
    out_ << Format("%-46s %-36s %-10s %s", measure.c_str(), figure.c_str(), target.c_str(), result.c_str()) << '\n';
  }
  void NotRun(const std::string& measure, const std::optional<std::string>& why = std::nullopt) {
    Row(measure, why ? "(not run: " + *why + ")" : "(not run)");
  }

 private:
  std::ostream& out_;
};

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// A rate against the rate of its baseline in the same run.
struct RateRow {
  const char* name;
  const char* label;
  const char* baseline;          // what the baseline is called in the figure
  const char* baselineRate;      // counter of the baseline's rate
  const char* ratio;             // counter of the rate / the baseline's
  std::optional<double> target;  // the ratio at least; none: for comparison
};

// Each of the three figures is a median of its own, so the printed rates need not divide to
// exactly the printed ratio. The verdict uses the unrounded ratio: 0.8996 against 0.90 prints as
// 0.900 and is still MISSED.
void Rate(const SummaryReporter& results, Table& table, const RateRow& row) {
  const auto ratio = results.Counter(row.name, row.ratio);
  const auto rate = results.Counter(row.name, counters::kRate);
  const auto baseline = results.Counter(row.name, row.baselineRate);
  if (!ratio || !rate || !baseline) return table.NotRun(row.label, results.SkipReason(row.name));
  const std::string figure = Format("%.3f (%.0f/s vs %s %.0f/s)", *ratio, *rate, row.baseline, *baseline);
  if (row.target) {
    table.Row(row.label, figure, Format(">= %.2f", *row.target), Verdict(*ratio >= *row.target));
  } else {
    table.Row(row.label, figure, "", "(for comparison)");
  }
}

// ostrak's run with Pipeline=32 against its run with Pipeline=1.
void Pipelining(const SummaryReporter& results, Table& table, const char* name, const char* label) {
  const auto speedup = results.Counter(name, counters::kSpeedup);
  const auto sequential = results.Counter(name, counters::kSequentialSeconds);
  const auto pipelined = results.Counter(name, counters::kPipelinedSeconds);
  if (!speedup || !sequential || !pipelined) return table.NotRun(label, results.SkipReason(name));
  // The pipelined time is printed first although the speedup is sequential over pipelined: 5.00 s
  // and 0.40 s read "12.5x faster (0.40 s vs 5.00 s)".
  table.Row(label, Format("%.1fx faster (%.2f s vs %.2f s)", *speedup, *pipelined, *sequential), ">= 10x",
            Verdict(*speedup >= 10.0));
}

// ostrak on four virtual servers at once against one: at most 1.5 times as long.
void FourServers(const SummaryReporter& results, Table& table) {
  const char* label = "ostrak, 4 servers / 1, 500 bans at 20 ms";
  const auto ratio = results.Counter(names::kOstrakOnFourServers, counters::kVsOneServer);
  const auto four = results.Counter(names::kOstrakOnFourServers, counters::kFourServersSeconds);
  const auto one = results.Counter(names::kOstrakOnFourServers, counters::kOneServerSeconds);
  if (!ratio || !four || !one) return table.NotRun(label, results.SkipReason(names::kOstrakOnFourServers));
  // Here a lower ratio is better, so the comparison runs the other way from the rate rows.
  table.Row(label, Format("%.2f (%.2f s vs %.2f s)", *ratio, *four, *one), "<= 1.50", Verdict(*ratio <= 1.5));
}

// The core whose repetitions measured the lowest ratio: the other one's host
// was busier (see bench/CoreTurns.h). -1 stands for repetitions that ran on
// any core, and for none at all.
int QuieterCore(const std::map<int, double>& ratioByCore) {
  // On a tie the lowest core number wins, because the map is ordered and min_element returns the
  // first of equals.
  const auto quieter = std::min_element(ratioByCore.begin(), ratioByCore.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
  return quieter == ratioByCore.end() ? -1 : quieter->first;
}

// "core 0 20.9x, core 1 31.2x": a figure per core.
std::string ByCore(const std::map<int, double>& figures, const char* format) {
  std::string text;
  for (const auto& [core, figure] : figures) {
    // The outer call writes the separator and core, the inner one the figure, so format must
    // consume exactly one double.
    text += Format("%score %d ", text.empty() ? "" : ", ", core) + Format(format, figure);
  }
  return text;
}

// The parsing rows; what each core measured goes to perCore, a line per
// figure measured on more than one core.
void Parsing(const SummaryReporter& results, Table& table, std::string& perCore) {
  for (int64_t bans : kBanListSizes) {
    // CPU time: parsing never waits, and other processes may share the cores.
    const std::string name = WithArg(names::kBanListVsScan, bans);
    const auto ratios = results.CounterByCore(name, counters::kVsScan);
    const auto lists = results.CounterByCore(name, counters::kReadSeconds);
    const auto scans = results.CounterByCore(name, counters::kScanSeconds);
    const std::string label = "parsing " + Count(bans) + " bans, ReadList / memchr";
    const int core = QuieterCore(ratios);
    // The core was chosen by ratio alone, so both times must exist for that same core, or the row
    // would mix measurements. Core -1 is a usable key when the repetitions noted no core, hence
    // the separate test for an empty map.
    if (ratios.empty() || !lists.contains(core) || !scans.contains(core)) {
      table.NotRun(label);
      continue;
    }
    if (ratios.size() > 1) perCore += "  ReadList / memchr, " + Count(bans) + " bans: " + ByCore(ratios, "%.1fx") + '\n';
    const double ratio = ratios.at(core);
    table.Row(label,
              Format("%.1fx (%s vs %s CPU)", ratio, Duration(lists.at(core)).c_str(), Duration(scans.at(core)).c_str()),
              "<= 25x", Verdict(ratio <= 25.0));
  }
  // Starts at 1 because each row compares a size with the one before it: three sizes give two
  // rows, 1,000 -> 10,000 and 10,000 -> 100,000.
  for (size_t i = 1; i < kBanListSizes.size(); ++i) {
    const std::string sizes = Count(kBanListSizes[i - 1]) + " -> " + Count(kBanListSizes[i]) + " bans";
    const std::string label = "parsing growth, " + sizes;
    const auto growths =
        results.CounterByCore(names::kBanListGrowth, GrowthCounter(kBanListSizes[i - 1], kBanListSizes[i]));
    if (growths.empty()) {
      table.NotRun(label);
      continue;
    }
    if (growths.size() > 1) perCore += "  growth, " + sizes + ": " + ByCore(growths, "%.2fx") + '\n';
    const double growth = growths.at(QuieterCore(growths));
    // Ten times the bans should cost about ten times the CPU time if parsing is linear, so 11
    // leaves a tenth of slack; quadratic work would head towards 100.
    table.Row(label, Format("%.2fx CPU time for 10x bytes", growth), "<= 11x", Verdict(growth <= 11.0));
  }
}

// These three are separate benchmarks, so no counter holds their ratio and it is formed here from
// the median CPU times. The key-by-key time is shown for comparison and has no part in the
// verdict, though its absence still leaves the row not run.
void ServerInfo(const SummaryReporter& results, Table& table) {
  const char* label = "serverinfo (100 fields), ReadRecord / memchr";
  const auto onePass = results.CpuSeconds(names::kServerInfoOnePass);
  const auto keyByKey = results.CpuSeconds(names::kServerInfoKeyByKey);
  const auto scan = results.CpuSeconds(names::kServerInfoScan);
  if (!onePass || !keyByKey || !scan) return table.NotRun(label);
  table.Row(label,
            Format("%.1fx (%s; key by key %s)", *onePass / *scan, Duration(*onePass).c_str(),
                   Duration(*keyByKey).c_str()),
            "<= 25x", Verdict(*onePass / *scan <= 25.0));
}

void Destruction(const SummaryReporter& results, Table& table) {
  const char* label = "destruction of an idle TThreadedKorvaneTS3";
  const auto mean = results.Seconds(names::kDestroyIdle);
  const auto worst = results.Counter(names::kDestroyIdle, counters::kMaxMs);
  if (!mean || !worst) return table.NotRun(label);
  // The verdict rests on the worst time, not the mean. With several repetitions, worst is the
  // median of their individual maximums.
  table.Row(label, Format("%s mean, %.2f ms worst", Duration(*mean).c_str(), *worst), "< 50 ms",
            Verdict(*worst < 50.0));
}

void TransferThroughput(const SummaryReporter& results, Table& table, const char* name, const char* label) {
  const auto ratio = results.Counter(name, counters::kVsRaw);
  const auto rate = results.Counter(name, counters::kMegabytesPerSecond);
  const auto plain = results.Counter(name, counters::kPlainMegabytesPerSecond);
  if (!ratio || !rate || !plain) return table.NotRun(label);
  table.Row(label, Format("%.2f (%.0f MB/s vs plain %.0f MB/s)", *ratio, *rate, *plain), ">= 0.80",
            Verdict(*ratio >= 0.8));
}

}  // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // With repetitions the library also reports aggregates such as mean and median; counting those
    // as measurements would distort the medians taken here.
    if (run.run_type != Run::RT_Iteration) continue;
    // Built from the function name and arguments only, because the full run name also carries
    // suffixes for settings such as repetitions and manual time, and lookups by the header's names
    // would then miss.
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    if (run.error_occurred) {
      // A failed run adds no times or counters. If several repetitions fail, the last message
      // replaces the earlier ones.
      skipped_[name] = run.error_message;
      continue;
    }
    Measured& measured = measured_[name];
    // The multiplier is the number of time units in a second, so dividing brings every benchmark
    // to seconds: 250 us / 1e6 = 0.00025 s.
    const double perSecond = benchmark::GetTimeUnitMultiplier(run.time_unit);
    measured.seconds.push_back(run.GetAdjustedRealTime() / perSecond);
    measured.cpuSeconds.push_back(run.GetAdjustedCPUTime() / perSecond);
    for (const auto& [counter, value] : run.counters) measured.counters[counter].push_back(value.value);
  }
}

const SummaryReporter::Measured* SummaryReporter::Find(const std::string& name) const {
  const auto found = measured_.find(name);
  return found == measured_.end() ? nullptr : &found->second;
}

// No reason is recorded for a benchmark that never ran, for instance one filtered out, and NotRun
// then prints its plain form.
std::optional<std::string> SummaryReporter::SkipReason(const std::string& name) const {
  const auto found = skipped_.find(name);
  return found == skipped_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<double> SummaryReporter::Seconds(const std::string& name) const {
  const Measured* measured = Find(name);
  return measured ? Median(measured->seconds) : std::nullopt;
}

std::optional<double> SummaryReporter::CpuSeconds(const std::string& name) const {
  const Measured* measured = Find(name);
  return measured ? Median(measured->cpuSeconds) : std::nullopt;
}

std::optional<double> SummaryReporter::Counter(const std::string& name, const std::string& counter) const {
  const Measured* measured = Find(name);
  if (!measured) return std::nullopt;
  const auto values = measured->counters.find(counter);
  return values == measured->counters.end() ? std::nullopt : Median(values->second);
}

std::map<int, double> SummaryReporter::CounterByCore(const std::string& name, const std::string& counter) const {
  std::map<int, double> byCore;
  const Measured* measured = Find(name);
  if (!measured) return byCore;
  const auto values = measured->counters.find(counter);
  if (values == measured->counters.end()) return byCore;
  // Each repetition sets every counter: the n-th core goes with the n-th value.
  const auto cores = measured->counters.find(counters::kCore);
  // Values are grouped by position: cores {0, 1, 0} with values {20, 31, 22} give core 0 the
  // median of 20 and 22, which is 21, and core 1 the value 31. Values without a noted core gather
  // under -1.
  std::map<int, std::vector<double>> valuesByCore;
  for (size_t n = 0; n < values->second.size(); ++n) {
    const bool noted = cores != measured->counters.end() && n < cores->second.size();
    valuesByCore[noted ? static_cast<int>(cores->second[n]) : -1].push_back(values->second[n]);
  }
  // Dereferencing is sound because a group exists only once a value has been pushed into it, so
  // Median has something to return.
  for (const auto& [core, coreValues] : valuesByCore) byCore[core] = *Median(coreValues);
  return byCore;
}

// Must match the key ReportRuns builds from function name and arguments, such as
// "BanListParse/ReadList_vs_memchr/1000".
std::string WithArg(const std::string& name, int64_t arg) { return name + "/" + std::to_string(arg); }

std::string GrowthCounter(int64_t fromBans, int64_t toBans) {
  return "growth_" + std::to_string(fromBans) + "_to_" + std::to_string(toBans);
}

void PrintSummary(const SummaryReporter& results, std::ostream& out) {
  out << "\nSpeed targets, each against a baseline of the same run (" << std::thread::hardware_concurrency()
      << " cores, " << CpuModel() << ")\n";
  Table table(out);
  const RateRow rates[] = {
      {names::kRoundTripThreaded, "ban throughput, TThreadedKorvaneTS3 / raw", "raw", counters::kRawRate,
       counters::kVsRaw, 0.90},
      {names::kRoundTripPlain, "ban throughput, TKorvaneTS3 / raw", "raw", counters::kRawRate, counters::kVsRaw,
       std::nullopt},
      {names::kOstrakEndToEnd, "ostrak, 20,000 bans / raw ping-pong client", "raw", counters::kRawRate,
       counters::kVsRaw, 0.85},
  };
  for (const RateRow& row : rates) Rate(results, table, row);
  Pipelining(results, table, names::kOstrakOverDelay, "ostrak, 1,000 bans at 20 ms, Pipeline=32 / =1");
  FourServers(results, table);
  Rate(results, table,
       {names::kOstrakOverSsh, "ostrak over SSH, 3,000 bans / OpenSSH client", "ssh", counters::kOpenSshRate,
        counters::kVsOpenSsh, 0.80});
  Pipelining(results, table, names::kOstrakOverSshDelay, "ostrak over SSH at 20 ms, Pipeline=32 / =1");
  // Per-core lines are collected while the parsing rows print and written after the last row, so
  // they don't break up the table. The text stays empty when no figure was measured on more than
  // one core.
  std::string parsingPerCore;
  Parsing(results, table, parsingPerCore);
  ServerInfo(results, table);
  Destruction(results, table);
  TransferThroughput(results, table, names::kTransferUpload, "upload throughput, UploadBuffer / plain socket");
  TransferThroughput(results, table, names::kTransferDownload, "download throughput, DownloadBuffer / plain");
  if (!parsingPerCore.empty()) {
    out << "Parsing on each core, repetitions in turn (the figures above are the quieter core's):\n" << parsingPerCore;
  }
}

}  // namespace korvane::bench
