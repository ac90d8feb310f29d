// The emoji status picker, offscreen, in a window of 420x900.
//
// Open: the whole flow from the call to the sheet laid out and painted, with 500 default custom
// emoji whose stickers are on disk, the stand-in answering at once (its four requests' round
// trips through the receive loop included); and the sheet alone, made
// and painted. Each against a bare icon-mode QListView of 500 texts made and painted in the same
// run ("ratio" is the picker's time over the bare one). The pictures decoded (a file of its own
// for every emoji) and the emoji asked for are counted against the 500 listed: only what was in
// view should be.
//
// Scroll: the sheet scrolled to its end frame by frame (each frame painted), against the bare
// list scrolled the same way.
#include "app/features/premium/emoji_status_picker.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_cache.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/stand_in_pump.h"
#include "fixtures/gift_fixture.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdio>
#include <set>

namespace {

using namespace norvel;
namespace si = stand_in;
using bench::pump;
using bench::quiet;
using si::Json;

constexpr int kEmoji = 500;
constexpr int kStep = 24;
constexpr std::int64_t kFirstId = 7000;

std::vector<std::string> pictures(const QTemporaryDir& folder) {
  std::vector<std::string> paths;
  for (int i = 0; i < kEmoji; ++i) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((i * 31) % 360, 150, 230));
    p.drawText(QRectF(0, 0, 100, 100), Qt::AlignCenter, QString::number(i));
    p.drawEllipse(QRectF(6, 6, 88, 88));
    p.end();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("e%1.png").arg(i));
    image.save(path);
    paths.push_back(path.toStdString());
  }
  return paths;
}

// The custom emoji stickers of the ids asked for, on disk.
void answerEmoji(si::TdStandIn& s, std::vector<std::string> paths, std::shared_ptr<std::set<std::int64_t>> asked) {
  s.handle("getCustomEmojiStickers", [paths, asked](int, const Json& request) -> std::optional<Json> {
    Json stickers = Json::array();
    for (const auto& value : request["custom_emoji_ids"]) {
      const std::int64_t id = value.is_string() ? std::stoll(value.get<std::string>()) : value.get<std::int64_t>();
      asked->insert(id);
      Json sticker = fixtures::gift_json::sticker(static_cast<std::int32_t>(id), "⭐",
                                                  paths[static_cast<std::size_t>((id - kFirstId) % kEmoji)]);
      sticker["full_type"] = {{"@type", "stickerFullTypeCustomEmoji"},
                              {"custom_emoji_id", std::to_string(id)},
                              {"needs_repainting", false}};
      stickers.push_back(sticker);
    }
    return Json{{"@type", "stickers"}, {"stickers", stickers}};
  });
}

struct Bare {
  QStringListModel model;
  QListView view;
};

std::unique_ptr<Bare> bareList(QSize size) {
  QStringList texts;
  for (int i = 0; i < kEmoji; ++i) texts << QStringLiteral("⭐%1").arg(i);
  auto bare = std::make_unique<Bare>();
  bare->model.setStringList(texts);
  bare->view.setViewMode(QListView::IconMode);
  bare->view.setMovement(QListView::Static);
  bare->view.setResizeMode(QListView::Adjust);
  bare->view.setUniformItemSizes(true);
  bare->view.setGridSize(QSize(56, 48));
  bare->view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare->view.setModel(&bare->model);
  bare->view.resize(size);
  return bare;
}

bench::FrameTimes scroll(QScrollBar* bar, QWidget* painted, int maxFrames) {
  bench::FrameTimes times;
  bar->setValue(0);
  pump();
  for (int i = 0; i < maxFrames && bar->value() < bar->maximum(); ++i) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
    painted->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const std::vector<std::string> paths = pictures(folder);
  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Anvar", .isPremium = true});
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  auto& s = test::StandInAccounts::standIn();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < kEmoji; ++i) ids.push_back(kFirstId + i);
  s.on("getRecentEmojiStatuses").answer({{"@type", "emojiStatuses"}, {"emoji_statuses", Json::array()}});
  s.on("getThemedEmojiStatuses").answer({{"@type", "emojiStatusCustomEmojis"}, {"custom_emoji_ids", Json::array()}});
  s.on("getDefaultEmojiStatuses").answer({{"@type", "emojiStatusCustomEmojis"}, {"custom_emoji_ids", ids}});
  s.on("getUpgradedGiftEmojiStatuses").answer({{"@type", "emojiStatuses"}, {"emoji_statuses", Json::array()}});
  auto asked = std::make_shared<std::set<std::int64_t>>();
  answerEmoji(s, paths, asked);
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  const QSize size(420, 900);
  auto* home = new QWidget;
  window.show(home, size);
  pump();
  Navigator* navigator = AppScope::of(home)->rootNavigator();

  // The whole flow, up to the sheet painted.
  QElapsedTimer timer;
  timer.start();
  spawn(showEmojiStatusPicker(home, container), "emoji status picker");
  // Events are taken as they come (no settling waits), so the time is the answers' and the sheet's.
  EmojiStatusSheet* sheet = nullptr;
  QElapsedTimer deadline;
  deadline.start();
  while (sheet == nullptr && deadline.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::sendPostedEvents();
    if (navigator->topIsModal()) sheet = dynamic_cast<EmojiStatusSheet*>(navigator->top());
  }
  if (sheet == nullptr) {
    std::printf("the picker did not open\n");
    return 1;
  }
  sheet->window()->repaint();
  const double flowMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  quiet(td);
  const int made = sheet->secondGrid()->madeCount();
  const int decodes = container.read(pictureCacheProvider)->decodesStarted();
  const std::size_t askedAtOpen = asked->size();

  // The sheet alone, made and painted.
  timer.restart();
  EmojiStatusSheet::Content content;
  content.lists.second = ids;
  auto* alone = new EmojiStatusSheet(container, account, content, stringsOf(home));
  alone->setParent(home);
  alone->resize(size.width(), size.height() * 7 / 10);
  alone->show();
  pump();
  alone->repaint();
  const double sheetMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  delete alone;

  timer.restart();
  std::unique_ptr<Bare> bare = bareList(QSize(size.width(), size.height() * 7 / 10));
  bare->view.show();
  pump();
  bare->view.viewport()->repaint();
  const double bareMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::printf(
      "picker open: flow %.1f ms (target < 150), sheet alone %.1f ms, against a bare list's %.1f ms, "
      "ratio %.2f (sheet) / %.2f (flow)\n",
      flowMs, sheetMs, bareMs, bareMs > 0 ? sheetMs / bareMs : 0.0, bareMs > 0 ? flowMs / bareMs : 0.0);
  std::printf("at open: %d cells made, %zu emoji asked, %d pictures decoded, of %d listed\n", made, askedAtOpen,
              decodes, kEmoji);

  // Scrolling end to end, each frame painted.
  const bench::FrameTimes picker = scroll(sheet->verticalScrollBar(), sheet->viewport(), 20000);
  const bench::FrameTimes bareScroll = scroll(bare->view.verticalScrollBar(), bare->view.viewport(), 20000);
  quiet(td);
  std::printf(
      "picker scroll: %zu frames, %.1f fps (p95 %.2f ms, target >= 60 fps) against a bare list's %.1f fps "
      "(p95 %.2f ms), ratio %.2f\n",
      picker.ms.size(), picker.fps(), picker.percentile(0.95), bareScroll.fps(), bareScroll.percentile(0.95),
      bareScroll.mean() > 0 ? picker.mean() / bareScroll.mean() : 0.0);
  std::printf("after scrolling: %d cells made, %zu emoji asked, %d pictures decoded, of %d listed\n",
              sheet->secondGrid()->madeCount(), asked->size(), container.read(pictureCacheProvider)->decodesStarted(),
              kEmoji);
  navigator->maybePop();
  quiet(td);
  return 0;
}
