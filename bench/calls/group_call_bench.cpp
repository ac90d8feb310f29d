// A group call over the fake media server (targets in brackets):
//  - burst: 200 participant updates with distinct audio sources arrive in one turn; how many
//    offers the session makes (at most 2) and how long until every source has its section
//    (below 3 s), against one renegotiation for a single new speaker in the same call;
//  - level poll: what one poll does on the UI thread with 200 inbound reports (below 2 ms),
//    against copying those reports once.
#include "app/state/calls/group_call_rig.h"
#include "bench/support/frame_times.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <vector>

namespace norvel {
namespace {

constexpr int kSpeakers = 200;
constexpr int kPolls = 2000;

bool allMapped(const calls::GroupCallSession& session, const std::set<std::int64_t>& sources) {
  const QList<std::int64_t> values = session.ssrcByMid().values();
  return std::set<std::int64_t>(values.begin(), values.end()) == sources;
}

void BM_ParticipantBurst(benchmark::State& state) {
  for (auto _ : state) {
    test::GroupCallRig rig;
    const auto session = rig.join();
    if (!session) {
      std::printf("group call burst: the join failed\n");
      continue;
    }
    std::set<std::int64_t> sources;
    // The baseline: one new speaker, one renegotiation.
    QElapsedTimer timer;
    timer.start();
    rig.apply(test::updateParticipant(test::kCall, {.userId = 500, .audioSourceId = 9000}));
    sources.insert(9000);
    test::awaitTask(session->settled(), test::kGroupCallTimeoutMs);
    const double single = timer.nsecsElapsed() / 1e9;

    const std::int64_t version = session->answerVersion();
    timer.restart();
    for (int i = 0; i < kSpeakers; ++i) {
      rig.apply(test::updateParticipant(test::kCall, {.userId = 1000 + i, .audioSourceId = 10000 + i}));
      sources.insert(10000 + i);
    }
    const double applied = timer.nsecsElapsed() / 1e9;
    test::awaitTask(session->settled(), test::kGroupCallTimeoutMs);
    const double burst = timer.nsecsElapsed() / 1e9;
    const std::int64_t offers = session->answerVersion() - version;
    const bool mapped = allMapped(*session, sources);
    state.counters["burst_s"] = burst;
    state.counters["offers"] = static_cast<double>(offers);
    std::printf(
        "burst of %d speakers: %lld offers (target at most 2), all mapped %s in %.3f s (target below 3 s; "
        "updates taken in %.3f s); one new speaker %.3f s; ratio %.1f\n",
        kSpeakers, static_cast<long long>(offers), mapped ? "yes" : "NO", burst, applied, single,
        single > 0 ? burst / single : 0);
  }
}
BENCHMARK(BM_ParticipantBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LevelPoll(benchmark::State& state) {
  std::vector<webrtc::StatsReport> reports;
  for (int i = 0; i < kSpeakers; ++i) {
    reports.push_back({QStringLiteral("rtp-inbound-stream-stats_%1").arg(10000 + i), QStringLiteral("inbound-rtp"),
                       QVariantMap{{QStringLiteral("audioLevel"), (i % 3) * 0.05},
                                   {QStringLiteral("ssrc"), static_cast<qlonglong>(3000000000LL + i)},
                                   {QStringLiteral("packetsReceived"), 100 + i},
                                   {QStringLiteral("kind"), QStringLiteral("audio")}}});
  }
  reports.push_back({QStringLiteral("media-source-1"), QStringLiteral("media-source"),
                     QVariantMap{{QStringLiteral("audioLevel"), 0.2}}});
  for (auto _ : state) {
    bench::FrameTimes polls;
    bench::FrameTimes copies;
    std::size_t heard = 0;
    for (int i = 0; i < kPolls; ++i) {
      QElapsedTimer timer;
      timer.start();
      const calls::SpeakingLevels levels = calls::speakingLevels(reports, false);
      polls.ms.push_back(timer.nsecsElapsed() / 1e6);
      heard += levels.sources.size();
      timer.restart();
      std::vector<webrtc::StatsReport> copy = reports;
      copies.ms.push_back(timer.nsecsElapsed() / 1e6);
      benchmark::DoNotOptimize(copy);
    }
    const double poll = polls.percentile(0.5);
    const double copy = copies.percentile(0.5);
    state.counters["poll_ms"] = poll;
    std::printf(
        "level poll over %d inbound reports: %.4f ms median, %.4f ms at the 99th percentile (target below "
        "2 ms), %zu speaking; copying the reports %.4f ms; ratio %.2f\n",
        kSpeakers, poll, polls.percentile(0.99), heard / kPolls, copy, copy > 0 ? poll / copy : 0);
  }
}
BENCHMARK(BM_LevelPoll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvel
