// The media panel's emoji tab, offscreen, on the home fixture played by the TDLib stand-in.
//
// Table: reading the compiled-in emoji table into cells, against decoding the same bytes into
// one QString (the baseline, same run).
//
// Opening: from the press on the panel toggle to the first painted frame of the emoji grid
// with every emoji of the view drawn from an empty glyph cache. The first opening in the
// process (fonts not yet loaded) and the median of later ones (a new panel, so a new, empty
// glyph cache), against painting the same frame again from the filled cache.
//
// Scrolling: the grid scrolled from the first to the last group one row per frame, each frame
// painted at once; the first pass draws every glyph, the second paints from the cache.
#include "app/features/composer/composer.h"
#include "app/features/composer/emoji_grid.h"
#include "app/features/composer/emoji_tab.h"
#include "app/features/composer/emoji_table.h"
#include "app/features/composer/media_panel.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "bench/support/bench_window.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Milliseconds from the toggle press to the grid's first frame.
double openPanel(Composer& composer) {
  QElapsedTimer timer;
  timer.start();
  QTest::mouseClick(composer.panelToggle(), Qt::LeftButton);
  EmojiGrid* grid = composer.mediaPanel()->emojiTab()->grid();
  // Laid out and painted now, as the next frame would.
  QApplication::sendPostedEvents();
  grid->viewport()->repaint();
  return msSince(timer);
}

double scrollPass(EmojiGrid& grid, int* frames) {
  QScrollBar* bar = grid.verticalScrollBar();
  const int step = bar->singleStep();
  *frames = 0;
  QElapsedTimer timer;
  timer.start();
  for (int y = 0; y <= bar->maximum(); y += step) {
    bar->setValue(y);
    grid.viewport()->repaint();
    ++*frames;
  }
  return msSince(timer);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // ---- Table ----
  QFile file(QStringLiteral(":/norvel/emoji/emoji_table.txt"));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "no emoji table in the resources\n");
    return 1;
  }
  const QByteArray bytes = file.readAll();
  std::vector<double> parse, decode;
  std::size_t cells = 0;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer timer;
    timer.start();
    const EmojiTable table = EmojiTable::parse(bytes);
    parse.push_back(msSince(timer));
    cells = table.entries().size();
    timer.restart();
    const QString whole = QString::fromUtf8(bytes);
    decode.push_back(msSince(timer));
    if (whole.isEmpty()) return 1;
  }
  std::printf("table: %zu cells from %lld bytes: %.3f ms (baseline decode %.3f ms, ratio %.1f); limit 5 ms\n", cells,
              static_cast<long long>(bytes.size()), median(parse), median(decode), median(parse) / median(decode));

  // ---- Opening ----
  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();
  std::int64_t chat = 0;
  for (const si::Json& c : home.script().chats) {
    if (c["type"].value("@type", "") == "chatTypeBasicGroup") {
      chat = c["id"].is_string() ? std::stoll(c["id"].get<std::string>()) : c["id"].get<std::int64_t>();
      break;
    }
  }
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* composer = new Composer(container, chat, {});
  window.show(composer, QSize(480, 800));
  test::StandInAccounts::settle();
  QApplication::processEvents();

  const double first = openPanel(*composer);
  std::vector<double> opens, warm;
  for (int i = 0; i < 15; ++i) {
    composer->setPanelShown(false);
    QApplication::processEvents();
    opens.push_back(openPanel(*composer));
    EmojiGrid* grid = composer->mediaPanel()->emojiTab()->grid();
    QElapsedTimer timer;
    timer.start();
    grid->viewport()->repaint();
    warm.push_back(msSince(timer));
  }
  EmojiGrid* grid = composer->mediaPanel()->emojiTab()->grid();
  std::printf(
      "open to first frame: first in process %.2f ms, later (empty glyph cache) %.2f ms; "
      "repaint from cache %.3f ms (ratio %.1f); %d glyphs drawn; limit 100 ms\n",
      first, median(opens), median(warm), median(opens) / median(warm), grid->cachedGlyphs());

  // ---- Scrolling ----
  int frames = 0;
  const double cold = scrollPass(*grid, &frames);
  const double hot = scrollPass(*grid, &frames);
  std::printf(
      "scroll first to last group, %d frames: drawing glyphs %.1f frames/s, from cache %.1f frames/s "
      "(ratio %.2f); %d glyphs cached; limit 60 frames/s\n",
      frames, frames * 1000.0 / cold, frames * 1000.0 / hot, cold / hot, grid->cachedGlyphs());
  return 0;
}
