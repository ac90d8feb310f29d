#include "app/features/gifts/gift_auction_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace norvel {

namespace {

constexpr int kPicture = 120;
constexpr int kButtonWidth = 360;
// On a wide window the rows keep to a column: a caption and its value stay within one glance.
constexpr int kMaxColumn = 640;

Clock& clockOf(ProviderContainer& container, const std::shared_ptr<TelegramAccount>& account) {
  return account ? account->clock() : *container.read(clockProvider);
}

// Sends `request` with nobody waiting for it; its failure is dropped.
template <typename Request>
void sendUnwatched(std::shared_ptr<TelegramAccount> account, Request request) {
  if (!account) return;
  spawnIgnoringFailure([](std::shared_ptr<TelegramAccount> to, Request what) -> QCoro::Task<void> {
    auto sending = to->send(what);
    co_await sending;
  }(std::move(account), std::move(request)));
}

// A row that only tells something: no hand cursor, no focus, nothing on a click.
SettingsRow* infoRow(const QString& title, const QString& name) {
  auto* row = new SettingsRow(title, QString(), SettingsRow::Trailing::None);
  row->setObjectName(name);
  row->setCursor(Qt::ArrowCursor);
  row->setFocusPolicy(Qt::NoFocus);
  return row;
}

SettingsRow* valueRow(const QString& caption, const QString& name) {
  SettingsRow* row = infoRow(caption, name);
  row->setTitleElided(true);
  row->setTrailingTextStyle(SettingsRow::Tone::Hint);
  return row;
}

}  // namespace

GiftAuctionScreen::GiftAuctionScreen(ProviderContainer& container, std::shared_ptr<const td_api::Gift> gift,
                                     std::int64_t receiverId, const QWidget* context)
    : SettingsPage(u"gift_auction", context),
      container_(container),
      gift_(std::move(gift)),
      receiverId_(receiverId),
      account_(readyAccountOf(container)),
      clock_(clockOf(container, account_)) {
  setObjectName(QStringLiteral("gift_auction_screen"));
  const Strings strings = stringsOf(context);
  int at = 0;
  if (gift_ && gift_->sticker) {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 16, 0, 8);
    auto* picture = new StickerThumb(container_, gift_->sticker);
    picture->setObjectName(QStringLiteral("gift_picture"));
    picture->setFixedSize(kPicture, kPicture);
    line->addWidget(picture, 0, Qt::AlignHCenter);
    body()->insertWidget(at++, holder);
  }

  round_ = infoRow(QString(), QStringLiteral("auction_round"));
  minimum_ = valueRow(strings.t(u"auction_min_bid"), QStringLiteral("auction_min_bid"));
  left_ = valueRow(strings.t(u"auction_left"), QStringLiteral("auction_left"));
  ownBid_ = valueRow(strings.t(u"auction_my_bid"), QStringLiteral("auction_my_bid"));
  ownBid_->setTrailingTextStyle(SettingsRow::Tone::Primary);
  finished_ = infoRow(strings.t(u"auction_finished"), QStringLiteral("auction_finished"));
  stateGroup_ = new SettingsGroup(QString(), {round_, minimum_, left_, ownBid_, finished_});
  body()->insertWidget(at++, stateGroup_);

  buttonLine_ = new QWidget;
  auto* buttons = new QHBoxLayout(buttonLine_);
  buttons->setContentsMargins(16, 10, 16, 6);
  bidButton_ = new QPushButton;
  bidButton_->setObjectName(QStringLiteral("auction_bid"));
  bidButton_->setMinimumHeight(themeOf(context).controlHeight);
  bidButton_->setMaximumWidth(kButtonWidth);
  bidButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bidButton_->setCursor(Qt::PointingHandCursor);
  connect(bidButton_, &QPushButton::clicked, this, [this] { spawn(guarded(this, bid()), "gift auction bid"); });
  buttons->addWidget(bidButton_);
  body()->insertWidget(at++, buttonLine_);

  wonHeader_ = new SectionHeader(strings.t(u"auction_won"));
  wonHeader_->setObjectName(QStringLiteral("auction_won"));
  body()->insertWidget(at++, wonHeader_);
  wonGroup_ = new SettingsGroup(QString(), {});
  body()->insertWidget(at++, wonGroup_);
  rebuild();
}

GiftAuctionScreen::~GiftAuctionScreen() {
  poll_.reset();
  if (open_) close();
}

void GiftAuctionScreen::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  open();
}

void GiftAuctionScreen::hideEvent(QHideEvent* event) {
  SettingsPage::hideEvent(event);
  close();
}

void GiftAuctionScreen::resizeEvent(QResizeEvent* event) {
  SettingsPage::resizeEvent(event);
  const int side = std::max(0, (width() - kMaxColumn) / 2);
  const QMargins margins = body()->contentsMargins();
  body()->setContentsMargins(side, margins.top(), side, margins.bottom());
}

void GiftAuctionScreen::open() {
  if (open_ || !gift_ || !isStillShown(this)) return;
  open_ = true;
  sendUnwatched(account_, td_api::OpenGiftAuction(gift_->id));
  spawn(guarded(this, load()), "gift auction");
  armPoll();
}

void GiftAuctionScreen::close() {
  poll_.reset();
  if (!open_) return;
  open_ = false;
  sendUnwatched(account_, td_api::CloseGiftAuction(gift_->id));
}

void GiftAuctionScreen::armPoll() {
  poll_ = clock_.singleShot(kPollEvery, this, [this] {
    // Started again first: a poll still waiting does not hold up the next one.
    armPoll();
    spawn(guarded(this, load()), "gift auction poll");
  });
}

QCoro::Task<void> GiftAuctionScreen::load() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !gift_ || !gift_->auctionInfo) co_return;
  const std::uint64_t ticket = ++issued_;
  const std::string auctionId = gift_->auctionInfo->id;
  const std::int64_t giftId = gift_->id;
  std::shared_ptr<const td_api::GiftAuctionState> state;
  std::shared_ptr<const td_api::GiftAuctionAcquiredGifts> won;
  try {
    auto reading = account->send(td_api::GetGiftAuctionState(auctionId));
    state = co_await reading;
    auto listing = account->send(td_api::GetGiftAuctionAcquiredGifts(giftId));
    won = co_await listing;
  } catch (const TdException& error) {
    debugLog(std::string("auction state: ") + error.what());
    co_return;
  }
  // A load that began before the one shown now answers with an older picture of the auction.
  if (!isStillShown(self) || !state || ticket < applied_) co_return;
  applied_ = ticket;
  state_ = std::move(state);
  acquired_.clear();
  if (won) {
    for (const auto& gift : won->gifts) {
      if (gift) acquired_.push_back(gift);
    }
  }
  rebuild();
}

const td_api::AuctionStateActive* GiftAuctionScreen::active() const {
  return state_ ? td_api::as<td_api::AuctionStateActive>(state_->state.get()) : nullptr;
}

void GiftAuctionScreen::rebuild() {
  const Strings strings = stringsOf(this);
  const td_api::AuctionStateActive* running = active();
  const bool finished = state_ && running == nullptr;
  stateGroup_->setVisible(state_ != nullptr);
  for (SettingsRow* row : {round_, minimum_, left_}) row->setVisible(running != nullptr);
  ownBid_->setVisible(running != nullptr && running->userBid != nullptr);
  finished_->setVisible(finished);
  buttonLine_->setVisible(running != nullptr);
  if (running != nullptr) {
    round_->setTitle(
        strings.t(u"auction_round", {{QStringLiteral("n"), QString::number(running->currentRoundNumber)},
                                     {QStringLiteral("total"), QString::number(running->totalRoundCount)}}));
    round_->setSubtitle(strings.t(
        u"auction_ends",
        {{QStringLiteral("date"), formatChatTime(running->currentRoundEndDate, strings.languageCode(), clock_)}}));
    minimum_->setTrailingText(formatStars(running->minBid, 0));
    left_->setTrailingText(QString::number(running->leftItemCount));
    ownBid_->setTrailingText(running->userBid ? formatStars(running->userBid->starCount, 0) : QString());
    bidButton_->setText(strings.t(running->userBid ? u"auction_raise" : u"auction_bid"));
  }
  bidButton_->setEnabled(running != nullptr && !bidding_);
  rebuildWon();
}

void GiftAuctionScreen::rebuildWon() {
  wonHeader_->setVisible(!acquired_.empty());
  wonGroup_->setVisible(!acquired_.empty());
  const bool same = std::equal(acquired_.begin(), acquired_.end(), wonShown_.begin(), wonShown_.end(),
                               [](const auto& a, const auto& b) { return *a == *b; });
  if (same) return;
  for (SettingsRow* row : wonRows_) wonGroup_->removeChild(row);
  wonRows_.clear();
  for (const auto& gift : acquired_) {
    const QString name = account_ ? QString::fromStdString(account_->senderName(gift->receiverId.get())) : QString();
    SettingsRow* row = infoRow(name, QStringLiteral("auction_won_gift"));
    row->setTitleElided(true);
    row->setTrailingText(formatStars(gift->starCount, 0) + QStringLiteral(" \u00B7 #") +
                         QString::number(gift->uniqueGiftNumber));
    row->setTrailingTextStyle(SettingsRow::Tone::Hint);
    wonGroup_->insertChild(wonGroup_->childCount(), row);
    wonRows_.push_back(row);
  }
  wonShown_ = acquired_;
}

QCoro::Task<void> GiftAuctionScreen::bid() {
  QPointer<QWidget> self(this);
  const td_api::AuctionStateActive* running = active();
  const std::shared_ptr<TelegramAccount> account = account_;
  if (running == nullptr || bidding_ || !account || !gift_) co_return;
  const bool raising = running->userBid != nullptr;
  // A bid of no stars is never valid, whatever the state says.
  const std::int64_t minimum =
      std::max<std::int64_t>(1, raising ? running->userBid->nextBidStarCount : running->minBid);
  const std::int64_t giftId = gift_->id;
  const std::int64_t receiver = receiverId_;
  const Strings strings = stringsOf(this);
  bidding_ = true;
  bidButton_->setEnabled(false);
  auto asking = promptText(this, QStringLiteral("\u2B50 \u2265 ") + QString::number(minimum), strings.t(u"auction_bid"),
                           {.initial = QString::number(minimum), .keyboard = KeyboardKind::Number});
  const std::optional<QString> answer = co_await asking;
  if (!isStillShown(self)) co_return;
  bool number = false;
  const std::int64_t amount = answer ? answer->toLongLong(&number) : 0;
  if (!number || amount < minimum) {
    bidding_ = false;
    rebuild();
    co_return;
  }
  auto placing = guard(this, [&]() -> QCoro::Task<void> {
    if (raising) {
      auto request = account->send(td_api::IncreaseGiftAuctionBid(giftId, amount));
      co_await request;
    } else {
      auto request = account->send(td_api::PlaceGiftAuctionBid(giftId, amount, receiver));
      co_await request;
    }
  });
  co_await placing;
  if (!isStillShown(self)) co_return;
  bidding_ = false;
  rebuild();
  // Taken or refused, the network's state says what the bid is now.
  co_await load();
}

}  // namespace norvel
