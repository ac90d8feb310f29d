// The emoji strip's key choice, offscreen, on the home fixture played by the TDLib stand-in.
//
// Key: choosing the key for a 4,096-unit text with the cursor at its end (no key, a keyword
// and a tag at the end, and an emoji text), against finding the text's last colon with
// QStringView::lastIndexOf (the baseline, same run).
//
// Typing: twenty characters typed 50 ms apart after "#" in a composer, then the load delay:
// how many hashtag searches went out (at most one, for the last key).
#include "app/features/composer/composer.h"
#include "app/features/composer/emoji_sticker_suggestions.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "bench/support/bench_window.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // ---- Key ----
  QString words;
  while (words.size() < 4'096) words += QString::fromUtf8("salom привет мир ");
  const QString base = words.left(4'080);
  const std::pair<const char*, QString> texts[] = {
      {"plain words", base.left(4'096)},
      {"keyword at the end", base + QStringLiteral(" :smile_cat")},
      {"tag at the end", base + QStringLiteral(" #travel_now")},
      {"one word, no spaces", QString(4'096, QLatin1Char('x'))},
      {"emoji text", QString::fromUtf8("\u2764\uFE0F\U0001F600")},
  };
  constexpr int kRuns = 2'000;
  for (const auto& [what, text] : texts) {
    std::vector<double> key, scan;
    volatile qsizetype sink = 0;
    for (int i = 0; i < kRuns; ++i) {
      QElapsedTimer timer;
      timer.start();
      const QString k = EmojiStickerSuggestions::keyFor(text, int(text.size()));
      key.push_back(double(timer.nsecsElapsed()) / 1e6);
      sink = sink + k.size();
      timer.restart();
      sink = sink + QStringView(text).lastIndexOf(u':');
      scan.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("key, %s (%lld units): %.4f ms (baseline last-colon scan %.4f ms, ratio %.1f); limit 0.2 ms\n", what,
                static_cast<long long>(text.size()), median(key), median(scan),
                median(key) / std::max(1e-6, median(scan)));
  }

  // ---- Typing ----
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
  td.standIn().on("searchHashtags").answer({{"@type", "hashtags"}, {"hashtags", si::Json::array()}});
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* composer = new Composer(container, chat, {});
  window.show(composer, QSize(480, 800));
  test::StandInAccounts::settle();
  QTest::keyClicks(composer->input(), QStringLiteral("#"));
  std::vector<double> strokes;
  for (const QChar c : QStringLiteral("abcdefghijklmnopqrst")) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(composer->input(), c.toLatin1());
    strokes.push_back(double(timer.nsecsElapsed()) / 1e6);
    td.clock.advance(std::chrono::milliseconds(50));
    test::StandInAccounts::settle();
  }
  td.clock.advance(std::chrono::milliseconds(400));
  test::StandInAccounts::settle();
  QApplication::processEvents();
  const auto sent = td.standIn().requests(0, "searchHashtags");
  std::printf(
      "typing 20 characters 50 ms apart: %zu hashtag search(es) sent, for \"%s\"; keystroke median %.3f ms; "
      "limit 1 search\n",
      sent.size(), sent.empty() ? "" : sent.back().request.value("prefix", "").c_str(), median(strokes));
  return 0;
}
