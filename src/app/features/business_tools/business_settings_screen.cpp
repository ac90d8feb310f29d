/*
 * Shows the account's business settings as eight rows and opens an editor for each. loadNow
 * fetches the business information into info_, and show turns it into subtitles; row handlers hand
 * parts of info_ to the editors. After a pushed page closes or a direct edit succeeds, load runs
 * again, so the rows reflect what the network returns and not a local guess. generation_ numbers
 * the reads so that only the newest may fill the page. The features hint is loaded separately and
 * appears once both it and the information have arrived.
 */
#include "app/features/business_tools/business_settings_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/business_tools/auto_message_screen.h"
#include "app/features/business_tools/business_bot_screen.h"
#include "app/features/business_tools/business_chat_links_screen.h"
#include "app/features/business_tools/business_hours.h"
#include "app/features/business_tools/business_hours_screen.h"
#include "app/features/business_tools/business_pages.h"
#include "app/features/business_tools/quick_replies_screen.h"
#include "app/routes/business_tools.h"
#include "app/state/actions/business_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

using FeatureList = std::vector<std::shared_ptr<const td_api::BusinessFeature>>;

// Where a feature has a row on this page, its key is the row's key, so both show the same text.
const char16_t* featureKey(const td_api::BusinessFeature& feature) {
  namespace t = td_api;
  switch (feature.getId()) {
    case t::BusinessFeatureLocation::ID:
      return u"biz_location";
    case t::BusinessFeatureOpeningHours::ID:
      return u"biz_hours";
    case t::BusinessFeatureQuickReplies::ID:
      return u"biz_quick_replies";
    case t::BusinessFeatureGreetingMessage::ID:
      return u"biz_greeting";
    case t::BusinessFeatureAwayMessage::ID:
      return u"biz_away";
    case t::BusinessFeatureAccountLinks::ID:
      return u"biz_links";
    case t::BusinessFeatureBots::ID:
      return u"biz_chatbots";
    case t::BusinessFeatureStartPage::ID:
      return u"biz_intro";
    case t::BusinessFeatureChatFolderTags::ID:
      return u"folder_tags";
    // Features without a case share one general key; businessFeaturesText then lists them once,
    // however many there are.
    default:
      return u"telegram_business";
  }
}

// The key is UTF-16 because it serves both as the text key and, through fromUtf16, as the row's
// object name.
struct RowEntry {
  const char16_t* key;
  Icon glyph;
  QColor colour;
};

}  // namespace

const AsyncProvider<FeatureList> businessFeaturesProvider("businessFeaturesProvider",
                                                          [](Ref ref) -> QCoro::Task<FeatureList> {
                                                            // Watched and not just read, so a change of account
                                                            // asks for the list again.
                                                            const std::shared_ptr<TelegramAccount> account =
                                                                ref.watch(accountProvider);
                                                            try {
                                                              auto asking = BusinessActions::features(*account);
                                                              // Awaited inside the try block: handing the task on
                                                              // without waiting would let its exception pass this
                                                              // handler by.
                                                              co_return co_await asking;
                                                            } catch (const TdException&) {
                                                              // The list is an extra, so a refused request counts
                                                              // as no features and the hint stays hidden. Other
                                                              // exception types still get through.
                                                              co_return FeatureList{};
                                                            }
                                                          },
                                                          {.autoDispose = true});

// Skips null entries and repeated texts: location, null, location, bots gives two names after the
// heading. With no names left the result is empty, without the heading, which callers take as the
// sign to hide the hint.
QString businessFeaturesText(const FeatureList& features, const Strings& strings) {
  QStringList texts;
  for (const auto& feature : features) {
    if (!feature) continue;
    const QString text = strings.t(featureKey(*feature));
    if (!texts.contains(text)) texts.append(text);
  }
  if (texts.isEmpty()) return {};
  return strings.t(u"biz_features") + QStringLiteral(": ") + texts.join(QStringLiteral(", "));
}

BusinessSettingsScreen::BusinessSettingsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"telegram_business", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccount(container)) {
  setObjectName(QString::fromLatin1(routes::business_tools::Settings::kName));
  loading_ = new LoadStateView(context);
  appendToPage(body(), loading_);

  namespace g = business_glyph;
  // The order is fixed by use: the handlers below and show address rows_ by position, 0 for
  // location up to 7 for the introduction. A row inserted or moved here needs those indexes
  // changed too.
  const RowEntry entries[] = {
      {u"biz_location", g::location, tile_colour::pink()},
      {u"biz_hours", g::clock, tile_colour::orange()},
      {u"biz_quick_replies", g::quickReply, tile_colour::blue()},
      {u"biz_greeting", g::wavingHand, tile_colour::green()},
      {u"biz_away", g::bedtime, tile_colour::violet()},
      {u"biz_links", g::link, tile_colour::blue()},
      {u"biz_chatbots", g::robot, tile_colour::orange()},
      {u"biz_intro", g::info, tile_colour::green()},
  };
  std::vector<QWidget*> children;
  for (const RowEntry& entry : entries) {
    auto* row = new SettingsRow(strings_, entry.key, nullptr, SettingsRow::Trailing::Chevron);
    row->setObjectName(QString::fromUtf16(entry.key));
    row->setLeadingWidget(new TileIcon(entry.glyph, entry.colour));
    // rows_ keeps its own pointers, since children is moved into the group further down.
    rows_.push_back(row);
    children.push_back(row);
  }
  rows_[0]->setHandler([this] { spawn(editLocation(), "business location"); });
  rows_[1]->setHandler([this] {
    // info_ is read when the row is clicked, so the editor starts from the latest load and not
    // from the state at construction.
    spawn(push(new BusinessHoursScreen(container_, this, info_ ? info_->openingHours : nullptr)), "business hours");
  });
  rows_[2]->setHandler([this] { spawn(push(new QuickRepliesScreen(container_, this)), "quick replies"); });
  rows_[3]->setHandler([this] {
    spawn(push(new AutoMessageScreen(container_, this, AutoMessageKind::Greeting,
                                     info_ ? info_->greetingMessageSettings : nullptr, nullptr)),
          "greeting message");
  });
  rows_[4]->setHandler([this] {
    spawn(push(new AutoMessageScreen(container_, this, AutoMessageKind::Away, nullptr,
                                     info_ ? info_->awayMessageSettings : nullptr)),
          "away message");
  });
  rows_[5]->setHandler([this] { spawn(push(new BusinessChatLinksScreen(container_, this)), "business links"); });
  rows_[6]->setHandler([this] { spawn(push(new BusinessBotScreen(container_, this)), "business bot"); });
  rows_[7]->setHandler([this] { spawn(editStartPage(), "business intro"); });
  group_ = new SettingsGroup(QString(), std::move(children));
  appendToPage(body(), group_);
  premiumHint_ = new GroupHint(strings_, u"biz_premium_hint");
  appendToPage(body(), premiumHint_);
  auto* featuresHint = new GroupHint(QString());
  featuresHint->setObjectName(QStringLiteral("features"));
  // The label inside the hint takes the text, while the hint around it is what gets shown or
  // hidden.
  features_ = featuresHint->findChild<QLabel*>();
  appendToPage(body(), featuresHint);
  featuresHint->hide();
  // The group and the premium hint stay hidden until show runs, leaving only the loading view
  // until the first read ends.
  group_->hide();
  premiumHint_->hide();
  loading_->showLoading();

  new ViewWatch(featuresHint, container_, [this, featuresHint](ViewWatch& w) {
    // Without an account the features are not asked for, and the hint keeps its empty text.
    if (account_ == nullptr) return;
    const AsyncValue<FeatureList> features = w.watch(businessFeaturesProvider);
    const QString text = features.hasValue() ? businessFeaturesText(features.value(), strings_) : QString();
    if (features_ != nullptr) features_->setText(text);
    // The features and the business information can arrive in either order. If the features come
    // first, loaded_ is still false and show reveals the hint later; if they come second, it is
    // revealed here.
    featuresHint->setVisible(loaded_ && !text.isEmpty());
  });

  // Asked once so the account's cache holds the shortcuts the message pages read.
  if (account_)
    spawnIgnoringFailure([](std::shared_ptr<TelegramAccount> account) -> QCoro::Task<void> {
      // The account comes in as a parameter, which the coroutine's frame keeps. A capture would
      // live in the temporary lambda, which is gone before the request ends.
      auto loading = BusinessActions::loadShortcuts(*account);
      co_await loading;
    }(account_));
  load();
}

// Tests isHidden and not isVisible, so the text is also reported while the page around the hint is
// not on screen.
QString BusinessSettingsScreen::featuresHint() const {
  const QWidget* hint = findChild<QWidget*>(QStringLiteral("features"));
  return hint && !hint->isHidden() && features_ ? features_->text() : QString();
}

// Each read carries its own number: with reads 1 and 2 under way, generation_ is 2, and an answer
// to read 1 is dropped even if it arrives last.
void BusinessSettingsScreen::load() { spawn(loadNow(++generation_), "business information"); }

QCoro::Task<void> BusinessSettingsScreen::loadNow(int generation) {
  QPointer<QWidget> self(this);
  std::shared_ptr<const td_api::BusinessInfo> info;
  if (account_) {
    // This copy lives in the coroutine's frame and keeps the account alive for the request, even
    // if the page and its account_ go away meanwhile.
    std::shared_ptr<TelegramAccount> account = account_;
    auto reading = guard(this, [&] { return BusinessActions::ownBusinessInfo(*account); });
    const auto answer = co_await reading;
    if (answer) info = *answer;
  }
  // Has to come before the generation test, which already reads a member of the page.
  if (!isStillShown(self)) co_return;
  // An older read that answers late would show what the network held before the newest change.
  if (generation != generation_) co_return;
  info_ = std::move(info);
  // Also set when there is no account: info_ is then null and the page still leaves its loading
  // state.
  loaded_ = true;
  show();
}

// Fills the rows from info_, which may be null. It has the name of QWidget's non-virtual show, so
// a call through a QWidget pointer displays the widget and does not come here.
void BusinessSettingsScreen::show() {
  loading_->showNothing();
  group_->show();
  premiumHint_->show();
  if (auto* hint = findChild<QWidget*>(QStringLiteral("features"))) {
    // Covers the case in which the features arrived before loaded_ was set.
    hint->setVisible(features_ != nullptr && !features_->text().isEmpty());
  }
  const QString off = strings_.t(u"off");
  const td_api::BusinessInfo* info = info_.get();
  // The conditional yields a new shared pointer, which the reference keeps alive to the end of the
  // method.
  const auto& location = info ? info->location : nullptr;
  rows_[0]->setSubtitle(location && !location->address.empty() ? QString::fromStdString(location->address) : off);
  rows_[1]->setSubtitle(hoursSummary(info ? info->openingHours.get() : nullptr, strings_));
  // The greeting and away settings count as on by being present at all; their contents are not
  // looked at.
  rows_[3]->setSubtitle(strings_.t(info && info->greetingMessageSettings ? u"state_on" : u"off"));
  rows_[4]->setSubtitle(strings_.t(info && info->awayMessageSettings ? u"state_on" : u"off"));
  const auto& page = info ? info->startPage : nullptr;
  rows_[7]->setSubtitle(page && !page->title.empty() ? QString::fromStdString(page->title) : off);
}

// Reloads after the page has closed, whether or not anything was saved there, because the push
// does not report a result.
QCoro::Task<void> BusinessSettingsScreen::push(QWidget* page) {
  QPointer<QWidget> self(this);
  auto pushing = pushBusinessPage(this, page);
  co_await pushing;
  if (isStillShown(self)) load();
}

// Takes a task that is already made and moves it into the guard, so the action can be awaited only
// once. A failed action skips the reload and leaves the rows as they were.
QCoro::Task<void> BusinessSettingsScreen::run(QCoro::Task<std::shared_ptr<const td_api::Ok>> action) {
  QPointer<QWidget> self(this);
  auto running = guard(this, [&] { return std::move(action); });
  const auto done = co_await running;
  if (done && isStillShown(self)) load();
}

QCoro::Task<void> BusinessSettingsScreen::editLocation() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  // A copy of the shared pointer, not a reference into info_: a reload during the dialog may
  // replace info_ without affecting the location used below.
  const auto& location = info_ ? info_->location : nullptr;
  auto asking = promptText(this, strings_.t(u"biz_address"), strings_.t(u"biz_location"),
                           {.initial = location ? QString::fromStdString(location->address) : QString()});
  const std::optional<QString> address = co_await asking;
  // No value means the dialog was cancelled and nothing is sent; an empty text is an answer and
  // goes on.
  if (!address || !isStillShown(self)) co_return;
  const QString trimmed = address->trimmed();
  // Only the address is edited here: the map point the location had goes with the new address.
  // An empty address removes the location, point and all.
  std::shared_ptr<const td_api::BusinessLocation> sent;
  if (!trimmed.isEmpty()) {
    sent = std::make_shared<td_api::BusinessLocation>(location ? location->location : nullptr, trimmed.toStdString());
  }
  auto running = run(BusinessActions::setLocation(*account_, sent));
  co_await running;
}

QCoro::Task<void> BusinessSettingsScreen::editStartPage() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  // Held as its own shared pointer across both questions, so the texts and the sticker come from
  // the same version of the page.
  const auto& page = info_ ? info_->startPage : nullptr;
  auto askingTitle = promptText(this, strings_.t(u"biz_intro_title"), strings_.t(u"biz_intro"),
                                {.initial = page ? QString::fromStdString(page->title) : QString()});
  const std::optional<QString> title = co_await askingTitle;
  // Nothing is sent until both questions are answered, so cancelling the second one drops the new
  // title too.
  if (!title || !isStillShown(self)) co_return;
  auto askingMessage =
      promptText(this, strings_.t(u"biz_intro_message"), strings_.t(u"biz_intro"),
                 {.initial = page ? QString::fromStdString(page->message) : QString(), .multiline = true});
  const std::optional<QString> message = co_await askingMessage;
  if (!message || !isStillShown(self)) co_return;
  const QString t = title->trimmed();
  const QString m = message->trimmed();
  std::shared_ptr<const td_api::InputBusinessStartPage> sent;
  // One filled text is enough to send an introduction; with both blank, sent stays null and no
  // sticker goes along.
  if (!t.isEmpty() || !m.isEmpty()) {
    // Only the texts are edited here: the greeting sticker the introduction had stays.
    std::shared_ptr<const td_api::InputFile> sticker;
    // Each level can be null: the page, its sticker and the file within it. The file is named by
    // its id, so it need not be uploaded again.
    if (page && page->sticker && page->sticker->sticker) {
      sticker = std::make_shared<td_api::InputFileId>(page->sticker->sticker->id);
    }
    sent = std::make_shared<td_api::InputBusinessStartPage>(t.toStdString(), m.toStdString(), std::move(sticker));
  }
  // run reports a failure and reloads after success, which brings the new title into the row.
  auto running = run(BusinessActions::setStartPage(*account_, sent));
  co_await running;
}

}  // namespace norvel
