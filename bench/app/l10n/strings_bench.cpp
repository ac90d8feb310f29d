// The texts table against plain Qt work on the same data in the same run. "Lookup" times
// Strings::t over every key against QHash::value of a QString key; "Substitute" times t with
// two parameters against the same lookup followed by QString::replace per parameter; "Load"
// times building the table from the compiled-in files against only reading and decoding
// their bytes.
#include "app/l10n/strings.h"
#include "app/l10n/text_records.h"
#include "app/l10n/text_table.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace norvel;

// Reads the compiled-in resource files in name order. A file that fails to open is left out, so
// the result can be shorter than the folder's listing. Nothing is cached: each call reads the
// bytes again, which BM_Load relies on to time the reading.
std::vector<QByteArray> textFiles() {
  std::vector<QByteArray> files;
  const QDir folder(QStringLiteral(":/norvel/l10n/texts"));
  for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (file.open(QIODevice::ReadOnly)) files.push_back(file.readAll());
  }
  return files;
}

// Joins the records of all files in file-name order, reading and parsing again on each call.
// BM_Lookup therefore calls it once, before its timed part.
std::vector<TextRecord> allRecords() {
  std::vector<TextRecord> records;
  for (const QByteArray& bytes : textFiles()) {
    TextFile file = parseTextFile(bytes);
    records.insert(records.end(), file.records.begin(), file.records.end());
  }
  return records;
}

// Mean wall time of one run() call in nanoseconds, the loop's own cost included. repeats must be
// above zero because the total is divided by it.
template <class F>
double nanosecondsPer(int repeats, F&& run) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) run();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void BM_Lookup(benchmark::State& state) {
  const std::vector<TextRecord> records = allRecords();
  QHash<QString, QString> baseline;
  std::vector<std::u16string> keys;
  for (const TextRecord& r : records) {
    // The choice between the two texts is made here, while the baseline is filled, so its timed
    // part is only building the key and one hash lookup.
    baseline.insert(r.key, r.texts[1].isEmpty() ? r.texts[2] : r.texts[1]);
    keys.emplace_back(reinterpret_cast<const char16_t*>(r.key.utf16()), r.key.size());
  }
  const Strings ru(QStringLiteral("ru"));
  double strings = 0, qhash = 0;
  const int rounds = 20;
  for (auto _ : state) {
    // One run() is a pass over all the keys, so the division by their number gives the time of one
    // lookup: 50,000 ns a pass over 1,000 keys is 50 ns. Each state iteration overwrites the
    // figures, so the counters show the last one.
    qhash = nanosecondsPer(rounds,
                           [&] {
                             for (const std::u16string& key : keys)
                               benchmark::DoNotOptimize(baseline.value(QStringView(key).toString()));
                           }) /
            keys.size();
    strings = nanosecondsPer(rounds,
                             [&] {
                               for (const std::u16string& key : keys) benchmark::DoNotOptimize(ru.t(QStringView(key)));
                             }) /
              keys.size();
  }
  state.counters["t_ns"] = strings;
  state.counters["qhash_ns"] = qhash;
  state.counters["t_vs_qhash"] = strings / qhash;
}

void BM_Substitute(benchmark::State& state) {
  QHash<QString, QString> baseline;
  const Strings en(QStringLiteral("en"));
  const QString key = QStringLiteral("sys_members_added");
  // The baseline holds the text that t itself returns for the key, so both sides fill in the same
  // template.
  baseline.insert(key, en.t(key));
  const Strings::Params params = {{QStringLiteral("actor"), QStringLiteral("Ann Lee")},
                                  {QStringLiteral("users"), QStringLiteral("Bob, Carl, Dana")}};
  double strings = 0, replace = 0;
  const int rounds = 100'000;
  for (auto _ : state) {
    // replace works on a local copy, which leaves the stored text with its placeholders for the
    // next repeat. Building the "{actor}" and "{users}" patterns is part of the time.
    replace = nanosecondsPer(rounds, [&] {
      QString text = baseline.value(key);
      for (const auto& [name, value] : params) text.replace(u'{' + name + u'}', value);
      benchmark::DoNotOptimize(text);
    });
    strings = nanosecondsPer(rounds, [&] { benchmark::DoNotOptimize(en.t(key, params)); });
  }
  state.counters["t_ns"] = strings;
  state.counters["replace_ns"] = replace;
  state.counters["t_vs_replace"] = strings / replace;
}

void BM_Load(benchmark::State& state) {
  double table = 0, decode = 0;
  const int rounds = 10;
  for (auto _ : state) {
    decode = nanosecondsPer(rounds, [&] {
      for (const QByteArray& bytes : textFiles()) benchmark::DoNotOptimize(QString::fromUtf8(bytes));
    });
    // allRecords() reads the files again inside the timing, so this figure covers reading, parsing
    // and building, and the ratio to decode shows what the last two add.
    table = nanosecondsPer(rounds, [&] { benchmark::DoNotOptimize(TextTable(allRecords()).size()); });
  }
  state.counters["load_ms"] = table / 1e6;
  state.counters["read_decode_ms"] = decode / 1e6;
  state.counters["load_vs_read_decode"] = table / decode;
}

// The iteration count is fixed because each iteration already repeats its work many times. The
// framework's own time mixes both sides, so the counters are the figures to read.
BENCHMARK(BM_Lookup)->Iterations(3);
BENCHMARK(BM_Substitute)->Iterations(3);
BENCHMARK(BM_Load)->Iterations(3);

}  // namespace
