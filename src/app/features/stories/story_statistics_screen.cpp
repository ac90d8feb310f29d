/*
 * Builds a page with the public share count and two graphs of one story. A stack shows one of
 * three layers: a spinner, a centred text or a scroll area. A new account or brightness leads to
 * reload, which discards the old body, raises generation_ and spawns load. load sends two
 * requests, checks that it is still the latest run and ends in the text or in showAnswer, which
 * fills the scroll area. openStoryStatistics finds a navigator and pushes the page.
 */
#include "app/features/stories/story_statistics_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kSide = 16;
constexpr Icon kPublicGlyph = Icon::Globe;

}  // namespace

StoryStatisticsScreen::StoryStatisticsScreen(ProviderContainer& container, const QWidget* context, StoryPtr story,
                                             QWidget* parent)
    : QWidget(parent), container_(container), story_(std::move(story)) {
  setObjectName(QStringLiteral("storyStatistics"));
  // The brightness of the window the page opens in: the page itself is in none yet.
  dark_ = themeOf(context).isDark();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The title and its font come through `context` as well; followTexts below sets the title again
  // from the page itself.
  auto* bar = new AppBar(stringsOf(context).t(u"statistics"), this);
  bar->titleLabel()->setFont(themeOf(context).font(20, 600));
  outer->addWidget(bar);
  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  spinner_ = new BusySpinner(body);
  stack_->addWidget(spinner_);
  empty_ = new Label(body);
  empty_->setObjectName(QStringLiteral("statistics_text"));
  empty_->setTextFormat(Qt::PlainText);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(24, 0, 24, 0);
  setInk(empty_, Ink::Hint);
  stack_->addWidget(empty_);
  scroll_ = new QScrollArea(body);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#statisticsBody "
                     "{ background: transparent; border: none; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  stack_->addWidget(scroll_);
  outer->addWidget(body, 1);
  followTexts(this, [this, bar] {
    const Strings strings = stringsOf(this);
    bar->setTitle(strings.t(u"statistics"));
    empty_->setText(strings.t(u"nothing_here"));
  });

  // Asked once on opening; again for another account, or when the theme turns light or dark.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    std::shared_ptr<TelegramAccount> account;
    try {
      account = w.watch(accountProvider);
    } catch (...) {
      debugLog("story statistics without an account: " + failureText(std::current_exception()));
    }
    // generation_ is 0 until the first reload, so the first run gets through even without an
    // account, when both pointers are null. Otherwise the page would stay on its spinner.
    if (generation_ != 0 && account == account_) return;
    account_ = std::move(account);
    reload();
  });
  followTheme(this, [this](const Theme& theme) {
    // A theme change that keeps the brightness, such as new colours, sends nothing.
    if (theme.isDark() == dark_) return;
    dark_ = theme.isDark();
    reload();
  });
}

bool StoryStatisticsScreen::loading() const { return stack_->currentWidget() == spinner_; }

void StoryStatisticsScreen::reload() {
  const std::uint64_t generation = ++generation_;
  // The cards and the shares row live inside the body that goes away below, so the pointers to
  // them are dropped first.
  cards_.clear();
  shares_ = nullptr;
  if (content_ != nullptr) {
    content_ = nullptr;
    // takeWidget hands the body back to the caller, so it has to be deleted here; deleteLater lets
    // an event still being handled inside it finish.
    scroll_->takeWidget()->deleteLater();
  }
  // Comes before load is spawned: a QCoro task runs at once up to its first suspension, so without
  // an account load switches to the text within this call, and a later switch would cover it.
  stack_->setCurrentWidget(spinner_);
  spawn(load(generation, account_, dark_), "story statistics");
}

QCoro::Task<void> StoryStatisticsScreen::load(std::uint64_t generation, std::shared_ptr<TelegramAccount> account,
                                              bool dark) {
  const QPointer<QWidget> self(this);
  if (!account || !story_) {
    stack_->setCurrentWidget(empty_);
    co_return;
  }
  std::shared_ptr<const td_api::StoryStatistics> statistics;
  std::shared_ptr<const td_api::PublicForwards> forwards;
  std::exception_ptr failure;
  // Both go out before either answer is awaited, and both are awaited, so neither is left
  // running once the page has moved on.
  auto reading = account->send(td_api::GetStoryStatistics(story_->posterChatId, story_->id, dark));
  // Of this answer showAnswer reads just totalCount, so asking for 1 forward is enough.
  auto counting = account->send(td_api::GetStoryPublicForwards(story_->posterChatId, story_->id, "", 1));
  try {
    statistics = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    forwards = co_await counting;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // `self` is tested first, because generation_ cannot be read once the page is gone. A run with
  // generation 1 that wakes when generation_ is 2 leaves the spinner to the newer run.
  if (!isStillShown(self) || generation != generation_) co_return;
  // Failures reported by TDLib end in the empty text; another exception leaves through the task
  // given to spawn.
  if (failure && !asTdFailure(failure)) std::rethrow_exception(failure);
  if (failure || !statistics || !forwards) {
    stack_->setCurrentWidget(empty_);
    co_return;
  }
  showAnswer(std::move(statistics), std::move(forwards));
}

void StoryStatisticsScreen::showAnswer(std::shared_ptr<const td_api::StoryStatistics> statistics,
                                       std::shared_ptr<const td_api::PublicForwards> forwards) {
  const Strings strings = stringsOf(this);
  // Has no parent at first: setWidget below gives it to the scroll area, which then owns it.
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("statisticsBody"));
  content_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 8, 0, 16);
  column->setSpacing(12);
  auto* shares = new SettingsRow(strings, u"stat_public_shares", nullptr, SettingsRow::Trailing::None);
  shares->setObjectName(QStringLiteral("stat_public_shares"));
  shares->setLeading(kPublicGlyph, SettingsRow::Tone::Primary);
  shares->setTrailingText(QString::number(forwards->totalCount));
  shares_ = shares;
  column->addWidget(new SettingsGroup({}, {shares}, content_));
  const std::pair<const char16_t*, std::shared_ptr<const td_api::StatisticalGraph>> graphs[] = {
      {u"stat_interactions", statistics->storyInteractionGraph},
      {u"stat_reactions", statistics->storyReactionGraph},
  };
  for (const auto& [key, graph] : graphs) {
    auto* card = new StatGraphCard(story_->posterChatId, strings.t(key), graph, content_);
    card->setObjectName(QString::fromUtf16(key));
    cards_.push_back(card);
    auto* box = new QWidget(content_);
    auto* inset = new QVBoxLayout(box);
    inset->setContentsMargins(kSide, 0, kSide, 0);
    inset->addWidget(card);
    // A card hides itself when its graph cannot be had; its inset goes with it.
    connect(card, &StatGraphCard::resolved, box, [card, box] {
      if (card->state() == StatGraphCard::State::Failed) box->setVisible(false);
    });
    column->addWidget(box);
  }
  // Takes up the spare height, so the row and the cards stay at the top of a tall window.
  column->addStretch(1);
  // Called when the layout is already in place, as QScrollArea expects.
  scroll_->setWidget(content_);
  stack_->setCurrentWidget(scroll_);
}

QCoro::Task<void> openStoryStatistics(QWidget* from, StoryPtr story) {
  AppScope* scope = AppScope::of(from);
  Navigator* navigator = Navigator::of(from);
  // The navigator found from `from` comes first and the root one is the fallback. The page also
  // needs the scope's container, so without a scope nothing opens even if a navigator was found.
  if (navigator == nullptr && scope != nullptr) navigator = scope->rootNavigator();
  if (scope == nullptr || navigator == nullptr || !story) co_return;
  auto pushing = navigator->push(new StoryStatisticsScreen(scope->container(), from, std::move(story)));
  co_await pushing;
}

}  // namespace norvel
