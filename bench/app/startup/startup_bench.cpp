#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

// Cold start to the first frame: `velq` until its root view (the splash) has painted once, against a minimal Qt
// Widgets program showing one label, each started 10 times in this run (offscreen platform);
// prints both medians and their ratio.
namespace {

double timeToFirstFrameMs(const QString& program) {
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELQ_FIRST_FRAME_EXIT", "1");
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setReadChannel(QProcess::StandardError);
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  QByteArray seen;
  double at = -1;
  while (timer.elapsed() < 10000) {
    const bool ready = process.waitForReadyRead(50);
    seen += process.readAllStandardError();
    if (!ready && process.state() == QProcess::NotRunning && !seen.contains("first frame")) break;
    if (at < 0 && seen.contains("first frame")) {
      at = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      break;
    }
  }
  process.waitForFinished(5000);
  if (process.state() != QProcess::NotRunning) process.kill();
  return at;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ColdStartToFirstFrame(benchmark::State& state) {
  constexpr int kRuns = 10;
  double velq = 0, minimal = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int i = 0; i < kRuns; ++i) {
      b.push_back(timeToFirstFrameMs(QStringLiteral(MINIMAL_PATH)));
      a.push_back(timeToFirstFrameMs(QStringLiteral(VELQ_PATH)));
    }
    velq = median(a);
    minimal = median(b);
  }
  state.counters["velq_ms"] = velq;
  state.counters["minimal_ms"] = minimal;
  state.counters["ratio"] = minimal > 0 ? velq / minimal : 0;
  std::printf("cold start to first frame, median of %d: velq %.1f ms, minimal Qt program %.1f ms, ratio %.2f "
              "(target <= 2.5)\n",
              kRuns, velq, minimal, minimal > 0 ? velq / minimal : 0.0);
}
BENCHMARK(BM_ColdStartToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
