/*
 * Runs the boost flows that talk to the user: the boost sheet with its boost and share buttons,
 * the opening of a boost link, and the choice of a group's unrestrict count. Each flow sends a
 * request or shows a sheet, waits, and then checks that its widget is still shown before it
 * touches the interface or sends anything more. A failed request or a dismissed sheet ends the
 * flow without a further step. The slot to spend is picked by the boost rules, and the progress
 * bar simply paints the fraction it was given.
 */
#include "app/features/boosts/boost_sheet.h"

#include "app/core/async/clock.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/boosts/boost_rules.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kBoltGlyph = Icon::Bolt;
constexpr Icon kCheckGlyph = Icon::Check;
constexpr double kLevelSize = 24;
constexpr int kButtonsWidth = 360;

// Seconds, to match the cooldown dates of the boost slots. The application's clock is preferred,
// and the system clock serves a widget outside any AppScope.
std::int64_t unixNow(const QWidget* context) {
  if (AppScope* scope = AppScope::of(context)) return scope->clock().wallMs() / 1000;
  return SystemClock().wallMs() / 1000;
}

// Reads the account's chat cache only, so a chat that is not in it gives an empty title.
QString chatTitle(const TelegramAccount& account, std::int64_t chatId) {
  const auto chat = account.chats.value(chatId);
  return chat ? QString::fromStdString(chat->title) : QString();
}

// The sheet's content; its two buttons run the boost and the share while it is shown.
class BoostSheet final : public QWidget {
 public:
  // Strings and theme come from `context` because the sheet has no parent yet while it is being
  // built. `status` is read only here: the level, bar and count stay as they were when the sheet
  // was opened.
  BoostSheet(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, const td_api::ChatBoostStatus& status,
             const QWidget* context)
      : account_(std::move(account)), chatId_(chatId) {
    setObjectName(QStringLiteral("boost_sheet"));
    const Strings strings = stringsOf(context);
    const Theme& theme = themeOf(context);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 20);
    column->setSpacing(12);
    auto* level = new Label(strings.t(u"boost_level", {{QStringLiteral("n"), QString::number(status.level)}}), this);
    level->setObjectName(QStringLiteral("boost_level"));
    level->setAlignment(Qt::AlignHCenter);
    level->setFont(theme.font(kLevelSize, 700));
    setInk(level, Ink::Text);
    column->addWidget(level);
    auto* bar = new BoostProgressBar(boostProgress(status), this);
    column->addWidget(bar);
    auto* count = new Label(boostCountText(status), this);
    count->setObjectName(QStringLiteral("boost_count"));
    count->setAlignment(Qt::AlignHCenter);
    setInk(count, Ink::Secondary);
    column->addWidget(count);
    boost_ = new QPushButton(strings.t(u"boost_do"), this);
    boost_->setObjectName(QStringLiteral("boost_do"));
    boost_->setIcon(stickers_glyphs::icon(kBoltGlyph, theme.onAccent, 20));
    auto* share = new QPushButton(strings.t(u"boost_share"), this);
    share->setObjectName(QStringLiteral("boost_share"));
    share->setFlat(true);
    setLook(share, Look::TextButton);
    share->setIcon(QIcon(iconPixmap(Icon::Share, theme.scheme.primary, 20)));
    for (QPushButton* button : {boost_, share}) {
      button->setMinimumHeight(theme.controlHeight);
      button->setMaximumWidth(kButtonsWidth);
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      button->setCursor(Qt::PointingHandCursor);
      column->addWidget(button, 0, Qt::AlignHCenter);
    }
    QObject::connect(boost_, &QPushButton::clicked, this, [this] { spawn(boost(), "boost a chat"); });
    QObject::connect(share, &QPushButton::clicked, this, [this] { spawn(shareLink(), "share a boost link"); });
  }

 private:
  // Wraps boostOnce so that the button is enabled again in one place, whichever of its returns was
  // taken. After a successful boost the sheet has been closed, hence the check before `boost_` is
  // touched.
  QCoro::Task<void> boost() {
    QPointer<QWidget> self(this);
    // One boost at a time: a second click while the first runs would spend a second slot.
    boost_->setEnabled(false);
    auto running = boostOnce();
    co_await running;
    if (isStillShown(self)) boost_->setEnabled(true);
  }

  // Asks for the slots anew at each click, picks one, confirms if another chat would lose its
  // boost, and then spends it. The sheet can be closed during each wait, so `self` is tested after
  // each one before `this` is used again.
  QCoro::Task<void> boostOnce() {
    QPointer<QWidget> self(this);
    auto asking = guard(this, [&] { return account_->send(td_api::GetAvailableChatBoostSlots()); });
    const auto slots = co_await asking;
    if (!slots || !*slots || !isStillShown(self)) co_return;
    // The time is taken after the answer has arrived, so a slot whose cooldown ran out during the
    // request counts as usable.
    const std::optional<BoostSlotChoice> choice = chooseBoostSlot((*slots)->slots, chatId_, unixNow(this));
    const Strings strings = stringsOf(this);
    if (!choice) {
      showToast(this, strings.t(u"boost_no_slots"));
      co_return;
    }
    if (choice->takenFromChatId != 0) {
      // The only slots left boost other chats: moving one takes its boost away from that chat.
      const QString other = chatTitle(*account_, choice->takenFromChatId);
      auto asking2 = confirm(this, strings.t(u"boost_do"),
                             {.message = strings.t(u"boost_replace", {{QStringLiteral("chat"), other}}),
                              .confirmLabel = strings.t(u"boost_do"),
                              .destructive = false});
      const bool yes = co_await asking2;
      // A refusal leaves the sheet open and spends nothing.
      if (!yes || !isStillShown(self)) co_return;
    }
    const std::int64_t slotId = choice->slotId;
    auto boosting = guard(this, [&] { return account_->send(td_api::BoostChat(chatId_, {slotId})); });
    const auto boosted = co_await boosting;
    if (!boosted || !isStillShown(self)) co_return;
    // The window is fetched before the close, because the toast has to appear on something that
    // outlives the sheet. The value passed to close is a bool, the result type showBoostSheet asks
    // for.
    QWidget* window = self->window();
    Navigator::close(this, std::any(true));
    showToast(window, strings.t(u"boost_done"));
  }

  // Leaves the sheet open, so the user can still boost after sharing.
  QCoro::Task<void> shareLink() {
    QPointer<QWidget> self(this);
    auto asking = guard(this, [&] { return account_->send(td_api::GetChatBoostLink(chatId_)); });
    const auto link = co_await asking;
    if (!link || !*link || !isStillShown(self)) co_return;
    shareText(this, QString::fromStdString((*link)->link));
  }

  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  QPushButton* boost_ = nullptr;
};

}  // namespace

// Clamps again although boostProgress already does, so that the fill stays inside the track for
// any caller.
BoostProgressBar::BoostProgressBar(double progress, QWidget* parent)
    : QWidget(parent), progress_(std::clamp(progress, 0.0, 1.0)) {
  setObjectName(QStringLiteral("boost_progress"));
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BoostProgressBar::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track(rect());
  const double radius = track.height() / 2;
  painter.setBrush(theme.scheme.surfaceContainerHighest);
  painter.drawRoundedRect(track, radius, radius);
  // Has to come before the minimum width below, which would otherwise draw a dot for a chat with
  // no progress.
  if (progress_ <= 0) return;
  QRectF filled = track;
  // The fill is at least as wide as it is high, so its rounded ends keep their shape. On a track
  // 300 wide and 8 high, 0.4 fills 120 pixels, while 0.01 would give 3 and is drawn as a circle of
  // 8.
  filled.setWidth(std::max(track.height(), track.width() * progress_));
  painter.setBrush(theme.accent);
  painter.drawRoundedRect(filled, radius, radius);
}

// The status is fetched before the sheet is built, so a failed request opens nothing. The task
// ends only when the sheet has closed, which lets a caller wait for the whole visit.
QCoro::Task<void> showBoostSheet(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId) {
  QPointer<QWidget> from(context);
  if (!account) co_return;
  auto asking = guard(context, [&] { return account->send(td_api::GetChatBoostStatus(chatId)); });
  const auto status = co_await asking;
  if (!status || !*status || !isStillShown(from)) co_return;
  auto showing = showBottomSheet<bool>(context, new BoostSheet(account, chatId, **status, context));
  co_await showing;
}

QCoro::Task<void> openBoostLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString url,
                                std::function<QCoro::Task<void>(std::int64_t chatId)> onChat) {
  QPointer<QWidget> from(context);
  if (!account) co_return;
  // A local of the coroutine, because the lambda below captures it by reference and the frame
  // outlives the request.
  const std::string link = url.toStdString();
  auto asking = guard(context, [&] { return account->send(td_api::GetChatBoostLinkInfo(link)); });
  const auto info = co_await asking;
  // A chat id of 0 means the link led to no chat, and `onChat` is then not called.
  if (!info || !*info || (*info)->chatId == 0 || !isStillShown(from) || !onChat) co_return;
  // `onChat` is a by-value parameter and so stays in this frame while its task runs. A callback
  // that is itself a coroutine lambda needs that, since it reads its captures through the closure.
  auto opening = onChat((*info)->chatId);
  co_await opening;
}

QCoro::Task<void> setUnrestrictBoostCount(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                          std::int64_t supergroupId, std::int64_t current) {
  QPointer<QWidget> from(context);
  if (!account) co_return;
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetOptions(QStringLiteral("boost_unrestrict"));
  sheet->addHeading(strings.t(u"boost_unrestrict"));
  auto* hint = new Label(strings.t(u"boost_unrestrict_hint"), sheet);
  hint->setObjectName(QStringLiteral("hint"));
  hint->setWordWrap(true);
  hint->setContentsMargins(20, 0, 20, 8);
  setInk(hint, Ink::Hint);
  sheet->layout()->addWidget(hint);
  // Offers 0 to 8, with 0 worded as off. The check marks the current count, and a current count
  // outside that range leaves every option unmarked.
  for (int value = 0; value <= 8; ++value) {
    const QString label = value == 0 ? strings.t(u"off") : QString::number(value);
    sheet->add(value == current ? std::optional(kCheckGlyph) : std::nullopt, label, QString::number(value));
  }
  auto choosing = showBottomSheet<QString>(context, sheet);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen || !isStillShown(from)) co_return;
  // The sheet returns the text given as the option's last argument, not its label, so the "off"
  // option comes back as "0" and converts like the others.
  const std::int64_t count = chosen->toLongLong();
  // Sent for any choice, including the count that is already set.
  auto setting =
      guard(context, [&] { return account->send(td_api::SetSupergroupUnrestrictBoostCount(supergroupId, count)); });
  co_await setting;
}

}  // namespace norvel
