/*
 * Shows what an ad costs and how to pay for it, and takes the payment receipt or a cancellation.
 * The banner is built once; everything under it is thrown away and made again by rebuild() from
 * the ad, the loaded settings and the two busy flags. The coroutines therefore change those
 * members first and then rebuild or adjust the live button. After each wait they check that the
 * page is still shown before touching a member, since it may be gone by then.
 */
#include "app/features/market/ad_payment_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business/business_widgets.h"
#include "app/features/market/market_views.h"
#include "app/features/market/upload_check.h"
#include "app/state/api/velq_api_provider.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_picker.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The label starts without text, font or parent: the caller sets the first two and hands it to a
// layout or group.
QLabel* wrapped(const QString& name, Ink ink) {
  auto* label = new Label;
  label->setObjectName(name);
  label->setWordWrap(true);
  setInk(label, ink);
  return label;
}

}  // namespace

AdPaymentScreen::AdPaymentScreen(ProviderContainer& container, Ad ad, const QWidget* context)
    : SettingsPage(u"ad_pay_title", context), container_(container), ad_(std::move(ad)) {
  setObjectName(QStringLiteral("AdPaymentScreen"));
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 12, 0, 24);
  column_->setSpacing(8);
  auto* bannerRow = new QWidget;
  auto* bannerColumn = new QVBoxLayout(bannerRow);
  bannerColumn->setContentsMargins(16, 0, 16, 4);
  banner_ = new BannerBox(ad_);
  bannerColumn->addWidget(banner_);
  column_->addWidget(bannerRow);
  body()->insertWidget(0, content);
  followTexts(this, [this] { rebuild(); });
  // The settings are needed only for the card in the payment steps, so an approved ad, which has
  // no steps, makes no request.
  if (canPay()) spawn(loadConfig(), "ads config");
}

// A rejected ad can be paid for again, and one in review still takes a replacement receipt. With
// any other status rebuild() leaves the steps out.
bool AdPaymentScreen::canPay() const {
  return ad_.status == AdStatus::awaitingPayment || ad_.status == AdStatus::rejected ||
         ad_.status == AdStatus::pendingReview;
}

// Steps count from 1 while the array counts from 0: step 2 reads done_[1]. A number outside 1 to
// 3, such as 0 or 4, gives false without reading the array.
bool AdPaymentScreen::stepDone(int n) const { return n >= 1 && n <= 3 && done_[n - 1]; }

QCoro::Task<void> AdPaymentScreen::loadConfig() {
  // The guarded pointer turns null if the page is deleted during the wait, which the bare this
  // pointer cannot tell.
  QPointer<QWidget> self(this);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  std::optional<AdsConfig> config;
  try {
    config = co_await api->adsConfig();
  } catch (const std::exception&) {
    // Without the settings the steps show no card; the receipt can still be sent.
  }
  if (!isStillShown(self)) co_return;
  // Set after a failed request too: config_ is empty both while waiting and after a failure, and
  // this flag tells the two apart.
  configLoaded_ = true;
  config_ = config;
  rebuild();
}

// Replaces the facts, the steps and the cancel button, in that order at the end of the column. The
// banner is left alone, so whoever changes ad_ must update it separately. Widget state does not
// survive a run; what must last, such as a running upload, has to be kept in a member.
void AdPaymentScreen::rebuild() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  setTitle(u"ad_pay_title");
  // The loop goes over the addresses of the members so that it can null them as well as remove the
  // widgets.
  for (QWidget** old : {&facts_, &steps_}) {
    if (*old != nullptr) {
      // Later: a button of the old content may be the one whose click got us here.
      column_->removeWidget(*old);
      (*old)->hide();
      (*old)->deleteLater();
      *old = nullptr;
    }
  }
  // The button sits in a padded box of its own, and the box is what the column holds. Removing the
  // button alone would leave an empty gap behind.
  if (cancel_ != nullptr) {
    QWidget* box = cancel_->parentWidget();
    column_->removeWidget(box);
    box->hide();
    box->deleteLater();
    cancel_ = nullptr;
  }
  // The receipt button was inside the steps group and is deleted with it, so only the pointer
  // needs clearing.
  receipt_ = nullptr;
  // Cleared here because the block that sets these is skipped when the ad can no longer be paid
  // for.
  std::fill(std::begin(done_), std::end(done_), false);

  // The facts.
  auto* head = new QWidget;
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(16, 12, 16, 12);
  headRow->setSpacing(12);
  auto* headText = new QVBoxLayout;
  headText->setSpacing(2);
  auto* title = wrapped(QStringLiteral("ad_title"), Ink::Text);
  title->setText(ad_.title);
  title->setFont(theme.font(16, QFont::Bold));
  auto* regions = wrapped(QStringLiteral("ad_regions"), Ink::Hint);
  QStringList names;
  for (const QString& region : ad_.regions) names << region;
  regions->setText(strings.t(u"ad_regions_list", {{QStringLiteral("list"), names.join(QStringLiteral(", "))}}));
  regions->setFont(theme.font(13.5));
  headText->addWidget(title);
  headText->addWidget(regions);
  headRow->addLayout(headText, 1);
  // The status is worked out for the moment of this rebuild and stays as it is until the next one.
  auto* chip = new StatusChip(chipOf(ad_, QDateTime::currentDateTime()));
  chip->setObjectName(QStringLiteral("ad_status"));
  headRow->addWidget(chip, 0, Qt::AlignVCenter);

  auto* price = new QWidget;
  auto* priceRow = new QHBoxLayout(price);
  priceRow->setContentsMargins(16, 12, 16, 12);
  auto* priceText = new QVBoxLayout;
  priceText->setSpacing(2);
  auto* total = wrapped(QStringLiteral("price_title"), Ink::Text);
  total->setText(strings.t(u"ad_price_total"));
  total->setFont(theme.font(15, QFont::DemiBold));
  auto* days = wrapped(QStringLiteral("ad_days"), Ink::Hint);
  days->setText(strings.t(u"ad_days", {{QStringLiteral("n"), QString::number(ad_.days)}}));
  days->setFont(theme.font(13.5));
  priceText->addWidget(total);
  priceText->addWidget(days);
  priceRow->addLayout(priceText, 1);
  auto* amount = new Label(formatUzs(strings, ad_.priceUzs));
  amount->setObjectName(QStringLiteral("ad_price"));
  amount->setFont(theme.font(20, QFont::ExtraBold));
  setInk(amount, Ink::Accent);
  priceRow->addWidget(amount, 0, Qt::AlignVCenter);
  std::vector<QWidget*> facts{head, price};
  if (ad_.status == AdStatus::rejected && ad_.rejectReason && !ad_.rejectReason->trimmed().isEmpty()) {
    auto* reason = wrapped(QStringLiteral("reject_reason"), Ink::Error);
    reason->setText(strings.t(u"reject_reason", {{QStringLiteral("reason"), ad_.rejectReason->trimmed()}}));
    reason->setContentsMargins(16, 4, 16, 12);
    reason->setFont(theme.font(14));
    facts.push_back(reason);
  }
  if (ad_.status == AdStatus::approved && ad_.endsAt) {
    auto* ends = wrapped(QStringLiteral("ad_ends"), Ink::Secondary);
    ends->setText(
        strings.t(u"ad_ends", {{QStringLiteral("date"), ad_.endsAt->toString(QStringLiteral("dd.MM.yyyy HH:mm"))}}));
    ends->setContentsMargins(16, 4, 16, 12);
    ends->setFont(theme.font(14));
    facts.push_back(ends);
  }
  facts_ = new SettingsGroup(QString(), facts);
  facts_->setObjectName(QStringLiteral("ad_facts"));
  column_->addWidget(facts_);

  // The payment steps.
  if (canPay()) {
    // An ad awaiting payment with a receipt has step 1 done and step 2 open; moving to review
    // ticks step 2. A rejected ad that has a receipt goes back to step 1 done, step 2 open.
    done_[0] = ad_.hasReceipt;
    done_[1] = ad_.status == AdStatus::pendingReview;
    std::vector<QWidget*> steps;
    auto* first = new StepRow(1, done_[0]);
    first->setText(strings.t(u"ad_pay_step1", {{QStringLiteral("amount"), formatUzs(strings, ad_.priceUzs)}}));
    steps.push_back(first);
    // The missing card is reported only when settings arrived with a blank number. While there are
    // no settings neither the error nor the panel is shown.
    if (config_ && config_->cardNumber.trimmed().isEmpty()) {
      auto* missing = wrapped(QStringLiteral("card_missing"), Ink::Error);
      missing->setText(strings.t(u"ad_card_missing"));
      missing->setContentsMargins(16, 0, 16, 8);
      missing->setFont(theme.font(14));
      steps.push_back(missing);
    } else if (config_) {
      auto* holder = new QWidget;
      auto* holderColumn = new QVBoxLayout(holder);
      holderColumn->setContentsMargins(16, 4, 16, 8);
      holderColumn->addWidget(makeCardPanel(*config_));
      steps.push_back(holder);
    }
    auto* second = new StepRow(2, done_[1]);
    second->setText(strings.t(u"ad_pay_step2"));
    steps.push_back(second);
    auto* buttonBox = new QWidget;
    auto* buttonColumn = new QVBoxLayout(buttonBox);
    buttonColumn->setContentsMargins(16, 4, 16, 8);
    receipt_ = new QPushButton(strings.t(ad_.hasReceipt ? u"ad_reupload_receipt" : u"ad_upload_receipt"));
    receipt_->setObjectName(QStringLiteral("upload_receipt"));
    receipt_->setMinimumHeight(48);
    receipt_->setEnabled(!uploading_);
    receipt_->setIconSize(QSize(20, 20));
    // The spinner is placed by hand, not by a layout: 14 above, 20 for itself and 14 below fill
    // the button's minimum height of 48.
    if (uploading_) {
      auto* spinner = new BusySpinner(receipt_);
      spinner->setFixedSize(20, 20);
      spinner->move(14, 14);
    } else {
      receipt_->setIcon(glyphIcon(market_glyph::receipt, theme.onAccent));
    }
    QObject::connect(receipt_, &QPushButton::clicked, this, [this] { spawn(uploadReceipt(), "receipt upload"); });
    buttonColumn->addWidget(receipt_);
    steps.push_back(buttonBox);
    // This step is never ticked: on approval the whole group disappears.
    auto* third = new StepRow(3, false);
    third->setText(strings.t(u"ad_pay_step3"));
    steps.push_back(third);
    steps_ = new SettingsGroup(strings, u"ad_pay_title", steps);
    steps_->setObjectName(QStringLiteral("pay_steps"));
    column_->addWidget(steps_);
  }

  if (ad_.status != AdStatus::approved) {
    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 4, 16, 0);
    cancel_ = new QPushButton(strings.t(u"ad_cancel"));
    cancel_->setObjectName(QStringLiteral("ad_cancel"));
    setLook(cancel_, Look::DestructiveButton);
    cancel_->setIcon(glyphIcon(market_glyph::remove, theme.error));
    cancel_->setIconSize(QSize(20, 20));
    cancel_->setMinimumHeight(44);
    cancel_->setEnabled(!cancelling_);
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { spawn(cancelAd(), "ad cancel"); });
    boxColumn->addWidget(cancel_, 0, Qt::AlignHCenter);
    column_->addWidget(box);
  }
}

// Picks an image, checks it, sends it and shows the ad the server returns. Cancelling the picker
// or a refused file ends it before the busy flag is set, so nothing needs undoing.
QCoro::Task<void> AdPaymentScreen::uploadReceipt() {
  if (uploading_) co_return;
  QPointer<QWidget> self(this);
  auto picking = pickGalleryImage(this, 90, 2000);
  const std::optional<QString> path = co_await picking;
  // Nothing picked: nothing changes.
  if (!path || !isStillShown(self)) co_return;
  // What the server would refuse as a receipt is refused here, before it goes up.
  if (const std::optional<QString> refused = receiptUploadRefusal(*path)) {
    showToast(this, stringsOf(this).t(*refused));
    co_return;
  }
  uploading_ = true;
  // Swaps the button for a disabled one with a spinner.
  rebuild();
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  // The lambda below captures by reference; this copy lives in the coroutine's frame and so lasts
  // through the send.
  const QString id = ad_.id;
  std::optional<Ad> answer;
  try {
    auto sending = apiGuard(this, [&] { return api->uploadReceipt(id, *path); });
    answer = co_await sending;
  } catch (const std::exception&) {
    // The picked file could not be read: nothing was sent.
    if (isStillShown(self)) showToast(this, stringsOf(this).t(u"err_GENERIC"));
  }
  if (!isStillShown(self)) co_return;
  // Cleared on success and failure alike, before the rebuild below, so that the new button can be
  // pressed again.
  uploading_ = false;
  // Only the server's answer moves the steps on.
  if (answer) {
    ad_ = *answer;
    // The rebuild does not reach the banner, so it gets the new ad here. The cast holds because
    // the constructor stores a BannerBox in this member.
    static_cast<BannerBox*>(banner_)->setAd(ad_);
    showToast(this, stringsOf(this).t(u"ad_receipt_sent"));
  }
  rebuild();
}

QCoro::Task<void> AdPaymentScreen::cancelAd() {
  if (cancelling_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto asking = confirm(this, strings.t(u"ad_cancel"),
                        ConfirmOptions{.message = strings.t(u"ad_cancel_confirm"), .destructive = true});
  const bool agreed = co_await asking;
  if (!agreed || !isStillShown(self)) co_return;
  cancelling_ = true;
  // A rebuild during the question may have replaced or dropped the button, so the member is read
  // afresh. One made during the send starts disabled through cancelling_.
  if (cancel_ != nullptr) cancel_->setEnabled(false);
  const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
  const QString id = ad_.id;
  auto sending = apiGuard(this, [&] { return api->cancelAd(id); });
  const auto done = co_await sending;
  if (!isStillShown(self)) co_return;
  cancelling_ = false;
  if (done) {
    Navigator::close(this);
    co_return;
  }
  // The ad was not cancelled, so the page stays and the button, possibly a newer one, can be
  // pressed again.
  if (cancel_ != nullptr) cancel_->setEnabled(true);
}

}  // namespace norvel
