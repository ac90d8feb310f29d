// redactSecrets on a 64 KB log text with secrets, numbers and keys in it (limit 2 ms) and on a
// debug line of 200 characters (limit 20 µs); the baselines are the same texts converted and
// scanned once for a character, which any redaction must at least do.
#include "app/core/async/redaction.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <string>

namespace {

QString bigText() {
  QString text;
  while (text.size() < 64 * 1024) {
    text += QStringLiteral(
        "request failed: token=abc123, user +998901234567 in chat 4242424242, "
        "key 0123456789abcdef0123456789abcdef; nothing else to see here. ");
  }
  return text;
}

std::string debugLine() {
  std::string line =
      "download 12345 failed: 400 FILE_REFERENCE_EXPIRED while opening the chat of Authorization: Bearer x";
  while (line.size() < 200) line += " more words of the failure";
  return line.substr(0, 200);
}

void BM_RedactBigText(benchmark::State& state) {
  const QString text = bigText();
  for (auto _ : state) benchmark::DoNotOptimize(norvel::redactSecrets(text));
}
BENCHMARK(BM_RedactBigText)->Unit(benchmark::kMillisecond);

void BM_BaselineBigText(benchmark::State& state) {
  const QString text = bigText();
  for (auto _ : state) {
    QString copy = text;
    copy.detach();
    benchmark::DoNotOptimize(copy.indexOf(u'\x01'));
  }
}
BENCHMARK(BM_BaselineBigText)->Unit(benchmark::kMillisecond);

void BM_RedactDebugLine(benchmark::State& state) {
  const std::string line = debugLine();
  for (auto _ : state) benchmark::DoNotOptimize(norvel::redactSecrets(std::string_view(line)));
}
BENCHMARK(BM_RedactDebugLine)->Unit(benchmark::kMicrosecond);

void BM_BaselineDebugLine(benchmark::State& state) {
  const std::string line = debugLine();
  for (auto _ : state) {
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    benchmark::DoNotOptimize(text.indexOf(u'\x01'));
    benchmark::DoNotOptimize(text.toStdString());
  }
}
BENCHMARK(BM_BaselineDebugLine)->Unit(benchmark::kMicrosecond);

}  // namespace
