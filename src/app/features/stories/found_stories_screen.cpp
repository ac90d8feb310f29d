#include "app/features/stories/found_stories_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/stories/story_viewer.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr std::int32_t kFoundStoriesPageSize = 30;

void pushFound(QWidget* from, QString title, FoundStoriesRequest request) {
  AppScope* scope = AppScope::of(from);
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr && scope != nullptr) navigator = scope->rootNavigator();
  if (scope == nullptr || navigator == nullptr) return;
  auto* page = new FoundStoriesScreen(scope->container(), std::move(title), std::move(request));
  spawn(navigator->push(page), "found stories");
}

}  // namespace

FoundStoriesScreen::FoundStoriesScreen(ProviderContainer& container, QString title, FoundStoriesRequest pageRequest,
                                       QWidget* parent)
    : QWidget(parent), container_(container), pageRequest_(std::move(pageRequest)) {
  setObjectName(QStringLiteral("foundStories"));
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    debugLog("found stories without an account: " + failureText(std::current_exception()));
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(title, this);
  column->addWidget(bar_);
  grid_ = new StoryGrid(container_, this);
  grid_->setEmptyText(false);
  column->addWidget(grid_, 1);
  spinner_ = new BusySpinner(this);
  column->addWidget(spinner_, 1);
  empty_ = new Label(this);
  empty_->setObjectName(QStringLiteral("foundStoriesEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  setInk(empty_, Ink::Hint);
  column->addWidget(empty_, 1);
  followTexts(this, [this] {
    empty_->setText(stringsOf(this).t(u"nothing_found"));
    refresh();
  });
  // The headers read the account's chats at paint time: a new account repaints them.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      w.watch(accountProvider);
      w.watch(chatListProvider(QStringLiteral("main")));
    } catch (...) {
    }
    grid_->list()->viewport()->update();
  });
  refresh();
}

void FoundStoriesScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  loadMore();
}

void FoundStoriesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

void FoundStoriesScreen::loadMore() {
  // A second press while a page is on its way would ask for the same offset again.
  if (inFlight_ || !account_ || !pageRequest_) return;
  inFlight_ = true;
  refresh();
  spawn(load(offset_), "found stories page");
}

QCoro::Task<void> FoundStoriesScreen::load(std::string offset) {
  const std::shared_ptr<const td_api::TdFunction> request = pageRequest_(offset);
  std::shared_ptr<TelegramAccount> account = account_;
  auto asking = guard(this, [&] { return account->send<td_api::FoundStories>(*request); });
  const auto answer = co_await guarded(this, std::move(asking));
  if (!isStillShown(this)) co_return;
  inFlight_ = false;
  loading_ = false;
  if (answer && *answer) {
    const td_api::FoundStories& page = **answer;
    std::vector<StoryPtr> fresh;
    fresh.reserve(page.stories.size());
    for (const auto& story : page.stories) {
      if (!story) continue;
      if (!listed_.insert({story->posterChatId, story->id}).second) continue;
      stories_.push_back(story);
      fresh.push_back(story);
    }
    offset_ = page.nextOffset;
    // Grouped by poster, in the order each poster first appears, stories in their order: the
    // page joins the groups shown, so the rows before it stay as they are.
    grid_->appendStories(fresh, true);
  }
  refresh();
}

void FoundStoriesScreen::refresh() {
  const bool empty = stories_.empty();
  spinner_->setVisible(loading_);
  empty_->setVisible(!loading_ && empty);
  grid_->setVisible(!loading_ && !empty);
  if (loading_ || empty) return;
  if (offset_.empty()) {
    grid_->setFooter({}, false, {});
  } else {
    grid_->setFooter(stringsOf(this).t(u"load_more"), !inFlight_, [this] { loadMore(); });
  }
}

void openStoriesByTag(QWidget* from, const QString& tag) {
  const std::string text = tag.toStdString();
  pushFound(from, tag, [text](const std::string& offset) -> std::shared_ptr<const td_api::TdFunction> {
    auto request = std::make_shared<td_api::SearchPublicStoriesByTag>();
    request->storyPosterChatId = 0;
    request->tag = text;
    request->offset = offset;
    request->limit = kFoundStoriesPageSize;
    return request;
  });
}

void openStoriesForArea(QWidget* from, std::shared_ptr<const td_api::StoryAreaType> area) {
  if (const auto* venue = td_api::as<td_api::StoryAreaTypeVenue>(area.get())) {
    if (!venue->venue) return;
    const std::string provider = venue->venue->provider;
    const std::string id = venue->venue->id;
    pushFound(from, QString::fromStdString(venue->venue->title),
              [provider, id](const std::string& offset) -> std::shared_ptr<const td_api::TdFunction> {
                auto request = std::make_shared<td_api::SearchPublicStoriesByVenue>();
                request->venueProvider = provider;
                request->venueId = id;
                request->offset = offset;
                request->limit = kFoundStoriesPageSize;
                return request;
              });
    return;
  }
  const auto* location = td_api::as<td_api::StoryAreaTypeLocation>(area.get());
  if (location == nullptr || !location->address) return;
  QStringList parts;
  for (const std::string& part : {location->address->city, location->address->street}) {
    if (!part.empty()) parts << QString::fromStdString(part);
  }
  const std::shared_ptr<const td_api::LocationAddress> address = location->address;
  pushFound(from, parts.join(QStringLiteral(", ")),
            [address](const std::string& offset) -> std::shared_ptr<const td_api::TdFunction> {
              auto request = std::make_shared<td_api::SearchPublicStoriesByLocation>();
              request->address = address;
              request->offset = offset;
              request->limit = kFoundStoriesPageSize;
              return request;
            });
}

QCoro::Task<void> openChatActiveStories(QWidget* from, std::shared_ptr<TelegramAccount> account, std::int64_t chatId) {
  const QPointer<QWidget> view(from);
  if (!account) co_return;
  auto asking = guard(from, [&] { return account->send(td_api::GetChatActiveStories(chatId)); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return;
  if ((*answer)->stories.empty()) {
    showToast(view, stringsOf(view).t(u"stories_none_active"));
    co_return;
  }
  openStoryViewer(view, {*answer}, 0);
}

}  // namespace norvel
