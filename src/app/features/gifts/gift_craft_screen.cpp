/*
 * Shows the gifts that can be crafted together and sends the ticked ones as one request. The
 * constructor builds a spinner, an intro and a floating button, then starts load(), which stores
 * the answer and has rebuild() make a row for each gift. A tap on a row goes through toggle(),
 * which edits selection_, and refreshChecks() then brings the ticks and the button in line with
 * it. craft() sends a copy of selection_, while crafting_ bars a second request. Both coroutines
 * hold a QPointer to the screen and check it after their waits before they touch members.
 */
#include "app/features/gifts/gift_craft_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_labels.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kGiftCraftPicture = 40;
constexpr std::int64_t kGiftCraftLimit = 100;
constexpr Icon kSparkleGlyph = Icon::Sparkle;

}  // namespace

GiftCraftScreen::GiftCraftScreen(ProviderContainer& container, std::int64_t regularGiftId, const QWidget* context)
    : SettingsPage(u"gift_craft", context), container_(container), regularGiftId_(regularGiftId) {
  setObjectName(QStringLiteral("gift_craft_screen"));
  // Taken once and kept; without an account both load() and craft() return before sending
  // anything.
  account_ = readyAccountOf(container_);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(160);
  // Positions matter here: spinner at 0, intro at 1, spacing at 2. rebuild() later inserts the
  // list at 2 as well, which pushes the spacing down and keeps that room below the last row.
  body()->insertWidget(0, spinner_);
  intro_ = new Label;
  intro_->setObjectName(QStringLiteral("gift_craft_intro"));
  intro_->setWordWrap(true);
  intro_->setContentsMargins(16, 12, 16, 4);
  setInk(intro_, Ink::Hint);
  intro_->hide();
  body()->insertWidget(1, intro_);
  // Room under the last row, so that it can scroll clear of the floating button.
  body()->insertSpacing(2, StickerFab::kHeight + 2 * StickerFab::kMargin);
  craft_ = new StickerFab(kSparkleGlyph, this);
  craft_->setObjectName(QStringLiteral("gift_craft"));
  craft_->setLabel(stringsOf(context).t(u"gift_craft"));
  craft_->setAccessibleName(stringsOf(context).t(u"gift_craft"));
  craft_->hide();
  connect(craft_, &QAbstractButton::clicked, this, [this] { spawn(guarded(this, craft()), "craft a gift"); });
  // Started last because a QCoro task runs at once up to its first wait, and load() ends in
  // rebuild(), which uses the widgets made above.
  spawn(guarded(this, load()), "gifts for crafting");
}

// The two requests run one after the other and are shown together, so the rows appear only once
// the second one has ended, whether it succeeded or not.
QCoro::Task<void> GiftCraftScreen::load() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const std::int64_t giftId = regularGiftId_;
  auto asking = guard(this, [&] { return account->send(td_api::GetGiftsForCrafting(giftId, "", kGiftCraftLimit)); });
  const auto answer = co_await asking;
  if (!isStillShown(self)) co_return;
  // How many models a craft can give only words the intro; without it the list still works.
  std::int64_t models = 0;
  try {
    auto variants = account->send(td_api::GetUpgradedGiftVariants(giftId, false, true));
    const auto found = co_await variants;
    if (found) models = static_cast<std::int64_t>(found->models.size());
  } catch (const TdException& failure) {
    debugLog("craft variants unknown: " + failure.message());
  }
  if (!isStillShown(self)) co_return;
  modelCount_ = models;
  // The outer test covers a request without a result, the inner one a null object. In both cases
  // answer_ stays null and rebuild() stops before making a list.
  if (answer && *answer) answer_ = *answer;
  rebuild();
}

void GiftCraftScreen::rebuild() {
  if (list_ != nullptr) {
    // deleteLater() keeps the old rows alive until the event loop runs again. rows_ is emptied
    // right after, since its pointers would dangle from then on.
    list_->deleteLater();
    list_ = nullptr;
  }
  rows_.clear();
  rowIds_.clear();
  spinner_->setVisible(!answer_);
  intro_->setVisible(answer_ != nullptr);
  if (!answer_) return;
  const Strings strings = stringsOf(this);
  intro_->setText(strings.t(u"gift_craft_intro", {{QStringLiteral("n"), QString::number(modelCount_)}}));
  std::vector<QWidget*> rows;
  for (const auto& gift : answer_->gifts) {
    // The limit counts the rows made, not the entries read: a null entry takes no place, and what
    // follows the hundredth row is passed over.
    if (!gift || rows.size() >= static_cast<std::size_t>(kGiftCraftLimit)) continue;
    auto* row = new SettingsRow(giftLabel(*gift), QString(), SettingsRow::Trailing::Check);
    row->setObjectName(QStringLiteral("craft_gift"));
    row->setTitleElided(true);
    if (const td_api::Sticker* sticker = giftRowSticker(*gift)) {
      // The thumb gets its own copy of the sticker, so it does not depend on how long answer_
      // keeps the gift.
      auto* picture = new StickerThumb(container_, std::make_shared<const td_api::Sticker>(*sticker));
      picture->setFixedSize(kGiftCraftPicture, kGiftCraftPicture);
      row->setLeadingWidget(picture);
    }
    // Copied because the handler runs long after this loop; it captures the id by value.
    const std::string id = gift->receivedGiftId;
    row->setHandler([this, id] { toggle(id); });
    // rows_[i] and rowIds_[i] must describe the same gift, which refreshChecks() relies on, so
    // both grow together.
    rows_.push_back(row);
    rowIds_.push_back(id);
    rows.push_back(row);
  }
  list_ = new SettingsGroup(QString(), std::move(rows));
  body()->insertWidget(2, list_);
  // selection_ is not cleared by a rebuild; this puts its ticks on the new rows by id.
  refreshChecks();
}

void GiftCraftScreen::toggle(const std::string& receivedGiftId) {
  const auto at = std::find(selection_.begin(), selection_.end(), receivedGiftId);
  if (at != selection_.end()) {
    selection_.erase(at);
  } else {
    selection_.push_back(receivedGiftId);
  }
  refreshChecks();
}

// Works out each tick from selection_ instead of flipping the tapped row, so it can be called
// after any change. While a craft runs the button stays visible but disabled.
void GiftCraftScreen::refreshChecks() {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->setOn(std::find(selection_.begin(), selection_.end(), rowIds_[i]) != selection_.end());
  }
  craft_->setVisible(selection_.size() >= 2);
  craft_->setEnabled(!crafting_);
  craft_->raise();
}

QCoro::Task<void> GiftCraftScreen::craft() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // Checked here as well as through the button's state, because craft() is public and can be
  // called without a click.
  if (!account || crafting_ || selection_.size() < 2) co_return;
  const Strings strings = stringsOf(this);
  ConfirmOptions question;
  question.message = strings.t(u"gift_craft_hint", {{QStringLiteral("n"), QString::number(selection_.size())}});
  question.destructive = true;
  auto asking = confirm(this, strings.t(u"gift_craft"), question);
  // crafting_ is tested again because another craft() may have started while this dialog was open.
  if (!co_await asking || !isStillShown(self) || crafting_) co_return;
  // The rows can still be ticked while the request runs, so it works on a copy that later taps do
  // not change.
  const std::vector<std::string> chosen = selection_;
  crafting_ = true;
  refreshChecks();
  auto crafting = guard(this, [&] { return account->send(td_api::CraftGift(chosen)); });
  const auto result = co_await crafting;
  if (!isStillShown(self)) co_return;
  crafting_ = false;
  refreshChecks();
  if (!result) co_return;  // the error is already shown
  // A null answer, another kind of result and a success without a gift all end up as a null test
  // below.
  const auto* made = *result ? td_api::as<td_api::CraftGiftResultSuccess>(result->get()) : nullptr;
  if (made == nullptr || !made->gift) {
    // A failed craft, a gift the network no longer takes, or one asked too early: the ticks stay
    // for another try.
    showToast(this, strings.t(u"gift_craft_failed"));
    co_return;
  }
  const QString gift =
      QString::fromStdString(made->gift->title) + QStringLiteral(" #") + QString::number(made->gift->number);
  showToast(this, strings.t(u"gift_crafted", {{QStringLiteral("gift"), gift}}));
  Navigator::close(this);
}

}  // namespace norvel
