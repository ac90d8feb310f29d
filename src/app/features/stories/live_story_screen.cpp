/*
 * Builds the page of a live story and keeps it current. The constructor lays out the widgets once;
 * after that, changes of state end in `rebuild`, which copies that state into them. Streamer and
 * donors come from TDLib through `load`, and a generation number keeps an older load from
 * overwriting a newer one. A star tap goes through `react`, which counts the stars once TDLib
 * accepts them and restarts the timer that leads to `commitNow`, while `undo` stops that timer and
 * asks TDLib to remove them. The counts sit in a shared `Reactions` that the coroutines own too,
 * so late answers can be settled after `end` or even after the widget is deleted.
 */
#include "app/features/stories/live_story_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stories/story_menu.h"
#include "app/routes/calls.h"
#include "app/state/calls/call_service.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kLiveGlyph = Icon::LiveTv;
constexpr Icon kPersonGlyph = Icon::Person;
constexpr Icon kCallGlyph = Icon::Call;
constexpr Icon kStarGlyph = Icon::StarFilled;
constexpr int kChipGap = 8;

// Chips laid out in lines, wrapping to the next line instead of running out of the screen.
class ChipWrap final : public QWidget {
 public:
  using QWidget::QWidget;

  // The box layout around this widget asks for a height by width only when this is true; otherwise
  // wrapped lines could be cut off.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  // A child that was never laid out still has Qt's small default width, so the first hint assumes
  // at least 200 pixels instead of counting too many lines.
  QSize sizeHint() const override { return {width(), heightForWidth(std::max(width(), 200))}; }
  // A minimum width of 1 lets the page get narrower than a row of chips, which then wrap instead
  // of holding the page wide.
  QSize minimumSizeHint() const override { return {1, heightForWidth(std::max(width(), 200))}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }
  void childEvent(QChildEvent* event) override {
    QWidget::childEvent(event);
    // The child may still be under construction here, so it is only given the filter; measuring it
    // waits for the later layout.
    if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
    updateGeometry();
  }
  // A chip shown, hidden or given a longer text moves the chips after it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::LayoutRequest) {
      place(width(), true);
      updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
  }
  bool event(QEvent* event) override {
    // With no QLayout here, Qt posts LayoutRequest to this parent when a visible chip's size hint
    // changes, for example when the count in the undo chip gains a digit.
    if (event->type() == QEvent::LayoutRequest) {
      place(width(), true);
      updateGeometry();
    }
    return QWidget::event(event);
  }

 private:
  // One walk both measures and moves, so the reported height and the real positions agree. With
  // width 200 and three chips of 70 by 30, the second starts at 78, the third would end at 156 +
  // 70 = 226 and wraps to y = 38, and the result is 68. No shown chips give 0.
  int place(int width, bool move) const {
    int x = 0;
    int y = 0;
    int line = 0;
    for (QObject* child : children()) {
      auto* chip = qobject_cast<QWidget*>(child);
      // `isHidden` is true only for chips hidden themselves; `isVisible` would be false for them
      // all until the page is on screen, and the height would come out as 0.
      if (chip == nullptr || chip->isHidden()) continue;
      const QSize size = chip->sizeHint();
      // A chip at the start of a line never wraps, so one wider than the page does not leave an
      // empty line; it is cut to the width below.
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += line + kChipGap;
        line = 0;
      }
      if (move) chip->setGeometry(x, y, std::min(size.width(), width), size.height());
      x += size.width() + kChipGap;
      line = std::max(line, size.height());
    }
    return y + line;
  }
};

QPushButton* chip(const QString& name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  setLook(button, Look::OutlinedButton);
  return button;
}

}  // namespace

// What outlives the screen: stars the user added and TDLib accepted but nobody committed, and
// the add requests still on their way. The screen's end commits what was added, and once the
// requests on their way have answered, what they added too.
struct LiveStoryScreen::Reactions {
  // Kept here and not read from the screen, because a commit may be sent when the screen no longer
  // exists.
  std::shared_ptr<TelegramAccount> account;
  std::int64_t groupCallId = 0;
  // Stars, not taps: accepted by TDLib and neither committed nor removed yet. The undo chip shows
  // this number.
  int pending = 0;
  // Requests, not stars. Each one raised in `react` is lowered once, whether it is accepted,
  // refused or throws.
  int inFlight = 0;
  // Set once by `end` and never cleared; from then on answers no longer count stars but lead to a
  // commit.
  bool left = false;
  // Remembers an accepted late answer while others are still out: if the first of two is accepted
  // and the second refused, the second still triggers the commit.
  bool addedAfterLeaving = false;

  void commit() const {
    if (!account) return;
    const std::shared_ptr<TelegramAccount> to = account;
    const std::int64_t call = groupCallId;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda and be gone after the first
    // suspension.
    spawnIgnoringFailure([](std::shared_ptr<TelegramAccount> account, std::int64_t call) -> QCoro::Task<void> {
      auto committing = account->send(td_api::CommitPendingLiveStoryReactions(call));
      co_await committing;
    }(to, call));
  }
};

// Widgets and `reactions_` must exist before the listeners are set, since their callbacks call
// `rebuild`. The first `rebuild` runs before `load`, so the page has its title and hides its
// optional rows without waiting for TDLib.
LiveStoryScreen::LiveStoryScreen(ProviderContainer& container, std::int64_t groupCallId, std::int64_t chatId,
                                 std::shared_ptr<calls::CallService> calls, QWidget* parent)
    : QWidget(parent), container_(container), groupCallId_(groupCallId), chatId_(chatId), calls_(std::move(calls)) {
  setObjectName(QStringLiteral("liveStory"));
  // Without an account the page still opens; loading, reacting, undoing and picking a sender then
  // return at once.
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    debugLog("live story without an account: " + failureText(std::current_exception()));
  }
  // Without a clock no commit is ever scheduled, and accepted stars wait for `end` to commit them.
  try {
    clock_ = container_.read(clockProvider);
  } catch (...) {
    clock_ = nullptr;
  }
  reactions_ = std::make_shared<Reactions>();
  reactions_->account = account_;
  reactions_->groupCallId = groupCallId_;

  const Strings strings = stringsOf(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new AppBar(title(), this);
  // The title can be a chat's name, and a QLabel would otherwise guess the format and could render
  // markup in it.
  bar->titleLabel()->setTextFormat(Qt::PlainText);
  titleLabel_ = bar->titleLabel();
  bar_ = bar;
  outer->addWidget(bar);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("liveStoryBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 16);
  column->setSpacing(0);

  streamerRow_ = new SettingsRow(QString(), strings.t(u"live_streaming"), SettingsRow::Trailing::None, body);
  streamerRow_->setObjectName(QStringLiteral("streamer"));
  streamerRow_->setLeading(kLiveGlyph, SettingsRow::Tone::Error);
  streamerRow_->setTitleElided(true);
  streamerRow_->hide();
  column->addWidget(streamerRow_);

  // A section header like the chips' one, its text set once the donors are known.
  donorsSection_ = new SectionHeader(QStringLiteral(" "), body);
  donorsHeader_ = donorsSection_->findChild<QLabel*>();
  donorsHeader_->setObjectName(QStringLiteral("donorsHeader"));
  donorsHeader_->setTextFormat(Qt::PlainText);
  donorsSection_->hide();
  column->addWidget(donorsSection_);
  // A layout of its own keeps donor rows that are added later between their header and the support
  // section.
  donorRows_ = new QVBoxLayout;
  donorRows_->setSpacing(0);
  column->addLayout(donorRows_);

  auto* support = new SectionHeader(strings.t(u"live_support"), body);
  column->addWidget(support);
  auto* chips = new ChipWrap(body);
  chips->setObjectName(QStringLiteral("chips"));
  chips->setContentsMargins(0, 0, 0, 0);
  for (const int amount : kAmounts) {
    QPushButton* button = chip(QStringLiteral("chip%1").arg(amount), chips);
    button->setText(QStringLiteral("⭐ %1").arg(amount));
    connect(button, &QPushButton::clicked, this, [this, amount] { react(amount); });
  }
  // Made after the amounts because `place` walks the children in order, which puts undo last.
  undo_ = chip(QStringLiteral("undo"), chips);
  undo_->hide();
  connect(undo_, &QAbstractButton::clicked, this, [this] { undo(); });
  // `place` starts at 0,0 and ignores the margins of the chip area, so the space around the chips
  // comes from this box.
  auto* chipBox = new QWidget(body);
  auto* chipMargins = new QVBoxLayout(chipBox);
  chipMargins->setContentsMargins(16, 4, 16, 8);
  chipMargins->addWidget(chips);
  column->addWidget(chipBox);

  auto* sendAs = new SettingsRow(strings, u"live_send_as", nullptr, SettingsRow::Trailing::Chevron, body);
  sendAs->setObjectName(QStringLiteral("live_send_as"));
  sendAs->setLeading(kPersonGlyph, SettingsRow::Tone::Hint);
  sendAs->setHandler([this] { spawn(pickSender(), "live story sender"); });
  column->addWidget(sendAs);

  openCall_ = new SettingsRow(strings, u"live_open_call", nullptr, SettingsRow::Trailing::Chevron, body);
  openCall_->setObjectName(QStringLiteral("live_open_call"));
  openCall_->setLeading(kCallGlyph, SettingsRow::Tone::Primary);
  openCall_->setHandler([this] {
    const calls::CallService::GroupSessionPtr session = calls_ ? calls_->currentGroupCall().value() : nullptr;
    // The current call is read again at the click, so the row opens only a running session with
    // this page's id, whatever it was when the row was shown.
    if (!session || session->ended() || session->id() != groupCallId_) return;
    spawn(open(this, routes::calls::VideoChat{session}), "live story call");
  });
  column->addWidget(openCall_);
  column->addStretch(1);
  scroll->setWidget(body);
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);

  // The page is made before it joins the window, whose language its texts are in.
  followTexts(this, [this, support, sendAs] {
    // Only the texts that `rebuild` does not set are renewed here.
    const Strings texts = stringsOf(this);
    streamerRow_->setSubtitle(texts.t(u"live_streaming"));
    if (auto* label = support->findChild<QLabel*>()) label->setText(texts.t(u"live_support"));
    sendAs->setTitle(texts.t(u"live_send_as"));
    openCall_->setTitle(texts.t(u"live_open_call"));
    rebuild();
  });
  if (calls_) {
    // The current group call, and whether it has ended, decide the way to its screen.
    groupCallWatch_ =
        calls_->currentGroupCall().listen(this, [this](const calls::CallService::GroupSessionPtr& session) {
          // The session watch follows the current call, so the end of a newly joined one is
          // noticed as well.
          sessionWatch_ = session ? session->listen(this, [this] { rebuild(); }) : Subscription();
          rebuild();
        });
    // Covers a call that is already current when the page is made, without relying on the listener
    // above being called for it.
    if (const auto& session = calls_->currentGroupCall().value()) {
      sessionWatch_ = session->listen(this, [this] { rebuild(); });
    }
  }
  rebuild();
  load();
}

// For a page deleted without having been closed first; after a close this second call does nothing
// but reset the timer.
LiveStoryScreen::~LiveStoryScreen() { end(); }

void LiveStoryScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A closed route is hidden at once and deleted later: the screen ends when it is closed.
  if (!isStillShown(this)) end();
}

void LiveStoryScreen::end() {
  commitTimer_.reset();
  // Closing and deleting both lead here, and the stars must be committed once.
  if (reactions_->left) return;
  reactions_->left = true;
  // Stars the user added are committed, not dropped, when the screen goes.
  if (reactions_->pending > 0) reactions_->commit();
  reactions_->pending = 0;
}

int LiveStoryScreen::pendingStars() const { return reactions_->pending; }

QWidget* LiveStoryScreen::openCallRow() const { return openCall_; }

// Falls back to a general title while the chat is not cached. `rebuild` asks again, so a chat
// cached later gets its name.
QString LiveStoryScreen::title() const {
  if (account_) {
    if (const TelegramAccount::ChatPtr chat = account_->chats.value(chatId_)) {
      return chatTitle(*chat, TelegramAccountLookup(*account_), stringsOf(this));
    }
  }
  return stringsOf(this).t(u"live_story");
}

// The scroll area's viewport and body do not fill their background, so this colour is what shows
// behind the rows.
void LiveStoryScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

void LiveStoryScreen::load() {
  if (!account_) return;
  // The constructor's load is number 1 and the one after a commit number 2; an answer to 1 that
  // arrives after that is dropped.
  spawn(loadDetails(++generation_), "live story details");
}

QCoro::Task<void> LiveStoryScreen::loadDetails(std::uint64_t generation) {
  // The page may be deleted during any wait, so the account and call are copied first and members
  // are touched only after `self` has been checked.
  const QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t call = groupCallId_;
  try {
    auto asking = account->send(td_api::GetLiveStoryStreamer(call));
    auto streamer = co_await asking;
    if (!isStillShown(self)) co_return;
    if (generation == generation_) {
      streamer_ = std::move(streamer);
      rebuild();
    }
  } catch (...) {
    // Only a TDLib failure is expected here. It leaves the earlier streamer in place and the
    // donors are still asked for; anything else goes on to the caller.
    if (!asTdFailure(std::current_exception())) throw;
    debugLog("live streamer unknown: " + failureText(std::current_exception()));
  }
  if (!isStillShown(self)) co_return;
  try {
    auto asking = account->send(td_api::GetLiveStoryTopDonors(call));
    auto donors = co_await asking;
    if (!isStillShown(self)) co_return;
    if (generation == generation_) {
      donors_ = std::move(donors);
      rebuild();
    }
  } catch (...) {
    if (!asTdFailure(std::current_exception())) throw;
    debugLog("live donors unknown: " + failureText(std::current_exception()));
  }
}

void LiveStoryScreen::react(int stars) {
  if (!account_ || stars <= 0) return;
  // Taps are not serialised: each sends its own request and each accepted one counts.
  std::shared_ptr<Reactions> reactions = reactions_;
  // Raised before the request starts, so an answer to another tap cannot take itself for the last
  // one.
  ++reactions->inFlight;
  spawn(
      [](QPointer<LiveStoryScreen> self, std::shared_ptr<Reactions> reactions, int stars) -> QCoro::Task<void> {
        std::shared_ptr<TelegramAccount> account = reactions->account;
        const td_api::AddPendingLiveStoryReaction request(reactions->groupCallId, stars);
        bool added = false;
        try {
          auto adding = guard(self, [&] { return account->send(request); });
          const auto answer = co_await adding;
          added = answer.has_value();
        } catch (...) {
          // Without this an exception would leave the count above zero for good, and late stars
          // would never reach their commit.
          --reactions->inFlight;
          throw;
        }
        --reactions->inFlight;
        // Checked before `self`, because this branch must also work when the widget is gone and
        // uses only the shared state.
        if (reactions->left) {
          // The screen went while this was on its way: what it added is committed once nothing
          // else is on its way.
          if (added) reactions->addedAfterLeaving = true;
          // After taps of 10 and 50 and a close, the first accepted answer leaves one in flight
          // and only sets the flag; the second brings the count to 0 and sends one commit for
          // both.
          if (reactions->inFlight == 0 && reactions->addedAfterLeaving) {
            reactions->addedAfterLeaving = false;
            reactions->commit();
          }
          co_return;
        }
        if (!added || !isStillShown(self)) co_return;
        reactions->pending += stars;
        self->restartCommitTimer();
        self->rebuild();
      }(this, reactions, stars),
      "live story reaction");
}

void LiveStoryScreen::restartCommitTimer() {
  // Each accepted tap starts the wait over: taps accepted at 0 s and 3 s are committed at 8 s.
  commitTimer_.reset();
  if (clock_ == nullptr) return;
  commitTimer_ = clock_->singleShot(kCommitDelay, this, [this] {
    // Dropped first so that `commitScheduled` is false once the timer has fired.
    commitTimer_.reset();
    if (isStillShown(this)) commitNow();
  });
}

void LiveStoryScreen::commitNow() {
  spawn(
      [](QPointer<LiveStoryScreen> self, std::shared_ptr<Reactions> reactions) -> QCoro::Task<void> {
        // Stars a tap adds while this commit is on its way are not part of it: they stay counted.
        const int committed = reactions->pending;
        try {
          auto committing = reactions->account->send(td_api::CommitPendingLiveStoryReactions(reactions->groupCallId));
          co_await committing;
        } catch (...) {
          // A failed commit changes nothing the user can act on.
        }
        if (!isStillShown(self)) co_return;
        // With 60 committed and 10 accepted meanwhile, 70 - 60 leaves 10, which have their own
        // timer. An undo answered in between may have set the count to 0 already, hence the floor.
        reactions->pending = std::max(0, reactions->pending - committed);
        self->rebuild();
        // The commit can change the donors and their total, so they are asked for again.
        self->load();
      }(this, reactions_),
      "live story commit");
}

void LiveStoryScreen::undo() {
  if (reactions_->pending <= 0 || !account_) return;
  // Stopped before the request goes out, so the scheduled commit does not overtake the removal.
  // The count stays as it is until TDLib confirms.
  commitTimer_.reset();
  spawn(
      [](QPointer<LiveStoryScreen> self, std::shared_ptr<Reactions> reactions) -> QCoro::Task<void> {
        std::shared_ptr<TelegramAccount> account = reactions->account;
        const td_api::RemovePendingLiveStoryReactions request(reactions->groupCallId);
        auto removing = guard(self, [&] { return account->send(request); });
        const auto removed = co_await removing;
        if (!isStillShown(self)) co_return;
        if (removed && *removed) {
          reactions->pending = 0;
        } else {
          // The stars are still pending in TDLib: they stay counted and are committed later.
          self->restartCommitTimer();
        }
        self->rebuild();
      }(this, reactions_),
      "live story undo");
}

QCoro::Task<void> LiveStoryScreen::pickSender() {
  if (!account_) co_return;
  const QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t call = groupCallId_;
  auto asking = guard(this, [&] { return account->send(td_api::GetLiveStoryAvailableMessageSenders(call)); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(self)) co_return;
  std::vector<StorySheetEntry> entries;
  std::vector<std::shared_ptr<const td_api::MessageSender>> senders;
  for (const auto& sender : (*answer)->senders) {
    if (!sender || !sender->sender) continue;
    // The value is the index in `senders`, not in TDLib's list: if the second of three is skipped,
    // the third gets "1" and `senders[1]` is still the right one.
    entries.push_back({.value = QString::number(senders.size()),
                       .icon = sender->needsPremium ? kStarGlyph : kPersonGlyph,
                       .text = QString::fromStdString(account->senderName(sender->sender.get()))});
    senders.push_back(sender->sender);
  }
  auto picking = pickStorySheetEntry(this, QStringLiteral("liveSender"), std::move(entries));
  const std::optional<QString> chosen = co_await picking;
  // The page may have been closed while the sheet was open, so it is checked again.
  if (!chosen || !isStillShown(self)) co_return;
  const std::size_t at = chosen->toULongLong();
  if (at >= senders.size()) co_return;
  const td_api::SetLiveStoryMessageSender request(call, senders[at]);
  auto setting = guard(this, [&] { return account->send(request); });
  co_await setting;
}

// Sends no requests and can run any number of times; it only brings the widgets in line with the
// current state.
void LiveStoryScreen::rebuild() {
  const Strings strings = stringsOf(this);
  titleLabel_->setText(title());
  if (streamer_ && account_) {
    streamerRow_->setTitle(QString::fromStdString(account_->senderName(streamer_->participantId.get())));
    streamerRow_->show();
  } else {
    streamerRow_->hide();
  }
  const bool donorsShown = donors_ && !donors_->topDonors.empty();
  donorsSection_->setVisible(donorsShown);
  // Surplus rows go from the end: five rows for three donors lose two, and with no donors all go.
  // The rest are reused and refilled below.
  while (!donorWidgets_.empty() && (!donorsShown || donorWidgets_.size() > donors_->topDonors.size())) {
    delete donorWidgets_.back();
    donorWidgets_.pop_back();
  }
  if (donorsShown) {
    donorsHeader_->setText(strings.t(u"live_top_donors") + QStringLiteral(" · ⭐ ") +
                           QString::number(donors_->totalStarCount));
    for (std::size_t i = 0; i < donors_->topDonors.size(); ++i) {
      // Rows are filled in order, so at most one is missing at each step, and after this branch
      // `donorWidgets_[i]` exists.
      if (i == donorWidgets_.size()) {
        auto* row = new SettingsRow(QString(), {}, SettingsRow::Trailing::None);
        row->setObjectName(QStringLiteral("donor"));
        row->setTitleElided(true);
        row->setTrailingTextStyle(SettingsRow::Tone::Hint);
        donorRows_->addWidget(row);
        donorWidgets_.push_back(row);
      }
      // Only the branch above adds to this list, and it adds nothing but `SettingsRow`.
      auto* row = static_cast<SettingsRow*>(donorWidgets_[i]);
      const auto& donor = donors_->topDonors[i];
      // An entry without a sender is still listed, as anonymous with its stars; a null entry shows
      // 0.
      const bool anonymous = !donor || !donor->senderId;
      row->setTitle(anonymous || !account_ ? strings.t(u"anonymous")
                                           : QString::fromStdString(account_->senderName(donor->senderId.get())));
      row->setTrailingText(QStringLiteral("⭐ ") + QString::number(donor ? donor->starCount : 0));
    }
  }
  const int pending = reactions_->pending;
  undo_->setVisible(pending > 0);
  undo_->setText(strings.t(u"undo") + QStringLiteral(" (") + QString::number(pending) + QLatin1Char(')'));
  // Showing undo may need another line of chips, so the layout around them has to ask for the
  // height again.
  if (undo_->parentWidget() != nullptr) undo_->parentWidget()->updateGeometry();
  // Only this live story's call leads to its screen; another video chat joined since is not it.
  bool callShown = false;
  if (calls_) {
    const auto& session = calls_->currentGroupCall().value();
    callShown = session && !session->ended() && session->id() == groupCallId_;
  }
  // A route lookup that throws counts as no route, and the row stays hidden.
  try {
    callShown = callShown && hasRoute<routes::calls::VideoChat>(container_);
  } catch (...) {
    callShown = false;
  }
  openCall_->setVisible(callShown);
}

}  // namespace norvel
