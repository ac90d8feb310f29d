// The composer with long texts, offscreen, on the home fixture played by the TDLib stand-in.
//
// Split: cutting a 20,000-unit text of mixed scripts, emoji and few spaces into message pieces,
// against cutting the same text every 4,096 units with QString::mid (the baseline, same run).
//
// Keystroke: one typed letter at the end of a 20,000-unit input, timed from the key press to
// the end of the composer's change handling (the field's own layout included), against the same
// keystroke in a bare QTextEdit holding the same text. "Composer work" is the difference.
//
// Album sending: 100 picked files go out as 10 albums, each answered a turn later; letters are
// typed between the albums, and each keystroke is timed the same way.
#include "app/features/composer/composer.h"
#include "app/features/composer/composer_text.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "bench/support/bench_window.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

QString mixedText(int length) {
  const QStringList parts = {
      QStringLiteral("salom"),         QString::fromUtf8("привет"),
      QString::fromUtf8("مرحبا"),      QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
      QString::fromUtf8("\U0001F600"), QString::fromUtf8("\U0001F1FA\U0001F1FF")};
  QRandomGenerator random(31);
  QString text;
  while (text.size() < length) {
    text += parts[random.bounded(parts.size())];
    if (random.bounded(300) == 0) text += QLatin1Char(' ');
  }
  return text.left(length);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double timeKeystroke(QTextEdit* field) {
  QElapsedTimer timer;
  timer.start();
  QTest::keyClick(field, Qt::Key_A);
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void moveToEnd(QTextEdit* field) {
  QTextCursor cursor = field->textCursor();
  cursor.movePosition(QTextCursor::End);
  field->setTextCursor(cursor);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // ---- Split ----
  const QString text = mixedText(20'000);
  constexpr int kRuns = 2'000;
  std::vector<double> split;
  std::vector<double> naive;
  std::size_t pieces = 0;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer timer;
    timer.start();
    pieces += static_cast<std::size_t>(splitMessageText(text).size());
    split.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    QStringList cut;
    for (qsizetype at = 0; at < text.size(); at += kMessagePieceLimit) cut.append(text.mid(at, kMessagePieceLimit));
    pieces += static_cast<std::size_t>(cut.size());
    naive.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("split 20,000 units: median %.3f ms (target < 1 ms), plain cut %.3f ms, ratio %.1f (%zu pieces)\n",
              median(split), median(naive), median(split) / std::max(1e-6, median(naive)), pieces / kRuns);

  // ---- Keystroke ----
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
  const std::int64_t me = home.myId();
  int albums = 0;
  td.standIn().handle("sendMessageAlbum", [&albums, chat, me](int, const si::Json& request) -> std::optional<si::Json> {
    ++albums;
    si::Json list = si::Json::array();
    for (std::size_t i = 0; i < request["input_message_contents"].size(); ++i) {
      list.push_back(si::message({.id = static_cast<std::int64_t>(i) + 1,
                                  .chatId = chat,
                                  .senderUserId = me,
                                  .isOutgoing = true,
                                  .text = "x"}));
    }
    return si::Json{{"@type", "messages"}, {"total_count", list.size()}, {"messages", list}};
  });
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* composer = new Composer(container, chat, {});
  window.show(composer, QSize(480, 800));
  test::StandInAccounts::settle();

  auto* bare = new QTextEdit;
  bare->setAcceptRichText(false);
  bare->resize(composer->input()->width(), 200);
  bare->setFont(composer->input()->font());
  bare->show();

  composer->setText(mixedText(20'000));
  bare->setPlainText(composer->text());
  moveToEnd(bare);
  QApplication::processEvents();
  constexpr int kKeys = 200;
  std::vector<double> mine;
  std::vector<double> plain;
  for (int i = 0; i < kKeys; ++i) {
    mine.push_back(timeKeystroke(composer->input()));
    plain.push_back(timeKeystroke(bare));
    if (i % 20 == 0) QApplication::processEvents();
  }
  const double work = median(mine) - median(plain);
  std::printf(
      "keystroke in 20,000 units: composer %.3f ms, bare field %.3f ms, ratio %.2f, composer work %.3f ms "
      "(target < 2 ms)\n",
      median(mine), median(plain), median(mine) / std::max(1e-6, median(plain)), work);

  // ---- Typing while 100 files go out ----
  AttachMedia request;
  for (int i = 0; i < 100; ++i) request.items.push_back({.path = QStringLiteral("/bench/%1.jpg").arg(i)});
  bool done = false;
  auto sending = [](Composer* c, AttachMedia r, bool* finished) -> QCoro::Task<void> {
    co_await c->sendMedia(std::move(r));
    *finished = true;
  };
  auto task = sending(composer, std::move(request), &done);
  std::vector<double> during;
  int turns = 0;
  while (!done && turns < 10'000) {
    during.push_back(timeKeystroke(composer->input()));
    QApplication::processEvents();
    ++turns;
  }
  test::awaitTask(std::move(task));
  if (during.empty()) during.push_back(0);
  std::printf(
      "typing while 100 files go out: %d albums, %zu keystrokes between them, median %.3f ms, "
      "worst %.3f ms, bare field %.3f ms\n",
      albums, during.size(), median(during), *std::max_element(during.begin(), during.end()), median(plain));
  delete bare;
  return 0;
}
