// The hot little functions every answer goes through: escaping, reading a
// field out of a line, decoding received bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "query/AnswerFields.h"
#include "query/Escaping.h"
#include "query/Utf8Decoding.h"

namespace korvane::bench {
namespace {

// Text a ban reason or a channel description might hold: words, blanks, a
// few characters that must be escaped, some umlauts.
std::string Sentence(size_t bytes) {
  static const std::string kPiece = "Grüße an alle | siehe https://example.org/regeln\tBitte nicht spammen. ";
  std::string text;
  while (text.size() < bytes) text += kPiece;
  text.resize(bytes);
  return text;
}

void BM_Escape(benchmark::State& state) {
  const std::string text = Sentence(1024);
  for (auto _ : state) benchmark::DoNotOptimize(detail::EscapeValue(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Escape)->Name("Escape/1KB");

void BM_Unescape(benchmark::State& state) {
  const std::string escaped = detail::EscapeValue(Sentence(1024));
  for (auto _ : state) benchmark::DoNotOptimize(detail::UnescapeValue(escaped));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(escaped.size()));
}
BENCHMARK(BM_Unescape)->Name("Unescape/1KB");

// "field0=value\s0 field1=value\s1 ... field99=value\s99", as long as a
// "serverinfo" answer line.
constexpr int kFields = 100;
std::string FieldLine() {
  std::string line;
  for (int i = 0; i < kFields; ++i) {
    if (i > 0) line += ' ';
    line += "field" + std::to_string(i) + "=value\\s" + std::to_string(i);
  }
  return line;
}

// The worst single lookup: the key is the line's last field.
void BM_GetStrLastField(benchmark::State& state) {
  const std::string line = FieldLine();
  const std::string key = "field" + std::to_string(kFields - 1);
  for (auto _ : state) benchmark::DoNotOptimize(detail::ReadStr(key, line));
}
BENCHMARK(BM_GetStrLastField)->Name("GetStr/last_of_100_fields");

// What reading a whole record costs: every field once.
void BM_GetStrAllFields(benchmark::State& state) {
  const std::string line = FieldLine();
  std::vector<std::string> keys;
  for (int i = 0; i < kFields; ++i) keys.push_back("field" + std::to_string(i));
  for (auto _ : state) {
    for (const std::string& key : keys) benchmark::DoNotOptimize(detail::ReadStr(key, line));
  }
  state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK(BM_GetStrAllFields)->Name("GetStr/each_of_100_fields");

// 1 MB of ASCII mixed with two-, three- and four-byte characters.
std::string MixedText() {
  static const std::string kPiece = "nick=Jürgen channel=Café\\s€5 emoji=😀🎮 plain ascii text ";
  std::string text;
  while (text.size() < (1u << 20)) text += kPiece;
  return text;
}

void BM_DecodeUtf8(benchmark::State& state) {
  const std::string raw = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(detail::DecodeUtf8Lenient(raw));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(raw.size()));
}
BENCHMARK(BM_DecodeUtf8)->Name("DecodeUTF8/1MB_mixed")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane::bench
