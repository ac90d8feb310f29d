#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

// The start as a person sees it, each program started 10 times in this run (offscreen
// platform), medians printed:
// - cold start to the first frame: `velq` until its root view has painted once (the splash, or
//   the credentials screen itself on a profile known to hold no stored credentials, as these
//   runs' profile is), against a minimal Qt Widgets program showing one label, and their ratio
//   (target <= 2.5);
// - the credentials screen: the time until it has painted and the resident memory then, once
//   TDLib's library is loaded too (targets <= 0.5 s and <= 120 MB), with the moments of the
//   start's steps as `app` reports them.
// Run it the way the tests run, so that the secure store has a keyring to read:
//   scripts/netless scripts/with_test_services build/bench/startup_bench
namespace {

constexpr int kRuns = 10;

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
  double firstFrameMs = -1;
  double credentialsMs = -1;
  double rssMb = -1;
  bool tdlibLoaded = false;
  std::map<std::string, double> steps;  // the marks of `app`, ms since launch
};

double residentMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  static const QRegularExpression line(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
  const auto match = line.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

void readMarks(const QByteArray& text, Run& run) {
  static const QRegularExpression mark(QStringLiteral("^velq: startup (\\S+) ([0-9.]+)$"),
                                       QRegularExpression::MultilineOption);
  for (auto it = mark.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
    const auto m = it.next();
    run.steps[m.captured(1).toStdString()] = m.captured(2).toDouble();
  }
}

// Starts `program` and waits, at most 10 s, for its first frame (`toCredentials` false) or
// for the credentials screen and then TDLib's library (true); the process is ended then.
Run start(const QString& program, bool toCredentials) {
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  if (!toCredentials) env.insert("VELQ_FIRST_FRAME_EXIT", "1");
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setReadChannel(QProcess::StandardError);
  QElapsedTimer timer;
  const long long launched = monotonicNs();
  env.insert("VELQ_STARTUP_TRACE", QString::number(launched));
  process.setProcessEnvironment(env);
  timer.start();
  process.start(program, {});
  QByteArray seen;
  Run run;
  qint64 credentialsSeenAt = -1;
  while (timer.elapsed() < 10000) {
    const bool ready = process.waitForReadyRead(20);
    seen += process.readAllStandardError();
    const double now = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!toCredentials) {
      if (seen.contains("first frame")) {
        run.firstFrameMs = now;
        break;
      }
    } else {
      if (run.credentialsMs < 0 && seen.contains("startup credentials-screen")) {
        run.credentialsMs = now;
        credentialsSeenAt = timer.elapsed();
      }
      run.tdlibLoaded = seen.contains("startup tdlib-loaded");
      // TDLib's library is loaded after the first frame; a build that does not report it is
      // measured 2 s after the screen.
      if (run.credentialsMs >= 0 && (run.tdlibLoaded || timer.elapsed() - credentialsSeenAt > 2000)) {
        run.rssMb = residentMb(process.processId());
        break;
      }
    }
    if (!ready && process.state() == QProcess::NotRunning) break;
  }
  seen += process.readAllStandardError();
  readMarks(seen, run);
  if (process.state() != QProcess::NotRunning) {
    if (!toCredentials) process.waitForFinished(5000);
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  return run;
}

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_ColdStartToFirstFrame(benchmark::State& state) {
  double velq = 0, minimal = 0;
  std::map<std::string, std::vector<double>> steps;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int i = 0; i < kRuns; ++i) {
      b.push_back(start(QStringLiteral(MINIMAL_PATH), false).firstFrameMs);
      const Run run = start(QStringLiteral(VELQ_PATH), false);
      a.push_back(run.firstFrameMs);
      for (const auto& [step, ms] : run.steps) steps[step].push_back(ms);
    }
    velq = median(a);
    minimal = median(b);
  }
  const double ratio = minimal > 0 && velq > 0 ? velq / minimal : 0;
  state.counters["velq_ms"] = velq;
  state.counters["minimal_ms"] = minimal;
  state.counters["ratio"] = ratio;
  std::printf(
      "cold start to first frame, median of %d: velq %.1f ms, minimal Qt program %.1f ms, ratio %.2f "
      "(target <= 2.5)\n",
      kRuns, velq, minimal, ratio);
  std::printf("  steps of app, ms since launch (median):");
  for (const auto& [step, values] : steps) std::printf(" %s %.1f", step.c_str(), median(values));
  std::printf("\n");
}
BENCHMARK(BM_ColdStartToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StartToCredentialsScreen(benchmark::State& state) {
  double ms = 0, rss = 0, minimal = 0;
  int withTdlib = 0;
  std::map<std::string, std::vector<double>> steps;
  for (auto _ : state) {
    std::vector<double> times, memory, baseline;
    for (int i = 0; i < kRuns; ++i) {
      baseline.push_back(start(QStringLiteral(MINIMAL_PATH), false).firstFrameMs);
      const Run run = start(QStringLiteral(VELQ_PATH), true);
      times.push_back(run.credentialsMs);
      memory.push_back(run.rssMb);
      withTdlib += run.tdlibLoaded ? 1 : 0;
      for (const auto& [step, value] : run.steps) steps[step].push_back(value);
    }
    ms = median(times);
    rss = median(memory);
    minimal = median(baseline);
  }
  state.counters["credentials_ms"] = ms;
  state.counters["rss_mb"] = rss;
  std::printf(
      "start to the credentials screen, median of %d: %.1f ms (target <= 500; %.2f x the minimal Qt "
      "program's first frame of %.1f ms), resident memory there %.1f MB (target <= 120), TDLib's library "
      "loaded in %d of %d runs\n",
      kRuns, ms, minimal > 0 ? ms / minimal : 0.0, minimal, rss, withTdlib, kRuns);
  std::printf("  steps of app, ms since launch (median):");
  for (const auto& [step, values] : steps) std::printf(" %s %.1f", step.c_str(), median(values));
  std::printf("\n");
}
BENCHMARK(BM_StartToCredentialsScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
