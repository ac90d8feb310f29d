// The chat screen over 200 bot messages that each carry an inline keyboard of 5 rows of 8
// buttons (callbacks, links, web apps, copy and buy buttons, some styled), offscreen at 480x800
// and 1280x800. The list scrolls from the newest message to the oldest and back at 120 px a
// frame, paging as it goes; each frame scrolls, lets the clock run 16 ms, handles what has
// arrived and paints the list.
//
// The baseline is the same scroll, in the same run, of the same screen over a second chat with
// the same 200 texts and no keyboards: the ratio is what the keyboards add to a frame. A bare
// QListView of the texts is measured too, for scale.
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "bench/support/bench_window.h"
#include "bench/support/fixture_picks.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/bot_fixture.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;
using fixtures::BotFixture;
using Times = bench::FrameTimes;

constexpr int kMessages = 200;
constexpr int kRows = 5;
constexpr int kColumns = 8;
constexpr int kStep = 120;
// Fixed length, however many frames the screen's own runs take; only means and percentiles are
// compared, so the counts need not match.
constexpr int kBareFrames = 600;

const char* kTexts[] = {
    "Choose a size:",
    "Your order #4411 is packed. Pick a delivery slot below, or change the address before the courier leaves.",
    "Which colour?",
    "Rate the last delivery",
};

// Picks the type from the button's index in the keyboard, modulo 6. As a row holds 8 buttons, each
// row starts two types further on: row 1, column 0 is index 8, so case 2, a copy button.
// Remainders 4 and 5 both reach the default, so of the 40 buttons 12 are callbacks and the other
// four types have 7 each.
si::Json buttonType(int row, int column) {
  switch ((row * kColumns + column) % 6) {
    case 0:
      return {{"@type", "inlineKeyboardButtonTypeUrl"}, {"url", "https://example.org/item/" + std::to_string(column)}};
    case 1:
      return {{"@type", "inlineKeyboardButtonTypeWebApp"}, {"url", "https://example.org/app"}};
    case 2:
      return {{"@type", "inlineKeyboardButtonTypeCopyText"}, {"text", "SALE-2026"}};
    case 3:
      return {{"@type", "inlineKeyboardButtonTypeBuy"}};
    default:
      return {{"@type", "inlineKeyboardButtonTypeCallback"}, {"data", "Y2hvaWNl"}};
  }
}

// Builds the same markup on each call, so the messages differ only in their text. Labels go by
// column (columns 0, 3 and 6 read "Size 36", "Size 39" and "Size 42"), which mixes short, long and
// single-glyph buttons in a row.
si::Json keyboard() {
  static const char* styles[] = {"buttonStyleDefault", "buttonStylePrimary", "buttonStyleDanger", "buttonStyleSuccess"};
  std::vector<std::vector<si::Json>> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<si::Json> row;
    for (int c = 0; c < kColumns; ++c) {
      const std::string text = c % 3 == 0 ? "Size " + std::to_string(36 + c) : c % 3 == 1 ? "Later today" : "★";
      // Styles run along the diagonals with a period of 4 while types have a period of 6, so a
      // type is not tied to one style.
      row.push_back(BotFixture::inlineButton(text, buttonType(r, c), styles[(r + c) % 4]));
    }
    rows.push_back(std::move(row));
  }
  return BotFixture::inlineKeyboard(std::move(rows));
}

// Scrolls the screen's list end to end once, timing every frame.
Times scroll(test::StandInAccounts& td, ChatScreen* screen) {
  Times frames;
  MessageListView* list = screen->list();
  QScrollBar* bar = list->verticalScrollBar();
  ChatHistory& history = screen->history();
  // -1 goes up towards older messages, 1 back down to the newest.
  for (const int direction : {-1, 1}) {
    for (;;) {
      // Lay out before reading the bar, so the end tests below see the range with the rows that
      // have arrived.
      list->layoutNow();
      const bool atEnd = direction < 0 ? bar->value() <= 0 : bar->value() >= bar->maximum();
      const bool more = direction < 0 ? history.hasOlder() : history.hasNewer();
      // Being at the end of the bar is not enough: a page may still be wanted or on its way, and
      // its rows would extend the range.
      if (atEnd && !more && !history.loading()) break;
      // Waiting for a page is left untimed and adds no frame. If more is wanted but nothing is
      // loading yet, the loop goes on to a normal frame instead, which gives the screen a chance
      // to ask for it.
      if (atEnd && history.loading()) {
        test::StandInAccounts::settle();
        continue;
      }
      QElapsedTimer timer;
      timer.start();
      // The bar clamps the value to its range, so the last step may be shorter: from 50, a step up
      // lands on 0.
      bar->setValue(bar->value() + direction * kStep);
      td.clock.advance(std::chrono::milliseconds(16));
      QCoreApplication::processEvents();
      // repaint() paints at once, where update() would only queue it, so the paint falls inside
      // the measured time.
      list->viewport()->repaint();
      frames.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  }
  return frames;
}

void printRow(const char* name, const Times& times) {
  std::printf("%-12s %7zu %9.1f %9.2f %9.2f %9.2f\n", name, times.ms.size(), times.fps(), times.percentile(0.5),
              times.percentile(0.95), times.percentile(0.99));
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which reads it when constructed. A platform already set in
  // the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QElapsedTimer wall;
  wall.start();

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const std::vector<std::int64_t> groups = bench::readBasicGroups(home);
  // One group carries the keyboards and the other is the baseline, so both are needed.
  if (groups.size() < 2) {
    std::fprintf(stderr, "the home fixture has fewer than two basic groups\n");
    return 1;
  }
  const std::int64_t keyed = groups[0];
  const std::int64_t plain = groups[1];
  std::int64_t sender = 0;
  // The first regular user other than the account itself sends all the messages, so they are
  // incoming.
  for (const si::Json& u : home.script().users) {
    if (u["type"].value("@type", "") == "userTypeRegular" && bench::idOf(u["id"]) != home.myId()) {
      sender = bench::idOf(u["id"]);
      break;
    }
  }
  si::ScriptedHistory history;
  const std::int32_t start = static_cast<std::int32_t>(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toSecsSinceEpoch());
  QStringList texts;
  // Ids are n shifted by 20 bits, the form TDLib gives server messages, and grow with the date. At
  // 300 s apart the 200 messages run from 08:05 to 00:40 the next day, so the chat crosses
  // midnight.
  for (int n = 1; n <= kMessages; ++n) {
    const std::string text = kTexts[n % 4];
    texts.push_back(QString::fromStdString(text));
    for (const std::int64_t chat : {keyed, plain}) {
      si::Json m = si::message({.id = static_cast<std::int64_t>(n) << 20,
                                .chatId = chat,
                                .senderUserId = sender,
                                .date = start + n * 300,
                                .text = text});
      // The only difference between the two chats besides their ids.
      if (chat == keyed) m["reply_markup"] = keyboard();
      history.messages[chat].push_back(std::move(m));
    }
  }
  history.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  std::printf("bot keyboard bench: %d messages with %dx%d inline keyboards, %d px a frame, offscreen\n", kMessages,
              kRows, kColumns, kStep);
  for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
    // Index 0 is the chat with keyboards, index 1 the plain one; the prints below rely on this
    // order.
    Times runs[2];
    for (const int which : {0, 1}) {
      bench::BenchWindow window(container, td.clock);
      auto* screen = new ChatScreen(container, ChatId(which == 0 ? keyed : plain), std::nullopt);
      window.show(screen, size);
      // Ten rounds move the manual clock on by half a second, so that opening the chat is not
      // counted in the first frames.
      for (int i = 0; i < 10; ++i) {
        test::StandInAccounts::settle();
        td.clock.advance(std::chrono::milliseconds(50));
      }
      runs[which] = scroll(td, screen);
    }
    const Times bare = bench::bareListScroll(texts, size, kBareFrames, kStep);
    std::printf("\n%dx%d\n%-12s %7s %9s %9s %9s %9s\n", size.width(), size.height(), "", "frames", "fps", "p50 ms",
                "p95 ms", "p99 ms");
    printRow("keyboards", runs[0]);
    printRow("no keyboards", runs[1]);
    printRow("bare list", bare);
    // Above 1 means the keyboards cost time: 1.50 is a frame half as long again as without them.
    std::printf("ratio (keyboards / no keyboards): mean frame %.2f, p99 %.2f; keyboards / bare list: mean %.2f\n",
                runs[0].mean() / runs[1].mean(), runs[0].percentile(0.99) / runs[1].percentile(0.99),
                runs[0].mean() / bare.mean());
  }
  std::printf("the whole run took %.1f s\n", static_cast<double>(wall.elapsed()) / 1000.0);
  return 0;
}
