/*
 * Lists the gifts of one user as rows, with a spinner until the first answer and a short text when
 * there is nothing to list. The constructor builds both placeholders and starts load(), which
 * fills gifts_; rebuild() then derives everything visible from that one optional. A tapped row
 * runs openGift(), and a payment made there leads back through load(). After a wait, the
 * coroutines check a QPointer to the screen before they use it again, as the page may be gone by
 * then.
 */
#include "app/features/gifts/owner_gifts_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "app/state/session/search_requests.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kOwnerGiftsPicture = 44;
constexpr Icon kOwnerGiftsGiftGlyph = Icon::Gift;

}  // namespace

OwnerGiftsScreen::OwnerGiftsScreen(ProviderContainer& container, std::int64_t ownerUserId, const QWidget* context)
    : SettingsPage(u"gifts_title", context),
      container_(container),
      owner_(std::make_shared<const td_api::MessageSenderUser>(ownerUserId)) {
  setObjectName(QStringLiteral("owner_gifts_screen"));
  account_ = readyAccountOf(container_);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(160);
  body()->insertWidget(0, spinner_);
  empty_ = new Label(stringsOf(context).t(u"nothing_here"));
  empty_->setObjectName(QStringLiteral("nothing_here"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setMinimumHeight(160);
  setInk(empty_, Ink::Hint);
  empty_->hide();
  body()->insertWidget(1, empty_);
  // Started last, because load() ends in rebuild(), which uses spinner_ and empty_ without a null
  // check.
  spawn(guarded(this, load()), "owner's gifts");
}

QCoro::Task<void> OwnerGiftsScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  auto asking = guard(this, [&] { return account_->send(td_api::GetReceivedGifts(owner_, 0)); });
  const auto answer = co_await asking;
  if (!isStillShown(self)) co_return;
  // A failed read becomes an empty vector, not an unset optional, so rebuild() takes the spinner
  // away and shows the empty text, as for a user without gifts.
  gifts_ = answer && *answer ? (*answer)->gifts : std::vector<std::shared_ptr<const td_api::ReceivedGift>>{};
  rebuild();
}

void OwnerGiftsScreen::rebuild() {
  // deleteLater() keeps the old group until control is back in the event loop, so a row whose
  // handler is still running is not destroyed under it. rows_ holds plain pointers and is cleared
  // in the same pass.
  if (list_ != nullptr) {
    list_->deleteLater();
    list_ = nullptr;
  }
  rows_.clear();
  spinner_->setVisible(!gifts_);
  empty_->setVisible(gifts_ && gifts_->empty());
  if (!gifts_ || gifts_->empty()) return;
  const QString language = stringsOf(this).languageCode();
  const Clock& clock = account_ ? account_->clock() : *container_.read(clockProvider);
  std::vector<QWidget*> rows;
  for (const auto& gift : *gifts_) {
    // Null entries get no row, so an index into rows_ need not be the same index into gifts_.
    if (!gift) continue;
    // As the shared gift row reads: the label, and under it the day the gift came.
    auto* row =
        new SettingsRow(giftLabel(*gift), formatChatTime(gift->date, language, clock), SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("owner_gift"));
    row->setTitleElided(true);
    if (const td_api::Sticker* sticker = giftRowSticker(*gift)) {
      auto* picture = new StickerThumb(container_, std::make_shared<const td_api::Sticker>(*sticker));
      picture->setFixedSize(kOwnerGiftsPicture, kOwnerGiftsPicture);
      row->setLeadingWidget(picture);
    } else {
      row->setLeading(kOwnerGiftsGiftGlyph, SettingsRow::Tone::Primary);
    }
    // The handler shares ownership of its gift, which therefore stays valid when a reload replaces
    // gifts_.
    row->setHandler([this, gift] { spawn(guarded(this, openGift(gift)), "owner's gift"); });
    rows_.push_back(row);
    rows.push_back(row);
  }
  list_ = new SettingsGroup(QString(), std::move(rows));
  // Index 2 follows the spinner (0) and the empty text (1), which keep their places in the layout
  // while hidden.
  body()->insertWidget(2, list_);
}

QCoro::Task<void> OwnerGiftsScreen::openGift(std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<QWidget> self(this);
  if (!gift || !account_) co_return;
  if (const td_api::UpgradedGift* upgraded = upgradedGiftOf(*gift)) {
    auto showing = showUpgradedGiftInfo(this, account_, QString::fromStdString(upgraded->name));
    co_await showing;
    co_return;
  }
  const td_api::Gift* regular = regularGiftOf(*gift);
  if (regular == nullptr || regular->upgradeStarCount <= 0 || gift->prepaidUpgradeHash.empty()) co_return;
  const Strings strings = stringsOf(this);
  // Read once, so the price in the question is the one sent: with an upgradeStarCount of 250, the
  // user confirms 250 and BuyGiftUpgrade carries 250.
  const std::int64_t stars = regular->upgradeStarCount;
  ConfirmOptions question;
  question.message = strings.t(u"gift_buy_upgrade_hint", {{QStringLiteral("n"), QString::number(stars)}});
  auto asking = confirm(this, strings.t(u"gift_upgrade"), question);
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::string hash = gift->prepaidUpgradeHash;
  auto paying = guard(this, [&] { return account_->send(td_api::BuyGiftUpgrade(owner_, hash, stars)); });
  co_await paying;
  // Paid or not, the list shows the network's word on the gift.
  if (isStillShown(self)) co_await load();
}

}  // namespace norvel
