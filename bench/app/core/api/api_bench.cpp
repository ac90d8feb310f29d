// The server client's own cost against its baselines, measured in the same run:
//  - decoding a catalogue answer (shops with products) into records against parsing it alone;
//  - one bearer request through VelqApi against the same GET sent with QNetworkAccessManager,
//    both to the loopback test server.
// "Ratios" prints decode/parse and client/raw.
#include "app/core/api/velq_api.h"
#include "app/core/async/clock.h"
#include "app/core/secure_store.h"
#include "fake_velq_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using norvel::Json;

// The text is built and dumped on the first call and kept in a static, so later calls return the
// same string at no cost. It holds 200 shops of 5 products, 1,000 products in all.
const std::string& catalogue() {
  static const std::string text = [] {
    Json shops = Json::array();
    for (int s = 0; s < 200; ++s) {
      Json products = Json::array();
      for (int p = 0; p < 5; ++p) {
        // Ids stay unique because p is below 10: shop 3 with product 4 gives p34. Odd products
        // carry an old price and even ones null, so the decoder meets both forms.
        products.push_back(
            {{"id", "p" + std::to_string(s * 10 + p)},
             {"title", "Choy " + std::to_string(p)},
             {"description", "Ko'k choy, 100 g"},
             {"price_uzs", 15000 + p * 1000},
             {"old_price_uzs", p % 2 ? Json(20000) : Json()},
             {"active", true},
             {"category", "food"},
             {"sku", "SKU-" + std::to_string(p)},
             {"media", Json::array({{{"type", "image"}, {"url", "/media/p" + std::to_string(p) + ".jpg"}}})},
             {"stock", p * 3}});
      }
      shops.push_back({{"id", "s" + std::to_string(s)},
                       {"name", "Bozor " + std::to_string(s)},
                       {"description", "Hamma narsa"},
                       {"region", "Toshkent"},
                       {"phone", "+998 90 000 00 00"},
                       {"telegram", "bozor"},
                       {"logo_url", "/media/logo.png"},
                       {"product_count", 5},
                       {"status", "approved"},
                       {"price_uzs", 0},
                       {"products", products}});
    }
    return shops.dump();
  }();
  return text;
}

void parseOnly() { benchmark::DoNotOptimize(Json::parse(catalogue())); }

// Repeats the whole parse before decoding, so its time over parseOnly's is one plus the share of
// decoding: 6 ms against 4 ms gives 1.5. Growing the vector counts as decoding.
void parseAndDecode() {
  const Json answer = Json::parse(catalogue());
  std::vector<norvel::Shop> shops;
  for (const Json& shop : answer) shops.push_back(norvel::Shop::fromJson(shop));
  benchmark::DoNotOptimize(shops);
}

// Member order matters: api is built from store, clock and the server's address, so these have to
// be declared before it.
struct Loopback {
  norvel::test::FakeVelqServer server;
  norvel::MemorySecureStore store;
  norvel::SystemClock clock;
  norvel::VelqApi api{store, clock, server.baseUrl()};
  QNetworkAccessManager raw;
  QByteArray token;

  // One client request goes first because its recorded Authorization header is what rawRequest
  // sends; without a header the token stays empty.
  Loopback() {
    clientRequest();
    token = server.requests().back().header("authorization").value_or(QByteArray());
  }

  // Blocks until the answer is in by running a local event loop that the coroutine quits. quit()
  // acts only on a running loop, so the answer has to arrive after exec() has started.
  void clientRequest() {
    QEventLoop loop;
    // The lambda has a name because the suspended coroutine reaches its captures through the
    // closure, which must outlive it.
    auto run = [&]() -> QCoro::Task<void> {
      auto asking = api.adsConfig();
      co_await asking;
      loop.quit();
    };
    auto running = run();
    loop.exec();
  }

  void rawRequest() {
    QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("/v1/ads/config")));
    request.setRawHeader("Authorization", token);
    QNetworkReply* reply = raw.get(request);
    QEventLoop loop;
    // Connecting after get() misses nothing, since the reply finishes through the event loop,
    // which has not run yet.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    benchmark::DoNotOptimize(reply->readAll());
    reply->deleteLater();
  }
};

// Created on first use and shared, so both kinds of request meet the same server and token.
Loopback& loopback() {
  static Loopback instance;
  return instance;
}

// Seconds per call of `a` and of `b`, timed in alternation so that both see the same machine.
template <typename A, typename B>
std::pair<double, double> alternating(int rounds, A a, B b) {
  using Clock = std::chrono::steady_clock;
  // One untimed call of each takes the one-off costs, such as building the catalogue or the
  // loopback, out of the means.
  a();
  b();
  Clock::duration ta{}, tb{};
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    a();
    ta += Clock::now() - start;
    start = Clock::now();
    b();
    tb += Clock::now() - start;
  }
  return {std::chrono::duration<double>(ta).count() / rounds, std::chrono::duration<double>(tb).count() / rounds};
}

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) parseOnly();
}

void BM_ParseAndDecode(benchmark::State& state) {
  for (auto _ : state) parseAndDecode();
}

void BM_RawRequest(benchmark::State& state) {
  for (auto _ : state) loopback().rawRequest();
}

void BM_ClientRequest(benchmark::State& state) {
  for (auto _ : state) loopback().clientRequest();
}

void BM_Ratios(benchmark::State& state) {
  std::pair<double, double> decoding, requests;
  for (auto _ : state) {
    decoding = alternating(100, parseOnly, parseAndDecode);
    requests = alternating(
        1000, [] { loopback().rawRequest(); }, [] { loopback().clientRequest(); });
  }
  // The baseline is passed first to alternating, so second over first is the cost relative to it.
  state.counters["decode_vs_parse"] = decoding.second / decoding.first;
  state.counters["client_vs_raw"] = requests.second / requests.first;
  state.counters["catalogue_kB"] = static_cast<double>(catalogue().size()) / 1e3;
}

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClientRequest)->Unit(benchmark::kMicrosecond);
// One iteration is enough: alternating already averages its rounds, and another pass would
// overwrite the pairs.
BENCHMARK(BM_Ratios)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
