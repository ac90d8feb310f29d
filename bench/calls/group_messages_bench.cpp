// The video chat's messages panel holding 10,000 messages of a long call, shown offscreen at
// 380x520, while 50 new ones arrive a second.
//
// Appends: 500 messages (ten seconds of the stream) reach the session one at a time, each timed
// from the session's change to the end of the panel's repaint, against one row appended to a
// bare QListView over a QStringListModel of every text, measured after the panel in the same run
// (what a list of every message costs). Target: each append under 1 ms.
// Scrolling: 3,000 frames from the newest message upwards, 24 px a frame (older messages coming
// in at the top on the way), each frame one repaint timed, against a bare QListView of the same
// texts. Target: at least 60 frames/s.
#include "app/features/calls/video_chat_messages.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "bench/support/signed_in_account.h"
#include "bench/support/stand_in_pump.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kMessages = 10000;
constexpr int kArrivals = 500;
constexpr int kPerSecond = 50;
constexpr int kScrollFrames = 3000;
constexpr int kStep = 24;
constexpr int kSenders = 40;
constexpr std::int64_t kFirstUser = 1000;
const QSize kSize(380, 520);

double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Short and long texts, every seventh message paid.
std::string textOf(int i) {
  switch (i % 4) {
    case 0:
      return "salom " + std::to_string(i);
    case 1:
      return "Bugungi kitob haqida nima deysiz? " + std::to_string(i);
    case 2:
      return "+1";
    default:
      return "A longer message that wraps onto a second and perhaps a third line in a narrow panel, number " +
             std::to_string(i);
  }
}

std::shared_ptr<const td_api::GroupCallMessage> message(int i) {
  auto made = std::make_shared<td_api::GroupCallMessage>();
  made->messageId = i + 1;
  made->senderId = std::make_shared<td_api::MessageSenderUser>(kFirstUser + i % kSenders);
  auto text = std::make_shared<td_api::FormattedText>();
  text->text = textOf(i);
  made->text = text;
  made->paidMessageStarCount = i % 7 == 0 ? 25 : 0;
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account = bench::signedInAccount(td);
  for (int i = 0; i < kSenders; ++i) {
    test::StandInAccounts::apply(
        *account, si::updateUser(si::user({.id = kFirstUser + i, .firstName = "Participant " + std::to_string(i)})));
  }
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  auto call = std::make_shared<td_api::GroupCall>();
  call->id = 91;
  call->canSendMessages = true;
  call->areMessagesAllowed = true;
  auto session = std::make_shared<calls::GroupCallSession>(*account, -20, call, calls::CallMedia{});
  for (int i = 0; i < kMessages; ++i) session->onMessage(message(i));

  bench::BenchWindow window(container, td.clock);
  auto* page = new QWidget;
  auto* panel = new VideoChatMessagesPanel(page, session, page);
  panel->resize(kSize);
  window.show(page, kSize);
  panel->resize(page->size());
  bench::quiet(td);
  GroupCallMessageList* list = panel->list();
  std::printf("video chat messages bench: %d messages, %d arriving a second, offscreen %dx%d; load %s\n", kMessages,
              kPerSecond, kSize.width(), kSize.height(), bench::loadAverage().c_str());

  bench::FrameTimes appends;
  for (int i = 0; i < kArrivals; ++i) {
    const auto next = message(kMessages + i);
    QElapsedTimer timer;
    timer.start();
    session->onMessage(next);
    bench::pump();
    list->viewport()->repaint();
    appends.ms.push_back(ms(timer));
    // The next message comes 20 ms later.
    td.clock.advance(std::chrono::milliseconds(1000 / kPerSecond));
  }

  // The baseline after the panel, so that neither's pending work falls into the other's frames.
  QStringList texts;
  for (int i = 0; i < kMessages; ++i) texts.append(QString::fromStdString(textOf(i)));
  QStringListModel bareModel(texts);
  QListView bare;
  bare.setModel(&bareModel);
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.setWordWrap(true);
  bare.resize(kSize);
  bare.show();
  bench::pump();
  bench::FrameTimes bareAppends;
  for (int i = 0; i < kArrivals; ++i) {
    QElapsedTimer timer;
    timer.start();
    const int row = bareModel.rowCount();
    bareModel.insertRows(row, 1);
    bareModel.setData(bareModel.index(row), QString::fromStdString(textOf(kMessages + i)));
    bare.scrollToBottom();
    bench::pump();
    bare.viewport()->repaint();
    bareAppends.ms.push_back(ms(timer));
  }
  bare.hide();
  const bool followed = list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
  std::printf(
      "%d appends to %zu messages (%d rows shown): median %.3f ms, p99 %.3f ms, worst %.3f ms (limit 1 ms)%s; "
      "bare QListView of every message, one appended: median %.3f ms; ratio %.4f\n",
      kArrivals, session->messages().size(), panel->model()->rowCount(), appends.percentile(0.5),
      appends.percentile(0.99), appends.percentile(1.0),
      followed ? ", the newest message kept in view" : ", NOT following the newest", bareAppends.percentile(0.5),
      appends.percentile(0.5) / std::max(1e-6, bareAppends.percentile(0.5)));

  bench::FrameTimes scroll;
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(bar->maximum());
  bench::pump();
  for (int i = 0; i < kScrollFrames && bar->value() > 0; ++i) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(bar->value() - kStep);
    list->viewport()->repaint();
    scroll.ms.push_back(ms(timer));
  }
  const bench::FrameTimes bareScroll = bench::bareListScroll(texts, kSize, static_cast<int>(scroll.ms.size()), kStep);
  std::printf(
      "scrolling %zu frames up to %d rows shown: median %.3f ms, p99 %.3f ms, worst %.3f ms a frame "
      "(%.0f frames/s at p99; at least 60); bare QListView: median %.3f ms; ratio %.2f\n",
      scroll.ms.size(), panel->model()->rowCount(), scroll.percentile(0.5), scroll.percentile(0.99),
      scroll.percentile(1.0), 1000.0 / std::max(1e-6, scroll.percentile(0.99)), bareScroll.percentile(0.5),
      scroll.percentile(0.5) / std::max(1e-6, bareScroll.percentile(0.5)));
  session->dispose();
  return 0;
}
