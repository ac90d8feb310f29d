/*
 * Fills a chat's boosts page from three TDLib answers and keeps its sections in step with them.
 * load() takes a ticket, gathers the answers, stores them together and calls rebuild(), which
 * refills the prepaid, header and level boxes and hands the boost list its new rows. Giveaway
 * prices follow in a separate request under the same ticket. The coroutines can outlive the page,
 * so they hold a QPointer to it and check it after a wait before they touch members again.
 * launchGiveaway() ends by loading again, while showLevel() shows one level in a bottom sheet and
 * leaves the page's data alone.
 */
#include "app/features/boosts/chat_boosts_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/boosts/boost_list.h"
#include "app/features/boosts/row_button.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kChatBoostsGiftGlyph = Icon::Gift;

// Empties a box so that it can be filled again. takeAt() hands over only the layout item, so the
// widget and the item are disposed of separately; deleteLater() waits for the event loop, so a row
// whose own handler is still running is not destroyed under it.
void clear(QVBoxLayout* box) {
  while (QLayoutItem* item = box->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

// Appends an empty nested layout that `column` then owns. A section can be cleared and refilled
// inside its box without moving its neighbours.
QVBoxLayout* addBox(QVBoxLayout* column) {
  auto* box = new QVBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  column->addLayout(box);
  return box;
}

// May return a reference to `fallback` itself, so the caller has to keep that object alive for as
// long as it uses the result; the callers here hold it as a local.
const Clock& clockOf(const QWidget* view, const SystemClock& fallback) {
  AppScope* scope = AppScope::of(view);
  return scope != nullptr ? static_cast<const Clock&>(scope->clock()) : fallback;
}

SettingsRow* denseRow(const QString& title, const QString& trailing) {
  auto* row = new SettingsRow(title, QString(), SettingsRow::Trailing::None);
  if (!trailing.isEmpty()) row->setTrailingText(trailing);
  return row;
}

}  // namespace

// Builds the fixed frame of the page once; later loads only refill the boxes and the list in it.
ChatBoostsScreen::ChatBoostsScreen(ProviderContainer& container, std::int64_t chatId, const QWidget* context)
    : SettingsPage(u"boosts", context), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("chat_boosts_screen"));
  account_ = readyAccountOf(container_);
  const Strings strings = stringsOf(context);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(160);
  body()->insertWidget(0, spinner_);
  content_ = new QWidget;
  // Hidden until the first rebuild() swaps it for the spinner, so no empty sections show while the
  // first answers are on their way.
  content_->hide();
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The order of these additions is the order on the page: prepaid giveaways, prices, switch,
  // header, boosts, levels.
  prepaidBox_ = addBox(column);
  pricesBox_ = addBox(column);
  switch_ = new SettingsRow(strings, u"boosts_gift_codes_only", nullptr, SettingsRow::Trailing::Switch);
  switch_->setObjectName(QStringLiteral("boosts_gift_codes_only"));
  switch_->setHandler([this] {
    // Flipped before load() is called, because load() reads the flag when it builds its request.
    giftCodesOnly_ = !giftCodesOnly_;
    switch_->setOn(giftCodesOnly_);
    // The shown list stays until the new answers are in.
    spawn(guarded(this, load()), "chat boosts");
  });
  column->addWidget(new SettingsGroup(QString(), {switch_}));
  headerBox_ = addBox(column);
  // The list stays and takes each load's rows in place; its card is hidden while it has none.
  boostList_ = new BoostList(container_, account_);
  boostsGroup_ = new SettingsGroup(QString(), {boostList_});
  boostsGroup_->hide();
  column->addWidget(boostsGroup_);
  levelsBox_ = addBox(column);
  body()->insertWidget(1, content_);
  // Comes last because load() starts running within this call, up to its first wait, and rebuild()
  // relies on the widgets made above.
  spawn(guarded(this, load()), "chat boosts");
}

// Tells a channel from another supergroup, which picks the set of level features that load() and
// showLevel() ask for. A missing account, an unknown chat and a chat that is no supergroup all
// count as not a channel.
bool ChatBoostsScreen::isChannel() const {
  if (!account_) return false;
  const auto chat = account_->chats.value(chatId_);
  if (!chat || td_api::as<td_api::ChatTypeSupergroup>(chat->type.get()) == nullptr) return false;
  const auto supergroup = account_->supergroupOf(*chat);
  return supergroup && supergroup->isChannel;
}

// Stores the three answers only when all of them arrived, so the page never mixes new boosts with
// an older status. The first failure is the one shown; later ones are awaited but dropped.
QCoro::Task<void> ChatBoostsScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // Taken before anything is sent, so a load started later gets the newer ticket even if its
  // answers come back first.
  const std::uint64_t ticket = loads_.next();
  std::shared_ptr<const td_api::FoundChatBoosts> boosts;
  std::shared_ptr<const td_api::ChatBoostFeatures> features;
  std::shared_ptr<const td_api::ChatBoostStatus> status;
  std::exception_ptr failure;
  // All three are in flight together; each answer is awaited, so none is left behind.
  auto askingBoosts = account_->send(td_api::GetChatBoosts(chatId_, giftCodesOnly_, "", 100));
  auto askingFeatures = account_->send(td_api::GetChatBoostFeatures(isChannel()));
  auto askingStatus = account_->send(td_api::GetChatBoostStatus(chatId_));
  try {
    boosts = co_await askingBoosts;
  } catch (const TdException&) {
    failure = std::current_exception();
  }
  try {
    features = co_await askingFeatures;
  } catch (const TdException&) {
    if (!failure) failure = std::current_exception();
  }
  try {
    status = co_await askingStatus;
  } catch (const TdException&) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) {
    // The shown check has to come first: loads_ belongs to the page and must not be read once the
    // page is gone. An overtaken load also keeps its error to itself.
    if (isStillShown(self) && loads_.isNewest(ticket)) showError(this, failure);
    co_return;
  }
  // A load that a later one overtook brings older data: the later one's answers stand.
  if (!isStillShown(self) || !loads_.isNewest(ticket)) co_return;
  boosts_ = std::move(boosts);
  features_ = std::move(features);
  status_ = std::move(status);
  rebuild();
  // Started only after the page is built, so slow prices do not hold back the rest. rebuild()
  // leaves pricesBox_ alone, so prices already shown stay until a newer answer replaces them.
  spawn(guarded(this, loadPrices(ticket)), "giveaway prices");
}

// Relies on account_ being set, which load() has checked before it starts this. It reuses the
// ticket of that load, so prices asked for by an overtaken load are dropped.
QCoro::Task<void> ChatBoostsScreen::loadPrices(std::uint64_t ticket) {
  QPointer<QWidget> self(this);
  std::shared_ptr<const td_api::PremiumGiveawayPaymentOptions> options;
  try {
    auto asking = account_->send(td_api::GetPremiumGiveawayPaymentOptions(chatId_));
    options = co_await asking;
  } catch (const TdException&) {
    co_return;  // the prices stay absent
  }
  if (!isStillShown(self) || !loads_.isNewest(ticket) || !options) co_return;
  showPrices(*options);
}

void ChatBoostsScreen::showPrices(const td_api::PremiumGiveawayPaymentOptions& options) {
  // The box, the row list and the heading pointer are reset before the early return, so with no
  // options the accessors do not hand out rows already queued for deletion.
  clear(pricesBox_);
  priceRows_.clear();
  pricesRow_ = nullptr;
  if (options.options.empty()) return;
  const Strings strings = stringsOf(this);
  pricesRow_ = new SettingsRow(strings, u"giveaway_prices", nullptr, SettingsRow::Trailing::Chevron);
  pricesRow_->setObjectName(QStringLiteral("giveaway_prices"));
  pricesRow_->setLeading(kChatBoostsGiftGlyph, SettingsRow::Tone::Primary);
  std::vector<QWidget*> children{pricesRow_};
  for (const auto& option : options.options) {
    if (!option) continue;
    // The title joins the premium length and the number of winners: 3 months for 10 winners ends
    // in "× 10", with the formatted price as the trailing text.
    auto* row = denseRow(strings.t(u"premium_months", {{QStringLiteral("n"), QString::number(option->monthCount)}}) +
                             QStringLiteral(" \u00D7 ") + QString::number(option->winnerCount),
                         formatMoney(option->amount, QString::fromStdString(option->currency), strings.languageCode()));
    row->setObjectName(QStringLiteral("giveaway_price"));
    row->hide();  // collapsed until the heading row is tapped
    priceRows_.push_back(row);
    children.push_back(row);
  }
  // Each row flips its own state; as they all start hidden, they open and close together.
  pricesRow_->setHandler([this] {
    for (SettingsRow* row : priceRows_) row->setVisible(!row->isVisible());
  });
  pricesBox_->addWidget(new SettingsGroup(QString(), std::move(children)));
}

// Redraws the sections from boosts_, features_ and status_. The header and the prepaid and level
// rows are made anew, so pointers taken from their accessors hold only until the next call.
void ChatBoostsScreen::rebuild() {
  spinner_->hide();
  content_->show();
  const Strings strings = stringsOf(this);
  SystemClock systemClock;
  const Clock& clock = clockOf(this, systemClock);

  clear(prepaidBox_);
  prepaidRows_.clear();
  if (status_ && !status_->prepaidGiveaways.empty()) {
    std::vector<QWidget*> rows;
    for (const auto& prepaid : status_->prepaidGiveaways) {
      if (!prepaid) continue;
      auto* row = new SettingsRow(
          strings.t(u"giveaway_prepaid", {{QStringLiteral("n"), QString::number(prepaid->winnerCount)}}), QString(),
          SettingsRow::Trailing::None);
      row->setObjectName(QStringLiteral("prepaid_giveaway"));
      row->setLeading(kChatBoostsGiftGlyph, SettingsRow::Tone::Primary);
      // Copies the shared pointer, so the giveaway stays alive for a launch in progress even when
      // a reload replaces status_. The row and its button share this one action.
      const auto launch = [this, prepaid] { spawn(guarded(this, launchGiveaway(prepaid)), "launch a giveaway"); };
      row->setHandler(launch);
      QPushButton* button = rowButton(strings.t(u"giveaway_launch"), QStringLiteral("giveaway_launch"), this);
      QObject::connect(button, &QPushButton::clicked, this, launch);
      prepaidRows_.push_back(row);
      rows.push_back(withButton(row, button));
    }
    prepaidBox_->addWidget(new SettingsGroup(QString(), std::move(rows)));
  }

  clear(headerBox_);
  // Shows the total reported by the network, which can exceed the number of rows below, since
  // load() asks for at most 100 boosts.
  boostsHeader_ = new SectionHeader(strings.t(u"boosts") + QStringLiteral(" \u00B7 ") +
                                    QString::number(boosts_ ? boosts_->totalCount : 0));
  boostsHeader_->setObjectName(QStringLiteral("boosts_header"));
  headerBox_->addWidget(boostsHeader_);
  std::vector<BoostRow> rows;
  if (boosts_) {
    rows.reserve(boosts_->boosts.size());
    const auto name = [&](std::int64_t userId) {
      return account_ ? QString::fromStdString(account_->userName(UserId(userId))) : QString();
    };
    for (const auto& boost : boosts_->boosts) {
      if (!boost) continue;
      BoostRow row;
      // Numbered by rows kept, not by position in the answer: for a boost, a null entry and
      // another boost, the ids are 0 and 1.
      row.id = static_cast<std::int64_t>(rows.size());
      const td_api::ChatBoostSource* source = boost->source.get();
      // The source decides title and user id. Premium and gift code boosts carry their user's id;
      // a giveaway boost leaves row.userId at its default, claimed or not. A source of another
      // type leaves the title empty too.
      if (const auto* premium = td_api::as<td_api::ChatBoostSourcePremium>(source)) {
        row.title = name(premium->userId);
        row.userId = premium->userId;
      } else if (const auto* code = td_api::as<td_api::ChatBoostSourceGiftCode>(source)) {
        row.title = name(code->userId) + QStringLiteral(" \u00B7 ") + strings.t(u"gift_code");
        row.userId = code->userId;
      } else if (const auto* giveaway = td_api::as<td_api::ChatBoostSourceGiveaway>(source)) {
        row.title = giveaway->isUnclaimed
                        ? strings.t(u"giveaway_unclaimed")
                        : name(giveaway->userId) + QStringLiteral(" \u00B7 ") + strings.t(u"giveaway");
      }
      row.subtitle =
          strings.t(u"boost_until",
                    {{QStringLiteral("date"), formatChatTime(boost->expirationDate, strings.languageCode(), clock)}});
      // A single boost gets no trailing text; a count of 3 shows "×3".
      if (boost->count >= 2) row.trailing = QStringLiteral("\u00D7") + QString::number(boost->count);
      rows.push_back(std::move(row));
    }
  }
  // Has to read `rows` before the next line moves them into the list.
  boostsGroup_->setVisible(!rows.empty());
  boostList_->setRows(std::move(rows));

  clear(levelsBox_);
  levelRows_.clear();
  if (features_) {
    levelsBox_->addWidget(new SectionHeader(strings.t(u"boost_levels")));
    std::vector<QWidget*> rows;
    for (const auto& features : features_->features) {
      if (!features) continue;
      // Copied out so that the tap handler holds the plain number and does not depend on
      // features_, which a later load replaces.
      const std::int64_t level = features->level;
      auto* row = new SettingsRow(strings.t(u"boost_level", {{QStringLiteral("n"), QString::number(level)}}), QString(),
                                  SettingsRow::Trailing::Chevron);
      row->setObjectName(QStringLiteral("boost_level"));
      row->setHandler([this, level] { spawn(guarded(this, showLevel(level)), "boost level"); });
      levelRows_.push_back(row);
      rows.push_back(row);
    }
    if (!rows.empty()) levelsBox_->addWidget(new SettingsGroup(QString(), std::move(rows)));
  }
}

// Asks for confirmation, launches, then reloads the page. `prepaid` is taken by value, which keeps
// the giveaway alive in the coroutine while the dialog is open.
QCoro::Task<void> ChatBoostsScreen::launchGiveaway(std::shared_ptr<const td_api::PrepaidGiveaway> prepaid) {
  QPointer<QWidget> self(this);
  if (!prepaid || !account_) co_return;
  const Strings strings = stringsOf(this);
  auto asking = confirm(
      this, strings.t(u"giveaway_launch"),
      {.message = strings.t(u"giveaway_launch_hint", {{QStringLiteral("n"), QString::number(prepaid->winnerCount)}}),
       .confirmLabel = strings.t(u"giveaway_launch"),
       .destructive = false});
  const bool yes = co_await asking;
  // The user may take any time to answer, so the page is checked again before it is used.
  if (!yes || !isStillShown(self)) co_return;
  SystemClock systemClock;
  // Whole seconds, as the selection date below needs: 1,700,000,000,500 ms becomes 1,700,000,000,
  // and the draw is set one day later, at 1,700,086,400. The clock is read after the confirmation,
  // so time spent in the dialog does not shorten that day.
  const std::int64_t now = clockOf(this, systemClock).wallMs() / 1000;
  auto parameters = std::make_shared<const td_api::GiveawayParameters>(
      chatId_, std::vector<std::int64_t>{}, now + 86'400, false, true, std::vector<std::string>{}, std::string());
  const std::int64_t stars = giveawayStarCount(prepaid->prize.get());
  auto launching = guard(this, [&] {
    return account_->send(td_api::LaunchPrepaidGiveaway(prepaid->id, parameters, prepaid->winnerCount, stars));
  });
  co_await launching;
  // Launched or not, the page shows the network's word on the prepaid giveaways.
  if (isStillShown(self)) co_await load();
}

// Fetches the features of one level on each tap and shows them in a sheet; nothing is cached in
// the page.
QCoro::Task<void> ChatBoostsScreen::showLevel(std::int64_t level) {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  const bool channel = isChannel();
  auto asking = guard(this, [&] { return account_->send(td_api::GetChatBoostLevelFeatures(channel, level)); });
  const auto answer = co_await asking;
  // Both the outer result and the pointer inside it must be set, since the next line dereferences
  // the two at once.
  if (!answer || !*answer || !isStillShown(self)) co_return;
  // Refers into `answer`, which lives in the coroutine until the end.
  const td_api::ChatBoostLevelFeatures& f = **answer;
  const Strings strings = stringsOf(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("boost_level_sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(0);
  auto* heading = new Label(strings.t(u"boost_level", {{QStringLiteral("n"), QString::number(level)}}), sheet);
  heading->setObjectName(QStringLiteral("heading"));
  heading->setFont(themeOf(this).font(17, 700));
  heading->setContentsMargins(20, 12, 20, 12);
  setInk(heading, Ink::Text);
  column->addWidget(heading);
  // Adds a row even for a value of 0. The translation key doubles as the object name, so each row
  // can be found by its key.
  const auto count = [&](const char16_t* key, std::int64_t value) {
    auto* row = denseRow(strings.t(key), QString::number(value));
    row->setObjectName(QString::fromUtf16(key));
    column->addWidget(row);
  };
  // Unlike the counts, a feature the level does not have gets no row at all.
  const auto check = [&](const char16_t* key, bool on) {
    if (!on) return;
    auto* row = denseRow(strings.t(key), QStringLiteral("\u2713"));
    row->setObjectName(QString::fromUtf16(key));
    column->addWidget(row);
  };
  count(u"boost_f_stories", f.storyPerDayCount);
  count(u"boost_f_reactions", f.customEmojiReactionCount);
  count(u"boost_f_colors", f.accentColorCount);
  count(u"boost_f_profile_colors", f.profileAccentColorCount);
  count(u"boost_f_themes", f.chatThemeBackgroundCount);
  check(u"boost_f_emoji_status", f.canSetEmojiStatus);
  check(u"boost_f_wallpaper", f.canSetCustomBackground);
  check(u"boost_f_emoji_pack", f.canSetCustomEmojiStickerSet);
  check(u"auto_translation", f.canEnableAutomaticTranslation);
  check(u"boost_f_speech", f.canRecognizeSpeech);
  check(u"boost_f_no_ads", f.canDisableSponsoredMessages);
  auto showing = showBottomSheet<bool>(this, sheet);
  // Keeps the coroutine going until the sheet has closed; its result is not used, as the sheet
  // only informs.
  co_await showing;
}

}  // namespace norvel
