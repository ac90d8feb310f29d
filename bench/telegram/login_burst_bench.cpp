// The burst of updates that follows a sign-in, applied through the receive dispatch, the
// client's decoding and the account's update handler, each text its own turn of the event
// loop: 10,000 updateNewChat, 20,000 updateUser, 10,000 updateChatPosition and 5,000
// updateChatLastMessage. Printed: the UI thread's CPU time for the burst against the same
// texts decoded by a client that nobody handles (the bridge alone), the resident memory after
// it, and one chatList over the 10,000 chats against a bare sort of as many pairs.

#include "app/core/async/clock.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/secure_store.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace norvel {
namespace {

namespace si = stand_in;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

template <typename Predicate>
void spin(Predicate done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

constexpr int kChats = 10'000, kUsers = 20'000, kPositions = 10'000, kLastMessages = 5'000;
constexpr std::size_t kBurst = kChats + kUsers + kPositions + kLastMessages;

// Update number `i` of the burst, in the order TDLib sends them after a sign-in: the users,
// the chats, then positions and last messages spread over the chats.
si::Json burstObject(std::size_t index) {
  int i = static_cast<int>(index);
  if (i < kUsers) {
    return si::updateUser(si::user({.id = 1'000 + i,
                                    .firstName = "User" + std::to_string(i),
                                    .lastName = "Burst",
                                    .username = i % 3 == 0 ? "user" + std::to_string(i) : "",
                                    .phoneNumber = "1555" + std::to_string(1'000'000 + i),
                                    .isContact = i % 4 == 0}));
  }
  i -= kUsers;
  if (i < kChats) {
    return si::updateNewChat(si::chat({.id = 1'000 + i,
                                       .type = si::chatTypePrivate(1'000 + i),
                                       .title = "User" + std::to_string(i) + " Burst",
                                       .order = 1'000'000 + i,
                                       .isPinned = i % 500 == 0,
                                       .unreadCount = i % 7}));
  }
  i -= kChats;
  if (i < kPositions) {
    return si::updateChatPosition(1'000 + (i * 7919) % kChats,
                                  si::chatPosition(si::chatListMain(), 2'000'000 + i, i % 900 == 0));
  }
  i -= kPositions;
  const std::int64_t chatId = 1'000 + (i * 104729) % kChats;
  return si::updateChatLastMessage(chatId,
                                   si::message({.id = (std::int64_t{i} + 1) << 20,
                                                .chatId = chatId,
                                                .senderUserId = chatId,
                                                .text = "message number " + std::to_string(i)}),
                                   si::Json::array({si::chatPosition(si::chatListMain(), 3'000'000 + i)}));
}

// Hands the burst to the receive dispatch as texts for `clientId`, each its own turn; the
// texts are made a thousand at a time outside the measured time, so that they do not sit
// in memory all at once. Returns the UI thread's CPU time spent in dispatch and turns.
double dispatchAll(int clientId) {
  auto& receiver = TdReceiver::instance();
  auto& turns = EndOfTurnQueue::current();
  double spent = 0;
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < kBurst; at += 1000) {
    texts.clear();
    for (std::size_t i = at; i < std::min(kBurst, at + 1000); ++i) {
      si::Json object = burstObject(i);
      object["@client_id"] = clientId;
      texts.push_back(object.dump());
    }
    const double start = threadCpuSeconds();
    for (const auto& text : texts) {
      receiver.dispatch(text);
      turns.drain();
    }
    spent += threadCpuSeconds() - start;
  }
  return spent;
}

void BM_LoginBurst(benchmark::State& state) {
  auto& standIn = si::TdStandIn::instance();
  standIn.reset();
  QTemporaryDir folder;
  MemorySecureStore store;
  SystemClock clock;
  AccountEnvironment environment;
  environment.secureStore = &store;
  environment.clock = &clock;
  environment.supportDirectory = folder.path();

  std::unique_ptr<TelegramAccount> account;
  bool started = false;
  whenDone(TelegramAccount::start(1, TelegramCredentials{1, QString(32, QLatin1Char('a'))}, "en", environment), nullptr,
           [&](std::unique_ptr<TelegramAccount> a) {
             account = std::move(a);
             started = true;
           });
  spin([&] { return started; });
  QCoreApplication::processEvents();
  malloc_trim(0);
  const double residentBefore = residentMb();

  double accountSeconds = 0;
  for (auto _ : state) accountSeconds = dispatchAll(account->client().clientId());
  malloc_trim(0);
  const double residentAfter = residentMb();

  // Baseline: the bridge alone, decoding the same texts for a client whose updates nobody
  // keeps.
  auto bare = TdClient::create();
  std::uint64_t decoded = 0;
  auto bareSubscription = bare->updates().listen([&](const td_api::TdObjectPtr&) { ++decoded; });
  const double bridgeSeconds = dispatchAll(bare->clientId());
  bareSubscription.cancel();
  bare.reset();

  const auto& main = *td_api::ChatListMain::instance();
  std::vector<double> listMs, sortMs;
  std::size_t shown = 0;
  for (int round = 0; round < 50; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    shown = account->chatList(main).size();
    auto t1 = std::chrono::steady_clock::now();
    std::vector<std::pair<std::int64_t, const void*>> pairs;
    pairs.reserve(account->chats.size());
    for (const auto& [id, chat] : account->chats)
      pairs.emplace_back(chat->positions.empty() ? 0 : chat->positions[0]->order, chat.get());
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pairs.data());
    listMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    sortMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::sort(listMs.begin(), listMs.end());
  std::sort(sortMs.begin(), sortMs.end());
  const double listMedian = listMs[listMs.size() / 2];
  const double sortMedian = sortMs[sortMs.size() / 2];

  state.counters["burst_cpu_s"] = accountSeconds;
  state.counters["bridge_cpu_s"] = bridgeSeconds;
  state.counters["rss_mb"] = residentAfter;
  state.counters["chat_list_ms"] = listMedian;
  std::printf(
      "login burst of %zu updates: %.3f s UI-thread CPU through the account (target 1.5), %.3f s through "
      "the bridge alone, ratio %.2f\n",
      kBurst, accountSeconds, bridgeSeconds, accountSeconds / bridgeSeconds);
  std::printf("resident memory: %.1f MB after the burst (target 250), %.1f MB with the account started before it\n",
              residentAfter, residentBefore);
  std::printf(
      "chatList over %zu chats (%zu shown): %.3f ms median (target 5), bare sort of as many pairs %.3f ms, "
      "ratio %.2f\n",
      account->chats.size(), shown, listMedian, sortMedian, listMedian / sortMedian);
  if (decoded != kBurst)
    std::printf("the bare client decoded only %llu updates\n", static_cast<unsigned long long>(decoded));
}
BENCHMARK(BM_LoginBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvel
