// The list model's rebuild of 10,000 chat rows (the diff and every signal it sends) against
// sorting the same rows with std::sort in the same run. "Ratios" reports each rebuild over the
// sort: what the model costs beyond putting the rows in order once.
#include "app/core/async/clock.h"
#include "app/widgets/list_model_base.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

using norvel::ManualClock;
using norvel::RowListModel;

constexpr int kRows = 10'000;

struct ChatRow {
  std::int64_t id = 0;
  std::int64_t order = 0;
  int unread = 0;
  bool operator==(const ChatRow&) const = default;
};

class ChatRows final : public RowListModel<ChatRow> {
 public:
  explicit ChatRows(norvel::Clock& clock) : RowListModel<ChatRow>(clock) {}

 protected:
  QVariant rowData(const ChatRow& row, int role) const override {
    return role == Qt::DisplayRole ? QVariant::fromValue<qint64>(row.order) : QVariant();
  }
  void rebuild() override {}
};

void byOrder(std::vector<ChatRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const ChatRow& a, const ChatRow& b) { return a.order > b.order; });
}

std::vector<ChatRow> initial() {
  std::vector<ChatRow> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back({i + 1, 1'000'000 + i, i % 7});
  byOrder(rows);
  return rows;
}

// A burst as the chat list sees it within one frame: `lifted` chats get a new message (they
// rise to the top) and `counted` others change their unread count in place.
std::vector<ChatRow> burst(std::vector<ChatRow> rows, int lifted, int counted, std::mt19937& random,
                           std::int64_t& top) {
  std::uniform_int_distribution<std::size_t> any(0, rows.size() - 1);
  for (int i = 0; i < lifted; ++i) rows[any(random)].order = ++top;
  for (int i = 0; i < counted; ++i) rows[any(random)].unread += 1;
  return rows;
}

std::vector<ChatRow> shuffled(std::vector<ChatRow> rows, std::mt19937& random) {
  std::vector<std::int64_t> orders;
  for (const auto& row : rows) orders.push_back(row.order);
  std::shuffle(orders.begin(), orders.end(), random);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].order = orders[i];
  return rows;
}

double millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Measured {
  double sortMs = 0;
  double rebuildMs = 0;
};

// One step: the unsorted rows of the next state are sorted (the baseline, as a holder does
// each turn) and then applied to the model (what the model adds to it).
Measured step(ChatRows& model, std::vector<ChatRow> next) {
  Measured m;
  m.sortMs = millis([&] { byOrder(next); });
  m.rebuildMs = millis([&] { model.apply(next); });
  benchmark::DoNotOptimize(model.rowCount());
  return m;
}

void run(benchmark::State& state, int lifted, int counted, bool shuffle) {
  ManualClock clock;
  ChatRows model(clock);
  model.apply(initial());
  std::mt19937 random(7);
  std::int64_t top = 2'000'000;
  double sortMs = 0, rebuildMs = 0;
  int steps = 0;
  for (auto _ : state) {
    std::vector<ChatRow> next = model.rows();
    next = shuffle ? shuffled(std::move(next), random) : burst(std::move(next), lifted, counted, random, top);
    const Measured m = step(model, std::move(next));
    sortMs += m.sortMs;
    rebuildMs += m.rebuildMs;
    ++steps;
  }
  state.counters["sort_ms"] = sortMs / steps;
  state.counters["rebuild_ms"] = rebuildMs / steps;
  state.counters["rebuild_vs_sort"] = rebuildMs / sortMs;
}

void BM_BurstOf20Lifts(benchmark::State& state) { run(state, 20, 40, false); }
void BM_BurstOf64Lifts(benchmark::State& state) { run(state, 64, 100, false); }
void BM_FullShuffle(benchmark::State& state) { run(state, 0, 0, true); }
void BM_NothingChanged(benchmark::State& state) { run(state, 0, 0, false); }

BENCHMARK(BM_NothingChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOf20Lifts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOf64Lifts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullShuffle)->Unit(benchmark::kMillisecond);

}  // namespace
