// The video chat screen's participant list: 5,000 participants shown offscreen at 380x520, and
// 200 participant updates a second arriving as one batch a turn (new orders for a speaking
// flip and a raised hand, a few leaving and joining).
//
// Batches: 60 turns of 200 updates each applied to the model under a shown list, timed to the
// end of the view's relayout, against a full re-sort of the 5,000 rows with a model reset in
// the same run (what the model must not do). Target: each batch under 5 ms.
// Scrolling: one pass from the top to the end, 24 px a frame, each frame one repaint timed,
// against a bare QListView of the same names. Target: at least 60 frames/s.
#include "app/features/calls/video_chat_participant_delegate.h"
#include "app/features/calls/video_chat_participant_model.h"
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
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;
using Ptr = VideoChatParticipantModel::ParticipantPtr;

constexpr int kParticipants = 5000;
constexpr int kUpdatesPerTurn = 200;
constexpr int kTurns = 60;
constexpr std::int64_t kFirstUser = 1000;

double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

QString nameOf(int i) { return QStringLiteral("Participant %1 Surname").arg(i); }

Ptr participant(int i, std::int64_t order, bool speaking, bool hand) {
  auto made = std::make_shared<td_api::GroupCallParticipant>();
  made->participantId = std::make_shared<td_api::MessageSenderUser>(kFirstUser + i);
  made->audioSourceId = 5000 + i;
  made->order = order > 0 ? std::to_string(order) : std::string();
  made->isSpeaking = speaking;
  made->isHandRaised = hand;
  made->isMutedForAllUsers = !speaking && i % 3 == 0;
  made->canUnmuteSelf = true;
  made->volumeLevel = 10000;
  return made;
}

// What a model that re-sorts everything on each batch would do.
class ResortingModel final : public QAbstractListModel {
 public:
  void set(std::vector<Ptr> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    std::stable_sort(rows_.begin(), rows_.end(), [](const Ptr& a, const Ptr& b) { return a->order > b->order; });
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex&, int) const override { return {}; }

 private:
  std::vector<Ptr> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account = bench::signedInAccount(td);
  for (int i = 0; i < kParticipants; ++i) {
    test::StandInAccounts::apply(
        *account, si::updateUser(si::user({.id = kFirstUser + i, .firstName = nameOf(i).toStdString()})));
  }
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* list = new QListView;
  list->setUniformItemSizes(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  VideoChatParticipantModel model;
  list->setModel(&model);
  list->setItemDelegate(new VideoChatParticipantDelegate(list, model, account));
  window.show(list, QSize(380, 520));

  std::mt19937 random(76);
  std::vector<Ptr> current;
  std::int64_t nextOrder = 1'000'000;
  for (int i = 0; i < kParticipants; ++i) current.push_back(participant(i, nextOrder + i * 10, false, false));
  nextOrder += kParticipants * 10;
  model.apply(current);
  bench::quiet(td);
  std::printf("video chat list bench: %d participants, %d updates a turn, offscreen 380x520; load %s\n", kParticipants,
              kUpdatesPerTurn, bench::loadAverage().c_str());

  bench::FrameTimes batches;
  bench::FrameTimes resorts;
  ResortingModel resorting;
  QListView resortList;
  resortList.setUniformItemSizes(true);
  resortList.setModel(&resorting);
  resortList.resize(380, 520);
  resortList.show();
  int absent = -1;  // the participant that left last turn, back this turn
  for (int turn = 0; turn < kTurns; ++turn) {
    std::vector<Ptr> next = current;
    for (int u = 0; u < kUpdatesPerTurn; ++u) {
      const int i = static_cast<int>(random() % kParticipants);
      const bool speaking = random() % 2 == 0;
      // A speaker rises to the top; a hand is raised without a move; others fall back.
      const std::int64_t order = speaking ? ++nextOrder : (u % 5 == 0 ? 0 : 500'000 + random() % 500'000);
      next[static_cast<std::size_t>(i)] = participant(i, order, speaking, u % 7 == 0);
    }
    if (absent >= 0) next[static_cast<std::size_t>(absent)] = participant(absent, ++nextOrder, false, false);
    absent = static_cast<int>(random() % kParticipants);
    std::vector<Ptr> shown;
    shown.reserve(next.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (static_cast<int>(i) != absent && !next[i]->order.empty()) shown.push_back(next[i]);
    }
    QElapsedTimer timer;
    timer.start();
    model.apply(shown);
    QCoreApplication::sendPostedEvents();
    list->viewport()->repaint();
    batches.ms.push_back(ms(timer));
    timer.restart();
    resorting.set(shown);
    QCoreApplication::sendPostedEvents();
    resortList.viewport()->repaint();
    resorts.ms.push_back(ms(timer));
    current = next;
  }
  std::printf(
      "a turn of %d updates: median %.2f ms, p99 %.2f ms, worst %.2f ms (limit 5 ms); "
      "full re-sort and reset: median %.2f ms; ratio %.2f\n",
      kUpdatesPerTurn, batches.percentile(0.5), batches.percentile(0.99), batches.percentile(1.0),
      resorts.percentile(0.5), batches.percentile(0.5) / std::max(1e-6, resorts.percentile(0.5)));

  const bench::FrameTimes scroll = bench::scrollToEnd(list, 24);
  QStringList names;
  for (int i = 0; i < model.rowCount(); ++i) names.push_back(nameOf(i) + QStringLiteral("\nlistening"));
  const bench::FrameTimes bare = bench::bareListScroll(names, QSize(380, 520), static_cast<int>(scroll.ms.size()), 24);
  std::printf(
      "scrolling %zu frames: median %.2f ms, p99 %.2f ms a frame (%.0f frames/s at p99; at least 60); "
      "bare QListView: median %.2f ms; ratio %.1f\n",
      scroll.ms.size(), scroll.percentile(0.5), scroll.percentile(0.99),
      1000.0 / std::max(1e-6, scroll.percentile(0.99)), bare.percentile(0.5),
      scroll.percentile(0.5) / std::max(1e-6, bare.percentile(0.5)));
  return 0;
}
