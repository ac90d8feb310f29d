// The bridge's two costs, each against a baseline measured in the same run:
//  - round trip: a request sent through TdClient to the TDLib stand-in and its answer
//    completed on the UI thread, against a bare hop to a worker thread and back through the
//    UI thread's event loop (what any answer from the receive thread costs at least);
//  - receive path: a burst of 50,000 small updates decoded and delivered on the UI thread,
//    against parsing the same texts with simdjson alone.

#include "app/core/tdlib/td_client.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace norvel {
namespace {

namespace si = stand_in;

template <typename Predicate>
void spin(Predicate done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A worker that answers each ping by posting back to the UI thread.
class PingWorker {
 public:
  explicit PingWorker(QObject* target) : target_(target), thread_([this] { run(); }) {}
  ~PingWorker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void ping(std::function<void()> onPong) {
    {
      std::lock_guard lock(mutex_);
      pending_ = std::move(onPong);
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) return;
      auto pong = std::exchange(pending_, {});
      QMetaObject::invokeMethod(target_, std::move(pong), Qt::QueuedConnection);
    }
  }

  QObject* target_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> pending_;  // guarded by mutex_
  bool stop_ = false;              // guarded by mutex_
  std::thread thread_;
};

double baselineRoundTripUs(int rounds) {
  QObject target;
  PingWorker worker(&target);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) {
    bool answered = false;
    worker.ping([&] { answered = true; });
    spin([&] { return answered; });
  }
  return timer.nsecsElapsed() / 1000.0 / rounds;
}

double clientRoundTripUs(TdClient& client, int rounds) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) {
    bool answered = false;
    whenDone(
        client.sendJson<td_api::User>({{"@type", "getMe"}}), nullptr,
        [&](const std::shared_ptr<const td_api::User>&) { answered = true; },
        [&](std::exception_ptr) { answered = true; });
    spin([&] { return answered; });
  }
  return timer.nsecsElapsed() / 1000.0 / rounds;
}

void BM_RoundTrip(benchmark::State& state) {
  auto& standIn = si::TdStandIn::instance();
  standIn.reset();
  standIn.on("getMe").answer(si::user({.id = 1, .firstName = "Ann", .username = "ann"}));
  auto client = TdClient::create();
  clientRoundTripUs(*client, 200);  // warm-up
  double clientUs = 0, baseUs = 0;
  for (auto _ : state) {
    baseUs = baselineRoundTripUs(2000);
    clientUs = clientRoundTripUs(*client, 2000);
  }
  state.counters["client_us"] = clientUs;
  state.counters["baseline_us"] = baseUs;
  state.counters["ratio"] = clientUs / baseUs;
  std::printf("round trip: %.1f us through TdClient and the stand-in, %.1f us bare thread hop, ratio %.2f\n", clientUs,
              baseUs, clientUs / baseUs);
}
BENCHMARK(BM_RoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<std::string> burstTexts(int clientId, int count) {
  std::vector<std::string> texts;
  texts.reserve(count);
  for (int i = 0; i < count; ++i) {
    si::Json object = (i % 2 == 0) ? si::chatPosition(si::chatListMain(), 1'000'000 + i, i % 10 == 0)
                                   : si::messageSenderUser(100 + i);
    object["@client_id"] = clientId;
    texts.push_back(object.dump());
  }
  return texts;
}

void BM_ReceiveBurst(benchmark::State& state) {
  constexpr int kBurst = 50'000;
  auto& standIn = si::TdStandIn::instance();
  standIn.reset();
  auto client = TdClient::create();
  std::uint64_t delivered = 0;
  auto subscription = client->updates().listen([&](const td_api::TdObjectPtr&) { ++delivered; });
  const auto texts = burstTexts(client->clientId(), kBurst);

  // Baseline: simdjson's DOM parse of the same texts, nothing else.
  simdjson::dom::parser parser;
  QElapsedTimer timer;
  timer.start();
  std::size_t fields = 0;
  for (const auto& text : texts) {
    simdjson::dom::element root;
    if (!parser.parse(text).get(root)) fields += root.get_object().size();
  }
  const double parseSeconds = timer.nsecsElapsed() / 1e9;
  benchmark::DoNotOptimize(fields);

  double seconds = 0;
  for (auto _ : state) {
    // The texts pile up while paused, so the clock sees only receive, decode and delivery.
    standIn.pause();
    standIn.pushRaw(texts);
    const std::uint64_t target = delivered + kBurst;
    timer.restart();
    standIn.resume();
    spin([&] { return delivered >= target; });
    seconds = timer.nsecsElapsed() / 1e9;
  }
  const double perSecond = kBurst / seconds;
  const double parsePerSecond = kBurst / parseSeconds;
  state.counters["updates_per_s"] = perSecond;
  state.counters["parse_only_per_s"] = parsePerSecond;
  state.counters["ratio"] = perSecond / parsePerSecond;
  std::printf(
      "receive path: %.0f updates/s end to end (target 100000), %.0f texts/s simdjson parse alone, "
      "ratio %.2f\n",
      perSecond, parsePerSecond, perSecond / parsePerSecond);
}
BENCHMARK(BM_ReceiveBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvel
