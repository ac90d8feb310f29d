#include "app/features/gifts/gift_resale_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "app/features/search/search_requests.h"
#include "app/features/stickers/busy_spinner.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kPicture = 44;
constexpr int kLimit = 50;

QString numbered(const td_api::UpgradedGift& gift) {
  return QString::fromStdString(gift.title) + QStringLiteral(" #") + QString::number(gift.number);
}

QString stars(std::int64_t count) { return QString::number(count) + QStringLiteral(" \u2B50"); }

}  // namespace

std::int64_t resaleStarPrice(const td_api::UpgradedGift& gift) {
  return gift.resaleParameters ? gift.resaleParameters->starCount : 0;
}

GiftResaleScreen::GiftResaleScreen(ProviderContainer& container, std::int64_t giftId, const QWidget* context)
    : SettingsPage(stringsOf(context).t(u"gift_market"), context), container_(container), giftId_(giftId) {
  setObjectName(QStringLiteral("gift_resale_screen"));
  account_ = readyAccountOf(container_);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(160);
  body()->insertWidget(0, spinner_);
  empty_ = new QLabel(stringsOf(context).t(u"nothing_found"));
  empty_->setObjectName(QStringLiteral("nothing_found"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setMinimumHeight(160);
  setInk(empty_, Ink::Hint);
  empty_->hide();
  body()->insertWidget(1, empty_);
  spawn(guarded(this, load()), "gift market");
}

QCoro::Task<void> GiftResaleScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  auto asking = guard(this, [&] {
    return account_->send(td_api::SearchGiftsForResale(giftId_, std::make_shared<const td_api::GiftForResaleOrderPrice>(),
                                                       false, true, {}, "", kLimit));
  });
  const auto answer = co_await asking;
  if (!isStillShown(self)) co_return;
  answer_ = answer ? *answer : nullptr;
  rebuild();
}

void GiftResaleScreen::rebuild() {
  if (list_ != nullptr) {
    list_->deleteLater();
    list_ = nullptr;
  }
  rows_.clear();
  shown_.clear();
  spinner_->setVisible(!answer_);
  empty_->setVisible(answer_ && answer_->gifts.empty());
  if (!answer_ || answer_->gifts.empty()) return;
  const Strings strings = stringsOf(this);
  std::vector<QWidget*> rows;
  for (const auto& forSale : answer_->gifts) {
    if (!forSale || !forSale->gift) continue;
    std::shared_ptr<const td_api::UpgradedGift> gift = forSale->gift;
    const QString model = gift->model ? QString::fromStdString(gift->model->name) : QString();
    const QString backdrop = gift->backdrop ? QString::fromStdString(gift->backdrop->name) : QString();
    auto* row = new SettingsRow(numbered(*gift), model + QStringLiteral(" \u00B7 ") + backdrop, SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("gift_for_sale"));
    row->setTitleElided(true);
    if (gift->model && gift->model->sticker) {
      auto* picture = new StickerThumb(container_, gift->model->sticker);
      picture->setFixedSize(kPicture, kPicture);
      row->setLeadingWidget(picture);
    }
    row->setTrailingText(stars(resaleStarPrice(*gift)));
    row->setTrailingTextStyle(SettingsRow::Tone::Primary);
    row->setHandler([this, gift] { spawn(guarded(this, buy(gift)), "buy a gift"); });
    row->installEventFilter(this);
    rows_.push_back(row);
    shown_.push_back(gift);
    rows.push_back(row);
  }
  list_ = new SettingsGroup(QString(), std::move(rows));
  body()->insertWidget(2, list_);
}

bool GiftResaleScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i] != watched) continue;
      spawn(showUpgradedGiftInfo(this, account_, QString::fromStdString(shown_[i]->name)), "gift info");
      return true;
    }
  }
  return SettingsPage::eventFilter(watched, event);
}

QCoro::Task<void> GiftResaleScreen::buy(std::shared_ptr<const td_api::UpgradedGift> gift) {
  QPointer<QWidget> self(this);
  if (!gift || !account_) co_return;
  const Strings strings = stringsOf(this);
  std::int64_t price = resaleStarPrice(*gift);
  ConfirmOptions question;
  question.message = strings.t(u"gift_buy_confirm", {{QStringLiteral("n"), QString::number(price)}});
  auto asking = confirm(this, numbered(*gift), question);
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::string name = gift->name;
  const auto owner = gifts::me(*account_);
  // The seller may raise the price meanwhile: the purchase is asked about again at the new price
  // and sent only with the user's yes to it.
  for (;;) {
    const std::int64_t offered = price;
    auto buying = guard(this, [&] {
      return account_->send(
          td_api::SendResoldGift(name, owner, std::make_shared<const td_api::GiftResalePriceStar>(offered)));
    });
    const auto result = co_await buying;
    if (!result || !*result || !isStillShown(self)) co_return;
    if (td_api::as<td_api::GiftResaleResultOk>(result->get()) != nullptr) {
      showToast(this, strings.t(u"gift_bought"));
      co_await load();
      co_return;
    }
    const auto* raised = td_api::as<td_api::GiftResaleResultPriceIncreased>(result->get());
    const auto* star = raised != nullptr ? td_api::as<td_api::GiftResalePriceStar>(raised->price.get()) : nullptr;
    if (star == nullptr) co_return;  // a price in another currency cannot be paid in stars here
    price = star->starCount;
    ConfirmOptions again;
    again.message = strings.t(u"gift_buy_confirm", {{QStringLiteral("n"), QString::number(price)}});
    auto reasking = confirm(this, numbered(*gift), again);
    if (!co_await reasking || !isStillShown(self)) co_return;
  }
}

}  // namespace norvel
