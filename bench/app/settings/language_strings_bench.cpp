// A language pack of 6,000 strings on its strings page, 380 x 800 offscreen: a query typed key
// by key and erased again, each keystroke narrowing the list and painting it (budget 10 ms),
// and the first 500 rows scrolled to their end and back, 24 px a frame (budget 16.7 ms, 60
// frames a second). Baselines in the same run: for a keystroke, one plain pass over the 6,000
// strings that lowers and compares each key and text as it goes (the search without the page's
// index); for a frame, Qt's bare list with its own delegate over the same 500 texts. "ratio" is
// a step's time over its baseline. Run on one core: taskset -c 0 build/bench/language_strings_bench
#include "app/core/async/clock.h"
#include "app/core/theme.h"
#include "app/features/settings/language_pack_strings_screen.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/theme_style.h"
#include "bench/support/list_scroll.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

using namespace norvel;
using norvel::bench::FrameTimes;

namespace {

constexpr int kStrings = 6000;

std::vector<PackStringPtr> packStrings() {
  const char* sections[] = {"chat", "settings", "profile", "call", "story", "group", "channel", "privacy"};
  const char* words[] = {"Message",    "Xabar",  "Сообщение", "Contacts", "Kontaktlar", "Уведомления", "Settings",
                         "Sozlamalar", "Delete", "O'chirish", "Forward",  "Yuborish",   "Archive",     "Arxiv"};
  std::vector<PackStringPtr> out;
  out.reserve(kStrings);
  for (int i = 0; i < kStrings; ++i) {
    std::string key = std::string("lng_") + sections[i % 8] + "_" + std::to_string(i);
    std::string text;
    const int length = 2 + (i * 7) % 14;
    for (int w = 0; w < length; ++w) text += std::string(w ? " " : "") + words[(i + w * 3) % 14];
    std::shared_ptr<const td_api::LanguagePackStringValue> value;
    if (i % 9 == 0) {
      value = std::make_shared<const td_api::LanguagePackStringValuePluralized>("", text + " (one)", "", "", "",
                                                                                text + " (many)");
    } else {
      value = std::make_shared<const td_api::LanguagePackStringValueOrdinary>(text);
    }
    out.push_back(std::make_shared<const td_api::LanguagePackString>(key, value));
  }
  return out;
}

// The search without an index: every key and text lowered and compared on each keystroke.
int plainPass(const std::vector<PackStringPtr>& strings, const QString& query) {
  const QString lowered = query.toLower();
  int found = 0;
  for (const PackStringPtr& s : strings) {
    if (found >= LanguagePackStringsScreen::kShownLimit) break;
    if (QString::fromStdString(s->key).toLower().contains(lowered) ||
        languagePackText(s->value.get()).toLower().contains(lowered)) {
      ++found;
    }
  }
  return found;
}

void print(const char* what, const FrameTimes& times, const FrameTimes& baseline) {
  std::printf("%-22s median %7.3f ms  p95 %7.3f ms  max %7.3f ms  baseline median %7.3f ms  ratio %.2f\n", what,
              times.percentile(0.5), times.percentile(0.95), times.percentile(1.0), baseline.percentile(0.5),
              baseline.percentile(0.5) > 0 ? times.percentile(0.5) / baseline.percentile(0.5) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  ManualClock clock;
  auto prefs = Preferences::open(folder.filePath(QStringLiteral("prefs.json")));
  ProviderContainer container({sharedPreferencesProvider.overrideWithValue(prefs),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&clock))});
  QWidget window;
  auto* scope = new AppScope(&window, container, clock);
  const Theme theme = buildTheme(Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
  applyTheme(theme, &window);
  scope->setTheme(theme);
  scope->setStrings(Strings(QStringLiteral("ru")));
  window.resize(380, 800);
  const auto strings = packStrings();
  auto pack = std::make_shared<const td_api::LanguagePackInfo>("X1765000000000", "", "Bench", "Bench", "en", false,
                                                               false, false, true, 0, 0, 0, "");
  // No account: the page loads nothing itself and shows the strings it is given.
  auto* page = new LanguagePackStringsScreen(container, pack, &window);
  page->setParent(&window);
  page->setGeometry(0, 0, 380, 800);
  window.show();
  QCoreApplication::processEvents();
  QElapsedTimer loading;
  loading.start();
  page->showStrings(strings);
  page->list()->viewport()->repaint();
  const double loadMs = static_cast<double>(loading.nsecsElapsed()) / 1e6;

  // Keystrokes: each query typed and erased again, a repaint of the list after each.
  const QStringList queries = {QStringLiteral("settings"), QStringLiteral("сообщ"), QStringLiteral("lng_call_59"),
                               QStringLiteral("o'chirish arxiv"), QStringLiteral("zzz")};
  FrameTimes keys;
  FrameTimes plain;
  for (int round = 0; round < 4; ++round) {
    for (const QString& query : queries) {
      QStringList steps;
      for (int n = 1; n <= query.size(); ++n) steps << query.left(n);
      for (int n = query.size() - 1; n >= 0; --n) steps << query.left(n);
      for (const QString& text : steps) {
        QElapsedTimer timer;
        timer.start();
        page->searchField()->setText(text);
        page->list()->viewport()->repaint();
        keys.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        QElapsedTimer base;
        base.start();
        volatile int found = plainPass(strings, text.trimmed());
        (void)found;
        plain.ms.push_back(static_cast<double>(base.nsecsElapsed()) / 1e6);
      }
    }
  }

  // Scrolling the first 500 rows to their end and back.
  page->searchField()->clear();
  QCoreApplication::processEvents();
  QListView* list = page->list();
  FrameTimes frames = bench::scrollToEnd(list, 24);
  FrameTimes back;
  QScrollBar* bar = list->verticalScrollBar();
  while (bar->value() > 0) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::max(0, bar->value() - 24));
    list->viewport()->repaint();
    back.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  frames.ms.insert(frames.ms.end(), back.ms.begin(), back.ms.end());
  QStringList texts;
  for (int i = 0; i < LanguagePackStringsScreen::kShownLimit; ++i) texts << languagePackText(strings[i]->value.get());
  const FrameTimes bare = bench::bareListScroll(texts, QSize(380, 800), static_cast<int>(frames.ms.size()), 24);

  std::printf("language pack strings: %d strings, %d shown at most, load average %s\n", kStrings,
              LanguagePackStringsScreen::kShownLimit, bench::loadAverage().c_str());
  std::printf("first list: %.3f ms\n", loadMs);
  print("keystroke", keys, plain);
  print("scroll frame", frames, bare);
  std::printf("keystroke p95 under 10 ms: %s; scroll %.0f frames/s (%s 60)\n",
              keys.percentile(0.95) < 10 ? "yes" : "no", frames.fps(), frames.fps() >= 60 ? "at least" : "below");
  return 0;
}
