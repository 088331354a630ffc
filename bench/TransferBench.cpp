// File-transfer throughput: UploadBuffer and DownloadBuffer through the
// plain client (set-up answered by the fake query server, bytes over the
// in-process data port) against the plain socket copy of the same bytes
// over the same port, one transfer of each in turn. The ratio of the two
// rates is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/SkipOnError.h"
#include "bench/Summary.h"
#include "bench/TransferPeer.h"
#include "fake_server/FakeQueryServer.h"
#include "korvane/FileTransfer.h"

namespace korvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakeQueryServer;
using testing::Reply;

constexpr size_t kFileBytes = size_t{32} << 20;
const TServerFile kFile{.cid = 1, .name = "/bench.bin"};

// Every set-up names the data port; the key tells it the direction.
void AnswerSetUps(FakeQueryServer& server, uint16_t dataPort) {
  const std::string port = " port=" + std::to_string(dataPort);
  const Reply upload = Reply().Line("clientftfid=1 serverftfid=1 ftkey=" + kUploadKey + port + " seekpos=0").Ok();
  const Reply download =
      Reply().Line("clientftfid=1 serverftfid=1 ftkey=" + kDownloadKey + port + " size=" + std::to_string(kFileBytes)).Ok();
  server.SetHandler([=](const std::string& line) {
    if (line.starts_with("ftinitupload ")) return upload;
    if (line.starts_with("ftinitdownload ")) return download;
    return Reply().Ok();
  });
}

double Timed(auto&& transfer) {
  const auto start = Clock::now();
  transfer();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void MeasureTransfers(benchmark::State& state, bool upload) {
  const std::string bytes(kFileBytes, 'k');
  TransferPort port(bytes);
  FakeQueryServer query;
  AnswerSetUps(query, port.Port());
  TKorvaneTS3 client("127.0.0.1", query.Port(), false);

  std::string received;
  auto library = [&] {
    if (upload) {
      UploadBuffer(client, kFile, bytes);
    } else {
      DownloadBuffer(client, kFile, received);
    }
  };
  auto plain = [&] {
    if (upload) {
      PlainUpload(port.Port(), bytes);
    } else {
      received = PlainDownload(port.Port(), kFileBytes);
    }
  };
  library();
  if (!upload && received != bytes) {
    state.SkipWithError("the download brought other bytes");
    return;
  }

  // In turn, who goes first alternating, so that a moment when other
  // processes hold the cores costs both sides alike.
  double librarySeconds = 0;
  double plainSeconds = 0;
  bool libraryFirst = true;
  for (auto _ : state) {
    double seconds = 0;
    if (libraryFirst) {
      seconds = Timed(library);
      plainSeconds += Timed(plain);
    } else {
      plainSeconds += Timed(plain);
      seconds = Timed(library);
    }
    libraryFirst = !libraryFirst;
    librarySeconds += seconds;
    state.SetIterationTime(seconds);
    query.ClearReceived();
  }

  const double megabytes = static_cast<double>(state.iterations()) * kFileBytes / 1e6;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
  state.counters[counters::kMegabytesPerSecond] = megabytes / librarySeconds;
  state.counters[counters::kPlainMegabytesPerSecond] = megabytes / plainSeconds;
  state.counters[counters::kVsRaw] = plainSeconds / librarySeconds;
}

void BM_TransferUpload(benchmark::State& state) {
  SkipOnError(state, [&] { MeasureTransfers(state, true); });
}
void BM_TransferDownload(benchmark::State& state) {
  SkipOnError(state, [&] { MeasureTransfers(state, false); });
}

BENCHMARK(BM_TransferUpload)
    ->Name(names::kTransferUpload)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK(BM_TransferDownload)
    ->Name(names::kTransferDownload)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5);

}  // namespace
}  // namespace korvane::bench
