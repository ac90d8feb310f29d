/*
 * Builds the premium page: a hero, a coloured feature list, a catalogue of stickers, limits and
 * gift prices, a server section with gift-code redeeming, and a subscribe bar shown while the user
 * has no premium. Stickers, features and server data come from providers that the two sections
 * watch through ViewWatch, replacing their widgets as values arrive. Gift prices and the bot row
 * are instead fetched by coroutines spawned from the constructors. Failed sticker, feature and
 * price requests are swallowed, so they cost the page a part and not the whole. Redeeming a code
 * and loading prices check after waiting that their widget is still shown.
 */
#include "app/features/premium/premium_info_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_router.h"
#include "app/features/links/link_services.h"
#include "app/features/premium/service_page_views.h"
#include "app/features/services/network_lookups.h"
#include "app/features/services/service_shortcuts.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace norvel {

namespace {

const QString kPremiumTitle = QStringLiteral("Telegram Premium");
constexpr Icon kStarGlyph = Icon::StarFilled;
constexpr Icon kRedeemGlyph = Icon::Redeem;
constexpr Icon kGiftGlyph = Icon::Gift;
constexpr Icon kBotGlyph = Icon::Robot;
// The 90 px are the 80 px sticker plus the 5 px margins showStickers puts above and below it, so
// these sizes have to change together.
constexpr int kStripHeight = 90;
constexpr int kStripSticker = 80;
constexpr int kPriceSticker = 36;

using LimitKind = std::shared_ptr<const td_api::PremiumLimitType>;

// The limits of the server section, in order, with their label keys.
std::vector<std::pair<LimitKind, const char16_t*>> limitTable() {
  // The order here is a contract: premiumServer sends its requests in this order and
  // PremiumServerSection::show finds the label of an answer by the same index. Both call this
  // function afresh, so the list must not depend on anything that can change between the calls.
  return {
      {std::make_shared<const td_api::PremiumLimitTypeChatFolderCount>(), u"limit_folders"},
      {std::make_shared<const td_api::PremiumLimitTypePinnedChatCount>(), u"limit_pinned_chats"},
      {std::make_shared<const td_api::PremiumLimitTypeCreatedPublicChatCount>(), u"limit_public_links"},
      {std::make_shared<const td_api::PremiumLimitTypeSupergroupCount>(), u"limit_groups"},
      {std::make_shared<const td_api::PremiumLimitTypeFavoriteStickerCount>(), u"limit_favorite_stickers"},
      {std::make_shared<const td_api::PremiumLimitTypeSavedAnimationCount>(), u"limit_saved_gifs"},
      {std::make_shared<const td_api::PremiumLimitTypeBioLength>(), u"limit_bio"},
      {std::make_shared<const td_api::PremiumLimitTypeCaptionLength>(), u"limit_caption"},
  };
}

// One line of the feature list. The key must be plain Latin-1, since the page converts it with
// fromLatin1, and the entry's place in the table decides its tile colour, so inserting an entry
// shifts the colours of its neighbours too.
struct FeatureEntry {
  const char* key;
  Icon glyph;
};
// Glyphs of the icon font for what each feature is about.
constexpr std::array<FeatureEntry, 14> kFeatures{{
    {"prem_stories", Icon::SlowMotionVideo},
    {"prem_storage", Icon::CloudUpload},
    {"prem_limits", Icon::PlusTwo},
    {"prem_voice_to_text", Icon::Mic},
    {"prem_speed", Icon::AvTimer},
    {"prem_translate", Icon::Translate},
    {"prem_emoji", Icon::Smile},
    {"prem_status", Icon::OpenHand},
    {"prem_tags", Icon::Bookmarks},
    {"prem_colors", Icon::Palette},
    {"prem_wallpaper", Icon::Wallpaper},
    {"prem_last_seen", Icon::EyeOff},
    {"prem_no_ads", Icon::Block},
    {"prem_badge", Icon::Shield},
}};

// The tile colours run from orange through red and violet to blue down the list.
QColor featureColour(std::size_t index) {
  // Spreads the indices over the three gaps between four stops and blends linearly inside a gap.
  // With 14 features, index 5 gives t = 5 / 13 * 3, about 1.15, so the colour is red with 15 % of
  // violet. The last index gives t = 3; capping the gap at 2 makes f = 1 there, which is pure blue
  // and keeps stops[at + 1] inside the array.
  const QColor stops[] = {tile_colour::orange(), QColor::fromRgb(0xE5484D), tile_colour::violet(), tile_colour::blue()};
  const double t = static_cast<double>(index) / static_cast<double>(kFeatures.size() - 1) * 3.0;
  const int at = std::min(2, static_cast<int>(t));
  const double f = t - at;
  const QColor& a = stops[at];
  const QColor& b = stops[at + 1];
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
}

SettingsRow* denseRow(const QString& title, const QString& trailing) {
  auto* row = new SettingsRow(title, QString(), SettingsRow::Trailing::None);
  row->setTrailingText(trailing);
  return row;
}

// Asks for the state first and for the limits only after it has arrived. Nothing is caught here,
// so one failed request fails the whole value and the server section then shows neither the state
// nor the limits.
QCoro::Task<PremiumServerData> premiumServer(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  auto asking = account->send(td_api::GetPremiumState());
  PremiumServerData data;
  data.state = co_await asking;
  // All limits in flight together: each task sends at once.
  std::vector<QCoro::Task<std::shared_ptr<const td_api::PremiumLimit>>> limits;
  for (const auto& [kind, key] : limitTable()) limits.push_back(account->send(td_api::GetPremiumLimit(kind)));
  // Awaiting in the order of sending keeps data.limits lined up with limitTable, whichever answer
  // comes first.
  for (auto& limit : limits) data.limits.push_back(co_await limit);
  co_return data;
}

// A failed request becomes a null pointer instead of an error; showLimits treats null like an
// empty list and leaves the limits out.
QCoro::Task<std::shared_ptr<const td_api::PremiumFeatures>> premiumFeatures(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto asking = account->send(td_api::GetPremiumFeatures(nullptr));
    co_return co_await asking;
  } catch (const TdException&) {
  }
  co_return std::shared_ptr<const td_api::PremiumFeatures>();
}

// Prefers the example stickers and asks for general premium stickers, with a limit of 20, only
// when there are no examples. A failure of either request ends in an empty list, which hides the
// strip.
QCoro::Task<std::vector<std::shared_ptr<const td_api::Sticker>>> premiumStickers(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto examples = account->send(td_api::GetPremiumStickerExamples());
    const auto shown = co_await examples;
    if (!shown->stickers.empty()) co_return shown->stickers;
    auto all = account->send(td_api::GetPremiumStickers(20));
    const auto more = co_await all;
    co_return more->stickers;
  } catch (const TdException&) {
  }
  co_return std::vector<std::shared_ptr<const td_api::Sticker>>{};
}

// Sends a request whose outcome the user need not hear about. The request is held through its base
// type, so the result type Ok has to be named in the call, and the by-value pointers keep the
// account and the request alive in the coroutine until the answer comes.
QCoro::Task<void> reportQuietly(std::shared_ptr<TelegramAccount> account,
                                std::shared_ptr<const td_api::TdFunction> request) {
  try {
    auto sending = account->send<td_api::Ok>(*request);
    co_await sending;
  } catch (const TdException&) {
  }
}

}  // namespace

const AsyncProvider<PremiumServerData> premiumServerProvider("premiumServerProvider", premiumServer,
                                                             {.autoDispose = true});
const AsyncProvider<std::shared_ptr<const td_api::PremiumFeatures>> premiumFeaturesProvider("premiumFeaturesProvider",
                                                                                            premiumFeatures,
                                                                                            {.autoDispose = true});
const AsyncProvider<std::vector<std::shared_ptr<const td_api::Sticker>>> premiumStickersProvider(
    "premiumStickersProvider", premiumStickers, {.autoDispose = true});

// Labels the limits of the catalogue, where the server decides which types appear and in what
// order. The server section takes its labels from limitTable instead, so a new type may need an
// entry in both places.
QString premiumLimitLabel(const td_api::PremiumLimitType& type, const Strings& strings) {
  switch (type.getId()) {
    case td_api::PremiumLimitTypeSupergroupCount::ID:
      return strings.t(u"limit_groups");
    case td_api::PremiumLimitTypeSavedAnimationCount::ID:
      return strings.t(u"limit_gifs");
    case td_api::PremiumLimitTypePinnedChatCount::ID:
      return strings.t(u"limit_pinned");
    case td_api::PremiumLimitTypeFavoriteStickerCount::ID:
      return strings.t(u"limit_fav_stickers");
    case td_api::PremiumLimitTypeCreatedPublicChatCount::ID:
      return strings.t(u"limit_public_links");
    case td_api::PremiumLimitTypeChatFolderCount::ID:
      return strings.t(u"limit_folders");
    case td_api::PremiumLimitTypeChatFolderChosenChatCount::ID:
      return strings.t(u"limit_folder_chats");
    case td_api::PremiumLimitTypeCaptionLength::ID:
      return strings.t(u"limit_caption");
    case td_api::PremiumLimitTypeBioLength::ID:
      return strings.t(u"limit_bio");
    default:
      break;
  }
  // A type without a label of its own still gets a readable row: its type name minus the common
  // prefix, so premiumLimitTypeStoryCaptionLength would show as StoryCaptionLength. A name without
  // the prefix is shown whole.
  QString name =
      QString::fromUtf8(type.classInfo().typeName.data(), static_cast<int>(type.classInfo().typeName.size()));
  const QString prefix = QStringLiteral("premiumLimitType");
  if (const int at = name.indexOf(prefix); at >= 0) name.remove(at, prefix.size());
  return name;
}

// Starts the report and returns at once, so the caller can go on to open the bot without waiting
// for it. A null account makes this a no-op.
void premiumSubscribeClicked(std::shared_ptr<TelegramAccount> account) {
  if (!account) return;
  spawnIgnoringFailure(
      reportQuietly(std::move(account), std::make_shared<const td_api::ClickPremiumSubscriptionButton>()));
}

// Accepts a bare code or a whole link by keeping what follows the last slash. In "giftcode/AbC"
// the slash is at 8, so the text from 9 on, "AbC", remains; without a slash lastIndexOf gives -1
// and the text is kept from 0. Text ending in a slash gives an empty code, on which applyGiftCode
// stops.
QString giftCodeOf(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).trimmed();
}

// Redeems a code in steps: prompt if none was given, check it, confirm with the user, apply it.
// Each wait can outlive the widget, so the flow holds it in a QPointer and tests it again before
// showing anything further. The strings are copied up front, which leaves the later steps
// independent of the context for their texts.
QCoro::Task<void> applyGiftCode(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                std::optional<QString> code) {
  QPointer<QWidget> self(context);
  if (!account) co_return;
  const Strings strings = stringsOf(context);
  if (!code) {
    auto asking = promptText(context, strings.t(u"gift_code"), strings.t(u"gift_code_apply"));
    code = co_await asking;
  }
  // A prompt that returned no text becomes an empty string here and ends the flow the same way as
  // an empty code.
  const QString giftCode = giftCodeOf(code.value_or(QString()));
  if (giftCode.isEmpty() || !isStillShown(self)) co_return;
  const std::string text = giftCode.toStdString();
  // The lambda refers to account and text by reference; both live in this coroutine's frame, which
  // stays until the awaited call is done.
  auto checking = guard(self.data(), [&] { return account->send(td_api::CheckPremiumGiftCode(text)); });
  const auto info = co_await checking;
  if (!info || *info == nullptr || !isStillShown(self)) co_return;
  // A use date above 0 marks a code that was already redeemed, so the flow ends before asking for
  // a confirmation.
  if ((*info)->useDate > 0) {
    showToast(self, strings.t(u"gift_code_used"));
    co_return;
  }
  // The length is given in months when the month count is above 0 and in days otherwise: 3 months
  // reads as months, while 0 months with 10 days reads as 10 days.
  const QString message =
      (*info)->monthCount > 0
          ? strings.t(u"gift_code_months", {{QStringLiteral("n"), QString::number((*info)->monthCount)}})
          : strings.t(u"gift_code_days", {{QStringLiteral("n"), QString::number((*info)->dayCount)}});
  auto confirming = confirm(self, strings.t(u"gift_code_apply"),
                            ConfirmOptions{.message = message, .confirmLabel = strings.t(u"gift_code_activate")});
  const bool confirmed = co_await confirming;
  if (!confirmed || !isStillShown(self)) co_return;
  auto applying = guard(self.data(), [&] { return account->send(td_api::ApplyPremiumGiftCode(text)); });
  const auto applied = co_await applying;
  // The toast only once the network accepted the code.
  if (applied && isStillShown(self)) showToast(self, strings.t(u"gift_code_applied"));
}

// ---- catalogue ------------------------------------------------------------------------------

PremiumCatalogSection::PremiumCatalogSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  // Lays out three boxes in a fixed order before any data is there: stickers, limits, prices. Each
  // answer later fills its own box, so the order on the page does not depend on which one arrives
  // first. The first two boxes start hidden and take no room until they have content.
  setObjectName(QStringLiteral("premium_catalog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  stickers_ = new QWidget;
  new QVBoxLayout(stickers_);
  stickers_->layout()->setContentsMargins(0, 0, 0, 0);
  stickers_->hide();
  column->addWidget(stickers_);
  auto* limitsBox = new QWidget;
  limitsBox->setObjectName(QStringLiteral("catalog_limits"));
  new QVBoxLayout(limitsBox);
  limitsBox->layout()->setContentsMargins(0, 0, 0, 0);
  limitsBox->hide();
  column->addWidget(limitsBox);
  auto* prices = new QWidget;
  pricesColumn_ = new QVBoxLayout(prices);
  pricesColumn_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(prices);
  // Without a value the strip is left as it was, unlike the limits below, which are removed when
  // their provider has no value.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const auto value = w.watch(premiumStickersProvider);
    if (value.hasValue()) showStickers(value.value());
  });
  new ViewWatch(this, container_, [this, limitsBox](ViewWatch& w) {
    const auto value = w.watch(premiumFeaturesProvider);
    showLimits(value.hasValue() ? value.value() : nullptr);
    limitsBox->setVisible(limits_ != nullptr);
    // showLimits builds the group without a parent; it gets its place in the reserved box here.
    // Making the box visible depends on the same pointer, so an empty answer hides the box.
    if (limits_ != nullptr && limits_->parentWidget() != limitsBox) limitsBox->layout()->addWidget(limits_);
  });
  spawn(guarded(this, loadPrices()), "premium gift prices");
}

void PremiumCatalogSection::showStickers(const std::vector<std::shared_ptr<const td_api::Sticker>>& stickers) {
  QLayout* column = stickers_->layout();
  // takeAt hands over the layout item but not its widget, so both have to be released. The widget
  // goes through deleteLater because it may still have events pending.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (item->widget() != nullptr) item->widget()->deleteLater();
    delete item;
  }
  stickerCount_ = 0;
  if (stickers.empty()) {
    stickers_->hide();
    return;
  }
  column->addWidget(new SectionHeader(stringsOf(this).t(u"premium_stickers")));
  auto* strip = new QScrollArea;
  strip->setObjectName(QStringLiteral("premium_stickers"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setFixedHeight(kStripHeight);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setWidgetResizable(false);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 5, 12, 5);
  line->setSpacing(8);
  for (const auto& sticker : stickers) {
    if (!sticker) continue;
    auto* thumb = new StickerThumb(container_, sticker);
    thumb->setFixedSize(kStripSticker, kStripSticker);
    line->addWidget(thumb);
    ++stickerCount_;
  }
  // The scroll area does not resize its content, so the row must have its full size before it is
  // handed over. Three stickers need 12 + 3 * 80 + 2 * 8 + 12 = 280 px, and whatever exceeds the
  // strip's width is reached by scrolling.
  row->adjustSize();
  strip->setWidget(row);
  strip->viewport()->setAutoFillBackground(false);
  column->addWidget(strip);
  stickers_->show();
}

// Replaces the old group, leaving limits_ null when there is nothing to show; the constructor's
// watch relies on that to hide the box. Entries without a type are skipped because the label is
// chosen by type.
void PremiumCatalogSection::showLimits(const std::shared_ptr<const td_api::PremiumFeatures>& features) {
  if (limits_ != nullptr) {
    limits_->deleteLater();
    limits_ = nullptr;
  }
  if (!features || features->limits.empty()) return;
  const Strings strings = stringsOf(this);
  std::vector<QWidget*> rows;
  for (const auto& limit : features->limits) {
    if (!limit || !limit->type) continue;
    auto* row = denseRow(
        premiumLimitLabel(*limit->type, strings),
        QString::number(limit->defaultValue) + QStringLiteral(" \u2192 ") + QString::number(limit->premiumValue));
    row->setObjectName(QStringLiteral("catalog_limit"));
    rows.push_back(row);
  }
  limits_ = new SettingsGroup(strings, u"premium_limits", std::move(rows));
}

// Runs once per section and adds the header only after a non-empty answer, so a missing account, a
// failure or an empty list leaves no heading without rows.
QCoro::Task<void> PremiumCatalogSection::loadPrices() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  std::shared_ptr<const td_api::PremiumGiftPaymentOptions> options;
  try {
    auto asking = account->send(td_api::GetPremiumGiftPaymentOptions());
    options = co_await asking;
  } catch (const TdException&) {
    co_return;
  }
  if (!isStillShown(self) || !options || options->options.empty()) co_return;
  const Strings strings = stringsOf(this);
  pricesColumn_->addWidget(new SectionHeader(strings.t(u"premium_gift_prices")));
  std::vector<QWidget*> rows;
  for (const auto& option : options->options) {
    if (!option) continue;
    QString price = formatMoney(option->amount, QString::fromStdString(option->currency), strings.languageCode());
    // A star price is added only when the option has one: with 1000 stars the row shows the money
    // amount, then " / 1000" and a star.
    if (option->starCount > 0)
      price += QStringLiteral(" / ") + QString::number(option->starCount) + QStringLiteral(" \u2B50");
    auto* row =
        denseRow(strings.t(u"premium_months", {{QStringLiteral("n"), QString::number(option->monthCount)}}), price);
    row->setObjectName(QStringLiteral("gift_price"));
    // The slot has a fixed size, so the row does not jump when loadPriceSticker swaps the gift
    // icon for the sticker.
    auto* slot = new QWidget;
    slot->setFixedSize(kPriceSticker, kPriceSticker);
    auto* holder = new QVBoxLayout(slot);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(new TileIcon(kGiftGlyph, tile_colour::pink()), 0, Qt::AlignCenter);
    row->setLeadingWidget(slot);
    spawn(guarded(this, loadPriceSticker(slot, option->monthCount)), "premium gift sticker");
    prices_.push_back(row);
    rows.push_back(row);
  }
  pricesColumn_->addWidget(new SettingsGroup(QString(), std::move(rows)));
}

// Swaps the gift icon in the slot for the sticker belonging to that number of months. The slot may
// be destroyed during the request, hence the QPointer; the icon is removed only once a sticker is
// there, so a null answer also keeps it.
QCoro::Task<void> PremiumCatalogSection::loadPriceSticker(QWidget* slot, std::int64_t months) {
  QPointer<QWidget> target(slot);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  try {
    auto asking = account->send(td_api::GetPremiumInfoSticker(months));
    const auto sticker = co_await asking;
    if (target.isNull() || !sticker) co_return;
    QLayout* holder = target->layout();
    while (QLayoutItem* item = holder->takeAt(0)) {
      if (item->widget() != nullptr) item->widget()->deleteLater();
      delete item;
    }
    auto* thumb = new StickerThumb(container_, sticker);
    thumb->setFixedSize(kPriceSticker, kPriceSticker);
    holder->addWidget(thumb);
  } catch (const TdException&) {
    // The gift icon stays.
  }
}

// ---- server section -------------------------------------------------------------------------

PremiumServerSection::PremiumServerSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("premium_server"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  giftCode_ = new SettingsRow(stringsOf(this), u"gift_code_apply", nullptr, SettingsRow::Trailing::None);
  giftCode_->setObjectName(QStringLiteral("gift_code_apply"));
  giftCode_->setLeadingWidget(new TileIcon(kRedeemGlyph, tile_colour::pink()));
  // The account is read at the tap, not when the row is made. No code is passed, so applyGiftCode
  // asks the user for one.
  giftCode_->setHandler([this] { spawn(applyGiftCode(this, readyAccountOf(container_)), "premium gift code"); });
  followTexts(giftCode_, [this] { giftCode_->setTitle(stringsOf(this).t(u"gift_code_apply")); });
  column_->addWidget(new SettingsGroup(QString(), {giftCode_}));
  new ViewWatch(this, container_, [this](ViewWatch& w) { show(w.watch(premiumServerProvider)); });
}

// Rebuilds the state hint and the limits from scratch, while the redeem row stays usable
// throughout, also during loading and after a failure.
void PremiumServerSection::show(const AsyncValue<PremiumServerData>& value) {
  if (hint_ != nullptr) {
    hint_->deleteLater();
    hint_ = nullptr;
  }
  if (limits_ != nullptr) {
    limits_->deleteLater();
    limits_ = nullptr;
  }
  if (!value.hasValue()) return;
  const PremiumServerData& data = value.value();
  const Strings strings = stringsOf(this);
  // Counting from 0 puts the new widgets above the redeem row. With a state text the hint takes
  // place 0 and the limits place 1; without one the limits take place 0.
  int at = 0;
  const QString state = data.state && data.state->state ? QString::fromStdString(data.state->state->text) : QString();
  if (!state.isEmpty()) {
    hint_ = new GroupHint(state);
    hint_->setObjectName(QStringLiteral("premium_state"));
    column_->insertWidget(at++, hint_);
  }
  const auto table = limitTable();
  std::vector<QWidget*> rows;
  // The index is shared by the label table and the answers, so a null answer is skipped without
  // shifting the labels of the rows after it.
  for (std::size_t i = 0; i < table.size() && i < data.limits.size(); ++i) {
    const auto& limit = data.limits[i];
    if (!limit) continue;
    auto* row =
        denseRow(strings.t(table[i].second), QString::number(limit->defaultValue) + QStringLiteral("  \u2192  ") +
                                                 QString::number(limit->premiumValue));
    row->setObjectName(QStringLiteral("server_limit"));
    // A tap opens nothing; it only reports that the increased limits feature was viewed, the same
    // for whichever row was tapped.
    row->setHandler([this] {
      if (auto account = readyAccountOf(container_)) {
        spawnIgnoringFailure(
            reportQuietly(account, std::make_shared<const td_api::ViewPremiumFeature>(
                                       std::make_shared<const td_api::PremiumFeatureIncreasedLimits>())));
      }
    });
    rows.push_back(row);
  }
  limits_ = new SettingsGroup(strings, u"premium_limits", std::move(rows));
  column_->insertWidget(at, limits_);
}

// ---- the page -------------------------------------------------------------------------------

PremiumInfoScreen::PremiumInfoScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(PageTitle::fixed(kPremiumTitle), context), container_(container) {
  setObjectName(QStringLiteral("premium_info"));
  // The page is not in its window yet, so the texts are looked up through the context widget.
  const Strings strings = stringsOf(context);
  int at = 0;
  hero_ =
      new Hero(kStarGlyph, {tile_colour::blue(), tile_colour::violet()}, kPremiumTitle, strings.t(u"premium_intro"));
  body()->insertWidget(at++, hero_);
  std::vector<QWidget*> features;
  for (std::size_t i = 0; i < kFeatures.size(); ++i) {
    features.push_back(new Feature(kFeatures[i].glyph, featureColour(i), QString::fromLatin1(kFeatures[i].key)));
  }
  body()->insertWidget(at++, new SettingsGroup(QString(), std::move(features)));
  body()->insertWidget(at++, new PremiumCatalogSection(container_));
  // Remembers the place between the catalogue and the server section, 3 after the hero, features
  // and catalogue, for the bot row that loadBot may insert later. A section added above this line
  // moves it along; one inserted afterwards above that place would not.
  botAt_ = at;
  body()->insertWidget(at++, new PremiumServerSection(container_));
  buy_ = new BuyButton(strings.t(u"premium_subscribe"),
                       [this] { spawn(guarded(this, subscribe()), "premium subscribe"); });
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("premium_bar"));
  auto* barLine = new QHBoxLayout(bar);
  barLine->setContentsMargins(16, 8, 16, 16);
  barLine->addWidget(buy_);
  // The bar goes into the page's own layout and not into body(), which keeps it apart from the
  // sections. The cast requires the base page to use a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addWidget(bar);
  followTexts(hero_,
              [this] { hero_->setSubtitle(stringsOf(this).t(premium_ ? u"premium_active" : u"premium_intro")); });
  // Has to come after hero_ and buy_ are set, since showUser uses both.
  new ViewWatch(this, container_, [this](ViewWatch& w) { showUser(w.watch(meProvider)); });
  spawn(guarded(this, loadBot()), "premium bot");
}

// Treats a missing user as one without premium. The flag is stored first because the hero's
// followTexts callback reads it whenever it sets the subtitle.
void PremiumInfoScreen::showUser(const std::shared_ptr<const td_api::User>& me) {
  premium_ = me != nullptr && me->isPremium;
  // Before the page is in its window the texts come from followTexts once it is.
  if (AppScope::of(this) != nullptr)
    hero_->setSubtitle(stringsOf(this).t(premium_ ? u"premium_active" : u"premium_intro"));
  // Hides the whole bar and not just the button, so its margins leave no empty band at the bottom.
  buy_->parentWidget()->setVisible(!premium_);
}

QCoro::Task<void> PremiumInfoScreen::loadBot() {
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  auto asking = appConfigValue(account);
  const std::optional<ConfigValue> value = co_await asking;
  // The setting can hold other types than text, for which get_if gives null; the page then simply
  // has no bot row, as with an empty name. The pointer refers into value, so the name is copied
  // before the tap handler keeps it.
  const QString* name = value ? std::get_if<QString>(&*value) : nullptr;
  if (name == nullptr || name->isEmpty()) co_return;
  const QString username = *name;
  const Strings strings = stringsOf(this);
  auto* row =
      new SettingsRow(QStringLiteral("@") + username, strings.t(u"premium_via_bot"), SettingsRow::Trailing::None);
  row->setObjectName(QStringLiteral("premium_bot"));
  row->setLeadingWidget(new TileIcon(kBotGlyph, tile_colour::blue()));
  row->setHandler([this, username] {
    openLinkFrom(this, QStringLiteral("https://") + publicLinkHostOf(this) + u'/' + username, QString());
  });
  bot_ = new SettingsGroup(QString(), {row});
  body()->insertWidget(botAt_, bot_);
}

// Reports the click without waiting and then opens the bot's chat, so a slow or failed report does
// not hold up the user.
QCoro::Task<void> PremiumInfoScreen::subscribe() {
  premiumSubscribeClicked(readyAccountOf(container_));
  auto opening = openUsername(this, container_, QStringLiteral("PremiumBot"));
  co_await opening;
}

}  // namespace norvel
